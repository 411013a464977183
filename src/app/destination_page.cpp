/*
 * Lays out the choices about the destination table and reads them back from the widgets, which are
 * the only place they are kept. ShowColumns fills the grid from the rows it is given, and
 * MemoFields later reads the check boxes of that same grid to split the memo fields into bytes and
 * text. The fields listed are therefore those of the last ShowColumns call, with the user's
 * changes on top.
 */
#include "app/destination_page.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/widgets.h"

namespace tessomar::app {

namespace {

// The columns of the list of destination columns.
enum TColumnList { clName, clType, clBinary };
constexpr int kNameColumn = clName;
constexpr int kTypeColumn = clType;
constexpr int kBinaryColumn = clBinary;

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

// The widgets are created in the order the header declares them, which is also Qt's default Tab
// order. That is why CheckBox2 comes before CheckBox1, as it does in the layout; reordering the
// fields would change how Tab moves.
TDestinationPage::TDestinationPage(QWidget* parent)
    : QWidget(parent),
      edit1_(NewEdit(this, "Edit1")),
      edit2_(NewEdit(this, "Edit2")),
      checkBox2_(NewCheckBox(this, "CheckBox2", "&Creare la tabella di destinazione", true)),
      checkBox1_(NewCheckBox(
          this, "CheckBox1",
          "Se esiste già e contiene records, &svuota la tabella prima di copiare i records",
          false)),
      checkBox3_(NewCheckBox(this, "CheckBox3", "Importa i testi &vuoti come NULL", false)),
      stringGrid1_(new QTableWidget(0, 3, this)),
      bitBtn4_(NewButton(this, "BitBtn4", "&Indietro")),
      bitBtn5_(NewButton(this, "BitBtn5", "&Avanti")),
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

    stringGrid1_->setObjectName("StringGrid1");
    stringGrid1_->setHorizontalHeaderLabels({"Campo", "Tipo di destinazione", "Binario"});
    // The name and the type always fit their texts, also when the list is filled while
    // the page is not laid out yet; the last column takes the rest.
    for (int column : {kNameColumn, kTypeColumn})
        stringGrid1_->horizontalHeader()->setSectionResizeMode(column,
                                                               QHeaderView::ResizeToContents);
    stringGrid1_->horizontalHeader()->setStretchLastSection(true);
    stringGrid1_->verticalHeader()->hide();
    stringGrid1_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    stringGrid1_->setTabKeyNavigation(false);  // Tab goes on to the buttons
    // Stays hidden until ShowColumns has rows to list.
    stringGrid1_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(NewBuddyLabel(this, "Label1", "&Nome tabella destinazione", edit1_));
    layout->addWidget(edit1_);
    layout->addWidget(checkBox2_);
    layout->addWidget(checkBox1_);
    layout->addWidget(checkBox3_);
    // While the grid is shown, its stretch factor of 1 gives it the spare height. While it is
    // hidden, the empty stretch below takes that height and keeps the controls at the top.
    layout->addWidget(stringGrid1_, 1);
    layout->addStretch(0);
    AddButtonRow(layout, {bitBtn4_, bitBtn5_});
}

void TDestinationPage::ShowColumns(const QList<TColumnRow>& rows)
{
    // Dropping to zero rows deletes the old items, so no earlier check mark survives. A choice the
    // user made is kept only if the caller passes it in again as Binary.
    stringGrid1_->setRowCount(0);
    stringGrid1_->setRowCount(static_cast<int>(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        const TColumnRow& column = rows[row];
        stringGrid1_->setItem(row, kNameColumn, new QTableWidgetItem(column.Name));
        stringGrid1_->setItem(row, kTypeColumn, new QTableWidgetItem(column.Type));
        auto* binary = new QTableWidgetItem;
        if (column.Memo) {
            // A memo field may go as text or as bytes: the user decides with the box.
            binary->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
            binary->setCheckState(column.Binary ? Qt::Checked : Qt::Unchecked);
        } else {
            // Without the checkable flag MemoFields passes the row over, and without a check state
            // no box is drawn.
            binary->setFlags(Qt::NoItemFlags);
        }
        stringGrid1_->setItem(row, kBinaryColumn, binary);
    }
    stringGrid1_->setVisible(!rows.isEmpty());
}

// Goes by the item's flags, not by the column type. With rows NAME (no memo), NOTE (checked) and
// INFO (unchecked), true gives NOTE and false gives INFO; NAME is in neither list.
std::vector<std::string> TDestinationPage::MemoFields(bool binary) const
{
    std::vector<std::string> names;
    for (int row = 0; row < stringGrid1_->rowCount(); ++row) {
        // Never null, because ShowColumns puts an item in this column for every row it adds.
        const QTableWidgetItem* box = stringGrid1_->item(row, kBinaryColumn);
        if (!(box->flags() & Qt::ItemIsUserCheckable)) continue;
        if ((box->checkState() == Qt::Checked) == binary)
            names.push_back(stringGrid1_->item(row, kNameColumn)->text().toStdString());
    }
    return names;
}

std::vector<std::string> TDestinationPage::BinaryFields() const { return MemoFields(true); }

std::vector<std::string> TDestinationPage::TextFields() const { return MemoFields(false); }

bool TDestinationPage::BlankAsNull() const { return checkBox3_->isChecked(); }

QString TDestinationPage::TableName() const { return edit1_->text(); }

bool TDestinationPage::CreateTable() const { return checkBox2_->isChecked(); }

bool TDestinationPage::EmptyFirst() const { return checkBox1_->isChecked(); }

// The check boxes and the list of columns keep their state.
void TDestinationPage::Clear()
{
    edit1_->clear();
    edit2_->clear();
}

}  // namespace tessomar::app
