#pragma once

#include <QLineEdit>

#include "app/field_link.h"

namespace tessomar::app {

// A one-line edit bound to a dataset field: shows the current record's value, and typing
// puts the record in edit state and stores the text. It takes no more characters than
// the field holds. While the user types, the edit keeps its text, cursor and selection as
// they are (trailing spaces too, which the record drops until more text follows them).
class TDBEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TDBEdit(const char* name, QWidget* parent = nullptr);

    void Bind(dataset::TDataSet& dataset, std::string fieldName) { link_.Bind(dataset, fieldName); }
    void Unbind() { link_.Unbind(); }

private:
    void ShowValue();
    void UserEdited(const QString& text);
    // Whether the text shown is what the record holds (but for trailing spaces while the
    // record is edited).
    bool ShowsStoredValue() const;

    TFieldLink link_;
    bool storing_ = false;  // the record changes because of what the user typed
};

}  // namespace tessomar::app
