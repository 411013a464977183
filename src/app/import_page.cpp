/*
 * Lays out the import's last page: a read-only summary above the buttons to go back, import and
 * start anew. It connects no signals itself; the accessors hand out the widgets for that.
 */
#include "app/import_page.h"

#include <QFontDatabase>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/widgets.h"

namespace tessomar::app {

// The memo is created without a parent; adding it to the group box's layout makes the group box
// its owner.
TImportPage::TImportPage(QWidget* parent)
    : QWidget(parent),
      memo3_(new QPlainTextEdit),
      bitBtn6_(NewButton(this, "BitBtn6", "&Indietro")),
      bitBtn7_(NewButton(this, "BitBtn7", "I&mporta")),
      bitBtn9_(NewButton(this, "BitBtn9", "&Nuovo"))
{
    setObjectName("TabSheet4");

    auto* groupBox2 = new QGroupBox("&Riepilogo operazioni", this);
    groupBox2->setObjectName("GroupBox2");
    memo3_->setObjectName("Memo3");
    memo3_->setReadOnly(true);
    memo3_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    (new QVBoxLayout(groupBox2))->addWidget(memo3_);

    // The copy's own buttons are never shown: "Importa" runs the copy.
    NewButton(this, "Button3", "Carica records")->hide();
    NewButton(this, "Button4", "Salva")->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(groupBox2, 1);
    AddButtonRow(layout, {bitBtn6_, bitBtn7_, bitBtn9_});
    SetTabChain({memo3_, bitBtn6_, bitBtn7_, bitBtn9_});
}

}  // namespace tessomar::app
