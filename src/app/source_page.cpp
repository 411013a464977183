#include "app/source_page.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/application.h"
#include "app/code_page_names.h"
#include "app/count_text.h"
#include "app/dataset_model.h"
#include "app/db_grid.h"
#include "app/index_orders.h"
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
      button1_(NewButton(this, "Button1", "&Seleziona file .DBF da importare")),
      label12_(NewLabel(this, "Label12", "File:")),
      label14_(NewLabel(this, "Label14", "")),
      comboBox1_(new QComboBox(this)),
      comboBox2_(new QComboBox(this)),
      edit3_(new QLineEdit(this)),
      label17_(NewLabel(this, "Label17", "")),
      dbGrid1_(new TDBGrid("DBGrid1", this)),
      bitBtn2_(NewButton(this, "BitBtn2", "&Indietro")),
      bitBtn3_(NewButton(this, "BitBtn3", "&Avanti"))
{
    setObjectName("TabSheet2");
    bitBtn3_->setEnabled(false);

    openDialog1_->Title = "Apri file .dbf";
    openDialog1_->Filter = "dBase|*.dbf|Tutti i files|*.*";
    openDialog1_->DefaultExt = ".dbf";
    // The dialog opens where the user keeps files, then where the last table was.
    openDialog1_->InitialDir = QDir::homePath();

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
    edit3_->setClearButtonEnabled(true);
    edit3_->setPlaceholderText("ad esempio CITTA = \"Roma\" .AND. QTA > 100");
    // Enter applies the filter (see eventFilter), and so does leaving the field; a field
    // cleared stops filtering at once.
    edit3_->installEventFilter(this);
    connect(edit3_, &QLineEdit::editingFinished, this,
            [this] { Guarded([this] { ApplyFilter(); }); });
    connect(edit3_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.isEmpty()) Guarded([this] { ApplyFilter(); });
    });
    label17_->setWordWrap(true);
    label17_->setTextFormat(Qt::PlainText);
    label17_->setStyleSheet("color: rgb(176, 0, 0);");
    label17_->hide();
    connect(button1_, &QPushButton::clicked, this, [this] { Guarded([this] { Button1Click(); }); });

    auto* layout = new QVBoxLayout(this);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(button1_);
    fileRow->addWidget(label12_, 1);
    layout->addLayout(fileRow);
    // The choices about the records, labelled on the left; each box as wide as its entries.
    auto* choices = new QGridLayout;
    choices->addWidget(NewBuddyLabel(this, "Label13", "Co&difica", comboBox1_), 0, 0);
    choices->addWidget(comboBox1_, 0, 1, Qt::AlignLeft);
    choices->addWidget(NewBuddyLabel(this, "Label15", "&Ordine", comboBox2_), 1, 0);
    choices->addWidget(comboBox2_, 1, 1, Qt::AlignLeft);
    choices->addWidget(NewBuddyLabel(this, "Label16", "Fil&tro", edit3_), 2, 0);
    choices->addWidget(edit3_, 2, 1);
    choices->addWidget(label17_, 3, 1);
    choices->setColumnStretch(1, 1);
    layout->addLayout(choices);
    auto* previewRow = new QHBoxLayout;
    previewRow->addWidget(NewBuddyLabel(this, "Label10", "Ante&prima sorgente dbf", dbGrid1_));
    previewRow->addWidget(label14_, 1);
    layout->addLayout(previewRow);
    layout->addWidget(dbGrid1_, 1);
    AddButtonRow(layout, {bitBtn2_, bitBtn3_});
    SetTabChain({button1_, comboBox1_, comboBox2_, edit3_, dbGrid1_, bitBtn2_, bitBtn3_});
}

TSourcePage::~TSourcePage() { dbGrid1_->setModel(nullptr); }

QString TSourcePage::FileName() const { return openDialog1_->FileName; }

core::TCodePage TSourcePage::CodePage() const { return comboBox1_->currentData().toUInt(); }

QString TSourcePage::HandChosenCodePage() const
{
    return comboBox1_->currentIndex() > 0 ? comboBox1_->currentText() : QString();
}

std::string TSourcePage::Order() const
{
    return comboBox2_->currentData().toString().toStdString();
}

QString TSourcePage::MissingMemoFile() const
{
    const dbf::TDbfFile* file = sdfdataset1_->Active() ? sdfdataset1_->DbfFile() : nullptr;
    return file && file->MemoFileMissing() ? QString::fromStdString(file->MemoFileName())
                                           : QString();
}

QWidget* TSourcePage::FirstControl() const
{
    if (!filterError_.isEmpty()) return edit3_;
    return chosen_ ? static_cast<QWidget*>(dbGrid1_) : button1_;
}

