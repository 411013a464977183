#include "app/destination_page.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/widgets.h"

namespace tessomar::app {

namespace {

QCheckBox* NewCheckBox(QWidget* parent, const char* name, const QString& caption, bool checked)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    box->setChecked(checked);
    return box;
}

QLineEdit* NewEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
}

}  // namespace

TDestinationPage::TDestinationPage(QWidget* parent)
    : QWidget(parent),
      edit1_(NewEdit(this, "Edit1")),
      edit2_(NewEdit(this, "Edit2")),
      checkBox2_(NewCheckBox(this, "CheckBox2", "Creare la tabella di destinazione", true)),
      checkBox1_(NewCheckBox(
          this, "CheckBox1",
          "Se esiste già e contiene records, svuota la tabella prima di copiare i records", false)),
      bitBtn4_(NewButton(this, "BitBtn4", "Indietro")),
      bitBtn5_(NewButton(this, "BitBtn5", "Avanti")),
      memo2_(new QPlainTextEdit(this))
{
    setObjectName("TabSheet3");

    // The schema name and the statement copy are kept but never shown.
    auto* label2 = NewLabel(this, "Label2", "Nome schema (vuoto=predefinito)");
    label2->hide();
    edit2_->hide();
    auto* button2 = NewButton(this, "Button2", "Crea tabella dest");
    button2->hide();
    memo2_->setObjectName("Memo2");
    memo2_->setReadOnly(true);
    memo2_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    memo2_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(NewLabel(this, "Label1", "Nome tabella destinazione"));
    layout->addWidget(edit1_);
    layout->addWidget(checkBox2_);
    layout->addWidget(checkBox1_);
    layout->addStretch(1);
    AddButtonRow(layout, {bitBtn4_, bitBtn5_});
}

QString TDestinationPage::TableName() const { return edit1_->text(); }

bool TDestinationPage::CreateTable() const { return checkBox2_->isChecked(); }

bool TDestinationPage::EmptyFirst() const { return checkBox1_->isChecked(); }

void TDestinationPage::Clear()
{
    edit1_->clear();
    edit2_->clear();
}

}  // namespace tessomar::app
