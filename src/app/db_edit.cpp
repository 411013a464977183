#include "app/db_edit.h"

#include "app/application.h"
#include "dataset/field.h"

namespace tessomar::app {

TDBEdit::TDBEdit(const char* name, QWidget* parent)
    : QLineEdit(parent), link_([this] { ShowValue(); })
{
    setObjectName(name);
    connect(this, &QLineEdit::textEdited, this, &TDBEdit::UserEdited);
    ShowValue();
}

void TDBEdit::ShowValue()
{
    const dataset::TField* field = link_.Field();
    setReadOnly(!field);
    // Longer text would be cut when stored; refusing it here keeps what is shown stored.
    setMaxLength(field && field->Size() > 0 ? field->Size() : 32767);
    const QString value = link_.Text();
    if (text() != value) setText(value);  // keeps the cursor where the user types
}

void TDBEdit::UserEdited(const QString& text)
{
    Guarded([&] { link_.Write(text); });
    ShowValue();  // after a failure too: the edit shows what the record holds
}

}  // namespace tessomar::app
