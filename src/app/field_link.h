#pragma once

#include <QString>
#include <functional>
#include <string>

#include "dataset/data_observer.h"

namespace tessomar::dataset {
class TDataSet;
class TField;
}  // namespace tessomar::dataset

namespace tessomar::app {

// Binds a control to one field of a dataset: tells the control when the shown value may
// have changed and writes what the user typed into the record. The dataset must outlive
// the link, or the link must be unbound first.
class TFieldLink : public dataset::TDataObserver {
public:
    explicit TFieldLink(std::function<void()> changed) : changed_(std::move(changed)) {}
    ~TFieldLink() override;
    TFieldLink(const TFieldLink&) = delete;
    TFieldLink& operator=(const TFieldLink&) = delete;

    void Bind(dataset::TDataSet& dataset, std::string fieldName);
    void Unbind();

    // The bound field of the open dataset; null when closed or the column is missing.
    dataset::TField* Field() const;
    // The field's text in the record being worked on; empty when there is none.
    QString Text() const;
    // Puts the record in edit state (a new record on an empty dataset) and stores the text.
    void Write(const QString& text);

    void DataEvent(dataset::TDataEvent event, const dataset::TField* field) override;

private:
    std::function<void()> changed_;
    dataset::TDataSet* dataset_ = nullptr;
    std::string fieldName_;
};

}  // namespace tessomar::app
