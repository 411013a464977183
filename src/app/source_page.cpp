#include "app/source_page.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/application.h"
#include "app/code_page_names.h"
#include "app/dataset_model.h"
#include "app/db_grid.h"
#include "app/message_box.h"
#include "app/open_dialog.h"
#include "app/widgets.h"
#include "app/wizard_error.h"
#include "dbf/cpg_file.h"
#include "dbf/dbf_file.h"
#include "dbf/dbf_table.h"
#include "importer/import.h"
#include "importer/source_table.h"
#include "importer/value_conversion.h"

namespace tessomar::app {

namespace {

// Long memos are cut in the preview; the import sends them whole.
constexpr qsizetype kPreviewLength = 200;
// No preview column grows wider than this many pixels, however long its values.
constexpr int kMaxColumnWidth = 300;

QString CodePageCaption(core::TCodePage codePage)
{
    return codePage == core::kUtf8CodePage ? QString("UTF-8") : QString("CP %1").arg(codePage);
}

// Whether the table names the code page of its text: by its language driver or by a .cpg
// file beside it.
bool DeclaresCodePage(const dbf::TDbfTable& table)
{
    const dbf::TDbfFile* file = table.DbfFile();
    if (!file) return false;
    if (file->FileCodePage() != 0 && core::IsCodePageSupported(file->FileCodePage())) return true;
    return dbf::ReadCpgFile(table.FullTableName()) != 0;
}

}  // namespace

TSourcePage::TSourcePage(TMessageBox& messages, QWidget* parent)
    : QWidget(parent),
      messages_(messages),
      sdfdataset1_(std::make_unique<dbf::TDbfTable>()),
      openDialog1_(new TOpenDialog("OpenDialog1", this)),
      button1_(NewButton(this, "Button1", "Seleziona file .DBF da importare")),
      label12_(NewLabel(this, "Label12", "File:")),
      label14_(NewLabel(this, "Label14", "")),
      comboBox1_(new QComboBox(this)),
      comboBox2_(new QComboBox(this)),
      edit3_(new QLineEdit(this)),
      dbGrid1_(new TDBGrid("DBGrid1", this)),
      bitBtn2_(NewButton(this, "BitBtn2", "Indietro")),
      bitBtn3_(NewButton(this, "BitBtn3", "Avanti"))
{
    setObjectName("TabSheet2");
    bitBtn3_->setEnabled(false);

    openDialog1_->Title = "Apri file .dbf";
    openDialog1_->Filter = "dBase|*.dbf|Tutti i files|*.*";
    openDialog1_->DefaultExt = ".dbf";
    openDialog1_->InitialDir = "/";

    // An import must never change its source: the table opens read-only, the grid edits
    // nothing.
    sdfdataset1_->SetTableLevel(4);
    preview_ =
        std::make_unique<TDataSetModel>(*sdfdataset1_, std::vector<TDataSetModel::TColumn>{});
    preview_->SetEditable(false);
    preview_->SetTextOf([this](const dataset::TField& field) { return PreviewText(field); });
    preview_->SetTitleOf([this](const dataset::TField& field) {
        const auto index = static_cast<std::size_t>(field.Index());
        return index < columns_.size() ? QString::fromStdString(columns_[index].Name)
                                       : QString::fromStdString(field.FieldName());
    });
    dbGrid1_->SetDataModel(preview_.get());
    dbGrid1_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(preview_.get(), &QAbstractItemModel::modelReset, dbGrid1_,
            [this] { dbGrid1_->FitColumns(kMaxColumnWidth); });

    comboBox1_->setObjectName("ComboBox1");
    comboBox1_->setEnabled(false);
    comboBox1_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(comboBox1_, &QComboBox::currentIndexChanged, this,
            [this] { Guarded([this] { CodePageChosen(); }); });
    comboBox2_->setObjectName("ComboBox2");
    comboBox2_->setEnabled(false);
    comboBox2_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(comboBox2_, &QComboBox::currentIndexChanged, this,
            [this] { Guarded([this] { OrderChosen(); }); });
    edit3_->setObjectName("Edit3");
    edit3_->setEnabled(false);
    edit3_->setPlaceholderText("ad esempio CITTA = \"Roma\" .AND. QTA > 100");
    connect(edit3_, &QLineEdit::editingFinished, this,
            [this] { Guarded([this] { FilterTyped(); }); });
    connect(button1_, &QPushButton::clicked, this, [this] { Guarded([this] { Button1Click(); }); });

    auto* layout = new QVBoxLayout(this);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(button1_);
    fileRow->addWidget(label12_, 1);
    layout->addLayout(fileRow);
    auto* previewRow = new QHBoxLayout;
    previewRow->addWidget(NewLabel(this, "Label10", "Anteprima sorgente dbf"));
    previewRow->addWidget(label14_, 1);
    previewRow->addWidget(NewLabel(this, "Label13", "Codifica"));
    previewRow->addWidget(comboBox1_);
    previewRow->addWidget(NewLabel(this, "Label15", "Ordine"));
    previewRow->addWidget(comboBox2_);
    layout->addLayout(previewRow);
    layout->addWidget(dbGrid1_, 1);
    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(NewLabel(this, "Label16", "Filtro"));
    filterRow->addWidget(edit3_, 1);
    layout->addLayout(filterRow);
    AddButtonRow(layout, {bitBtn2_, bitBtn3_});
}

TSourcePage::~TSourcePage() { dbGrid1_->setModel(nullptr); }

QString TSourcePage::FileName() const { return openDialog1_->FileName; }

core::TCodePage TSourcePage::CodePage() const { return comboBox1_->currentData().toUInt(); }

std::string TSourcePage::Order() const
{
    return comboBox2_->currentData().toString().toStdString();
}

void TSourcePage::Button1Click()
{
    if (openDialog1_->Execute(window())) ChooseFile(openDialog1_->FileName);
}

void TSourcePage::ChooseFile(const QString& fileName)
{
    openDialog1_->FileName = fileName;
    Explained(QString("Il file \"%1\" non si può aprire come tabella dBase").arg(fileName),
              [&] { OpenTable(fileName); });
    if (!AcceptMissingMemo()) return;
    recordCount_ = sdfdataset1_->RecordCount();
    emit RecordCountChanged(recordCount_);
    label14_->setText(QString("(%1 record nel file)").arg(recordCount_));
    if (recordCount_ != 0)
        bitBtn3_->setEnabled(true);
    else
        messages_.ShowMessage("Il file da importare è vuoto.");
    label12_->setText(fileName);
    label12_->setToolTip(fileName);
}

bool TSourcePage::AcceptMissingMemo()
{
    const dbf::TDbfFile* file = sdfdataset1_->DbfFile();
    if (!file || !file->MemoFileMissing()) return true;
    if (messages_.Confirm(
            TMsgIcon::miWarning, "Attenzione",
            QString("Il file dei memo \"%1\" della tabella non c'è: i campi memo saranno "
                    "importati vuoti.\n\nContinuare con questa tabella?")
                .arg(QString::fromStdString(file->MemoFileName()))))
        return true;
    Reset();
    bitBtn3_->setEnabled(false);
    return false;
}

void TSourcePage::OpenTable(const QString& fileName)
{
    // The preview reads the new table once, after its columns and code page are known.
    sdfdataset1_->DisableControls();
    try {
        sdfdataset1_->Close();
        // A new table starts in its stored order, unfiltered.
        sdfdataset1_->SetIndexName("");
        importer::ApplySourceFilter(*sdfdataset1_, "");
        columns_.clear();
        converter_.reset();
        importer::OpenSourceTable(*sdfdataset1_, fileName.toStdString());
        FillCodePages();
        FillOrderAndFilter();
    } catch (...) {
        // No usable source is open any more: the later pages must not take the closed
        // table for the one chosen before.
        bitBtn3_->setEnabled(false);
        FillCodePages();
        FillOrderAndFilter();
        sdfdataset1_->EnableControls();
        throw;
    }
    sdfdataset1_->EnableControls();
}

void TSourcePage::FillCodePages()
{
    const QSignalBlocker quiet(comboBox1_);
    comboBox1_->clear();
    const bool open = sdfdataset1_->Active();
    comboBox1_->setEnabled(open);
    if (open) {
        const core::TCodePage own = sdfdataset1_->TextCodePage();
        const QString origin = DeclaresCodePage(*sdfdataset1_) ? "dal file" : "predefinita";
        comboBox1_->addItem(QString("%1 (%2)").arg(origin, CodePageCaption(own)), own);
        for (const core::TCodePageInfo& info : core::SupportedCodePages()) {
            comboBox1_->addItem(QString("%1 - %2").arg(CodePageCaption(info.Number),
                                                       ItalianCodePageName(info.Number)),
                                info.Number);
        }
    }
    ReadColumns();
}

void TSourcePage::ReadColumns()
{
    const bool open = sdfdataset1_->Active();
    columns_ = open ? importer::ImportColumns(*sdfdataset1_, CodePage())
                    : std::vector<importer::TImportColumn>{};
    converter_ =
        open ? std::make_unique<importer::TValueConverter>(sql::TDialect::sdPostgreSQL, CodePage())
             : nullptr;
}

// The order choice (the stored order first, then every tag and .ndx file the table opened
// with) and an empty filter, for the table just opened or closed.
void TSourcePage::FillOrderAndFilter()
{
    filter_.clear();
    edit3_->clear();
    edit3_->setEnabled(sdfdataset1_->Active());
    const QSignalBlocker quiet(comboBox2_);
    comboBox2_->clear();
    if (!sdfdataset1_->Active()) {
        comboBox2_->setEnabled(false);
        return;
    }
    comboBox2_->addItem("dei record nel file", QString());
    std::vector<std::string> names;
    sdfdataset1_->GetIndexNames(names);
    for (const std::string& name : names) {
        comboBox2_->addItem(QString::fromStdString(name), QString::fromStdString(name));
    }
    comboBox2_->setEnabled(comboBox2_->count() > 1);
}

void TSourcePage::OrderChosen()
{
    const std::string order = Order();
    Explained(QString("L'indice \"%1\" della tabella non si può usare")
                  .arg(QString::fromStdString(order)),
              [&] {
                  if (order.empty()) {
                      sdfdataset1_->SetIndexName("");
                  } else {
                      sdfdataset1_->SetIndexOrder(order);
                  }
              });
    preview_->Reload();
}

void TSourcePage::FilterTyped()
{
    const std::string typed = edit3_->text().trimmed().toStdString();
    if (typed == filter_ || !sdfdataset1_->Active()) return;
    Explained("Il filtro non si può usare",
              [&] { importer::ApplySourceFilter(*sdfdataset1_, typed); });
    filter_ = typed;
    preview_->Reload();
}

void TSourcePage::CodePageChosen()
{
    ReadColumns();
    preview_->Reload();
}

QString TSourcePage::PreviewText(const dataset::TField& field) const
{
    const auto index = static_cast<std::size_t>(field.Index());
    if (!converter_ || index >= columns_.size()) return QString::fromStdString(field.AsString());
    const sql::TSqlValue value = converter_->Convert(field.Value(), columns_[index]);
    switch (value.Kind) {
        case sql::TSqlValue::TKind::vkNull:
            return {};
        case sql::TSqlValue::TKind::vkBinary:
            return QString("(%1 byte)").arg(value.Data.size());
        case sql::TSqlValue::TKind::vkText:
            break;
    }
    QString text = QString::fromUtf8(value.Data);
    text.replace("\r\n", " ").replace(u'\n', u' ').replace(u'\r', u' ');
    if (text.size() > kPreviewLength) text = text.left(kPreviewLength) + "…";
    return text;
}

void TSourcePage::Reset()
{
    openDialog1_->FileName.clear();
    sdfdataset1_->Close();
    sdfdataset1_->SetTableName("");
    FillCodePages();
    FillOrderAndFilter();
    label12_->setText("File");
    label12_->setToolTip({});
    label14_->clear();
}

}  // namespace tessomar::app
