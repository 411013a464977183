#include "app/source_page.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/db_grid.h"
#include "app/widgets.h"

namespace tessomar::app {

TSourcePage::TSourcePage(QWidget* parent)
    : QWidget(parent),
      button1_(NewButton(this, "Button1", "Seleziona file .DBF da importare")),
      label12_(NewLabel(this, "Label12", "File:")),
      dbGrid1_(new TDBGrid("DBGrid1", this)),
      bitBtn2_(NewButton(this, "BitBtn2", "Indietro")),
      bitBtn3_(NewButton(this, "BitBtn3", "Avanti"))
{
    setObjectName("TabSheet2");
    bitBtn3_->setEnabled(false);

    auto* layout = new QVBoxLayout(this);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(button1_);
    fileRow->addWidget(label12_, 1);
    layout->addLayout(fileRow);
    layout->addWidget(NewLabel(this, "Label10", "Anteprima sorgente dbf"));
    layout->addWidget(dbGrid1_, 1);
    AddButtonRow(layout, {bitBtn2_, bitBtn3_});
}

void TSourcePage::Reset()
{
    label12_->setText("File");
}

}  // namespace tessomar::app
