#include "app/db_edit.h"

#include "app/application.h"
#include "dataset/dataset.h"
#include "dataset/field.h"

namespace tessomar::app {

namespace {

// A QLineEdit's own limit when no field limits it.
constexpr int kNoLimit = 32767;

QString WithoutTrailingSpaces(QString text)
{
    while (text.endsWith(u' ')) text.chop(1);
    return text;
}

}  // namespace

TDBEdit::TDBEdit(const char* name, QWidget* parent)
    : QLineEdit(parent), link_([this] { ShowValue(); })
{
    setObjectName(name);
    connect(this, &QLineEdit::textEdited, this, &TDBEdit::UserEdited);
    ShowValue();
}

void TDBEdit::ShowValue()
{
    // The record's notifications of what the user just typed change nothing shown: setting
    // the text or the limit again would move the cursor to the end.
    if (storing_) return;
    const dataset::TField* field = link_.Field();
    setReadOnly(!field);
    // Longer text would be cut when stored; refusing it here keeps what is shown stored.
    const int limit = field && field->Size() > 0 ? field->Size() : kNoLimit;
    if (maxLength() != limit) setMaxLength(limit);
    if (!ShowsStoredValue()) setText(link_.Text());
}

bool TDBEdit::ShowsStoredValue() const
{
    // Spaces typed last are kept while the record is edited, since more text may follow;
    // once it is saved or another one is shown, the edit shows exactly what is stored.
    const dataset::TField* field = link_.Field();
    const dataset::TDataSetState state = field ? field->DataSet().State() : dataset::dsInactive;
    if (state != dataset::dsEdit && state != dataset::dsInsert) return text() == link_.Text();
    return WithoutTrailingSpaces(text()) == WithoutTrailingSpaces(link_.Text());
}

void TDBEdit::UserEdited(const QString& text)
{
    storing_ = true;
    Guarded([&] { link_.Write(text); });
    storing_ = false;
    // After a failure, or text the field cut, the edit shows what the record holds.
    ShowValue();
}

}  // namespace tessomar::app
