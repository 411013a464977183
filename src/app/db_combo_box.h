#pragma once

#include <QComboBox>

#include "app/field_link.h"

namespace tessomar::app {

// A pick list bound to a dataset field: only its items can be chosen; a value that is no
// item shows as no choice.
class TDBComboBox : public QComboBox {
    Q_OBJECT
public:
    TDBComboBox(const char* name, const QStringList& items, QWidget* parent = nullptr);

    void Bind(dataset::TDataSet& dataset, std::string fieldName) { link_.Bind(dataset, fieldName); }
    void Unbind() { link_.Unbind(); }

private:
    void ShowValue();
    void UserChose(int index);

    TFieldLink link_;
};

}  // namespace tessomar::app
