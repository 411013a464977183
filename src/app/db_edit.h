#pragma once

#include <QLineEdit>

#include "app/field_link.h"

namespace tessomar::app {

// A one-line edit bound to a dataset field: shows the current record's value, and typing
// puts the record in edit state and stores the text. It takes no more characters than
// the field holds.
class TDBEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TDBEdit(const char* name, QWidget* parent = nullptr);

    void Bind(dataset::TDataSet& dataset, std::string fieldName) { link_.Bind(dataset, fieldName); }
    void Unbind() { link_.Unbind(); }

private:
    void ShowValue();
    void UserEdited(const QString& text);

    TFieldLink link_;
};

}  // namespace tessomar::app