void TSourcePage::SetSourceChosen(bool chosen)
{
    chosen_ = chosen;
    UpdateForward();
}

void TSourcePage::UpdateForward() { bitBtn3_->setEnabled(chosen_ && filterError_.isEmpty()); }

void TSourcePage::Button1Click()
{
    if (openDialog1_->Execute(window())) ChooseFile(openDialog1_->FileName);
}

void TSourcePage::ChooseFile(const QString& fileName)
{
    openDialog1_->FileName = fileName;
    openDialog1_->InitialDir = QFileInfo(fileName).absolutePath();
    Explained(QString("Il file \"%1\" non si può aprire come tabella dBase").arg(fileName),
              [&] { OpenTable(fileName); });
    if (!AcceptMissingMemo()) return;
    recordCount_ = sdfdataset1_->RecordCount();
    emit RecordCountChanged(recordCount_);
    ShowCounts();
    if (recordCount_ != 0)
        SetSourceChosen(true);
    else
        messages_.ShowMessage("Il file da importare è vuoto.");
    label12_->setText(fileName);
    label12_->setToolTip(fileName);
    // Enter goes on from the preview; the file button would open the dialog again.
    FirstControl()->setFocus();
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
        SetSourceChosen(false);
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

// The order choice (the stored order first, then every tag and every .ndx file that
// serves the table) and an empty filter, for the table just opened or closed.
void TSourcePage::FillOrderAndFilter()
{
    filter_.clear();
    {
        const QSignalBlocker quiet(edit3_);
        edit3_->clear();
    }
    ShowFilterError({});
    edit3_->setEnabled(sdfdataset1_->Active());
    const QSignalBlocker quiet(comboBox2_);
    comboBox2_->clear();
    comboBox2_->setToolTip({});
    if (!sdfdataset1_->Active()) {
        comboBox2_->setEnabled(false);
        return;
    }
    comboBox2_->addItem("dei record nel file", QString());
    const TIndexOrders orders = OpenIndexOrders(*sdfdataset1_);
    for (const std::string& name : orders.Names)
        comboBox2_->addItem(QString::fromStdString(name), QString::fromStdString(name));
    if (!orders.Refused.empty()) {
        QStringList refused;
        for (const std::string& line : orders.Refused) refused << QString::fromStdString(line);
        comboBox2_->setToolTip("Indici .ndx della cartella che non servono questa tabella:\n" +
                               refused.join(u'\n'));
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

void TSourcePage::ApplyFilter()
{
    const std::string typed = edit3_->text().trimmed().toStdString();
    if (!sdfdataset1_->Active() || (typed == filter_ && filterError_.isEmpty())) return;
    try {
        importer::ApplySourceFilter(*sdfdataset1_, typed);
    } catch (const importer::EImportRefused& refused) {
        ShowFilterError(QString::fromStdString(refused.what()));
        return;
    }
    filter_ = typed;
    ShowFilterError({});
    preview_->Reload();
    ShowCounts();
}

void TSourcePage::ShowFilterError(const QString& error)
{
    filterError_ = error;
    label17_->setText(error);
    label17_->setVisible(!error.isEmpty());
    edit3_->setToolTip(error);
    QPalette palette;
    if (!error.isEmpty()) palette.setColor(QPalette::Base, QColor(255, 226, 226));
    edit3_->setPalette(palette);
    UpdateForward();
}

bool TSourcePage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edit3_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Guarded([this] { ApplyFilter(); });
            return true;  // Enter here filters; it does not take the wizard on
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TSourcePage::ShowCounts()
{
    if (!sdfdataset1_->Active()) {
        label14_->clear();
        return;
    }
    QString counts = QString("(%1 record nel file").arg(CountText(recordCount_));
    if (!filter_.empty())
        counts += QString(", %1 con il filtro").arg(CountText(sdfdataset1_->ExactRecordCount()));
    label14_->setText(counts + ")");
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
    // Bytes that are no text (a picture in a memo) are not shown as letters.
    const auto binary = [&] {
        return QString("(dati binari, %1 byte)")
            .arg(CountText(static_cast<long long>(value.Data.size())));
    };
    switch (value.Kind) {
        case sql::TSqlValue::TKind::vkNull:
            return {};
        case sql::TSqlValue::TKind::vkBinary:
            return binary();
        case sql::TSqlValue::TKind::vkText:
            if (value.Data.find('\0') != std::string::npos) return binary();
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
    SetSourceChosen(false);
    FillCodePages();
    FillOrderAndFilter();
    label12_->setText("File");
    label12_->setToolTip({});
    label14_->clear();
}

}  // namespace tessomar::app
