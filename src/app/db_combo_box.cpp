/*
 * Shows the bound field's text as the selected item and writes the user's pick back through the
 * field link.
 */
#include "app/db_combo_box.h"

#include "app/application.h"

namespace tessomar::app {

TDBComboBox::TDBComboBox(const char* name, const QStringList& items, QWidget* parent)
    : QComboBox(parent), link_([this] { ShowValue(); })
{
    setObjectName(name);
    setEditable(false);
    addItems(items);
    // Unlike currentIndexChanged, activated fires only for the user's choice, so ShowValue never
    // writes back.
    connect(this, &QComboBox::activated, this, &TDBComboBox::UserChose);
    ShowValue();
}

void TDBComboBox::ShowValue()
{
    setEnabled(link_.Field() != nullptr);
    setCurrentIndex(findText(link_.Text(), Qt::MatchExactly));
}

void TDBComboBox::UserChose(int index)
{
    Guarded([&] { link_.Write(itemText(index)); });
    ShowValue();
}

}  // namespace tessomar::app
