#include "app/server_page.h"

#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/widgets.h"

namespace tessomar::app {

TServerPage::TServerPage(TMessageBox& messages, QWidget* parent)
    : QWidget(parent),
      messages_(messages),
      bitBtn8_(NewButton(this, "BitBtn8", "Test connessione")),
      bitBtn1_(NewButton(this, "BitBtn1", "Avanti"))
{
    setObjectName("TabSheet1");
    auto* groupBox1 = new QGroupBox("Lista connessioni preferite", this);
    groupBox1->setObjectName("GroupBox1");
    auto* groupLayout = new QVBoxLayout(groupBox1);
    groupLayout->addStretch(1);
    AddButtonRow(groupLayout, {bitBtn8_});

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(groupBox1, 1);
    AddButtonRow(layout, {bitBtn1_});
}

void TServerPage::OpenList(const QString&, const QString&) {}

void TServerPage::CloseList() {}

bool TServerPage::HasConnections() const
{
    return false;
}

}  // namespace tessomar::app
