#include "app/server_page.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <vector>

#include "app/application.h"
#include "app/dataset_model.h"
#include "app/db_combo_box.h"
#include "app/db_edit.h"
#include "app/db_grid.h"
#include "app/db_navigator.h"
#include "app/message_box.h"
#include "app/widgets.h"
#include "app/wizard_error.h"
#include "dataset/errors.h"
#include "importer/connection_list.h"
#include "sdf/delimited_dataset.h"
#include "sql/zconnection.h"

namespace tessomar::app {

namespace {

// Connection types offered, in the order shown; "sqlite" is the embedded database.
const QStringList kConnectionTypes{"mssql", "postgresql", "postgresql-7", "postgresql-8", "sqlite"};

}  // namespace

TServerPage::TServerPage(TMessageBox& messages, sql::TZConnection& connection, QWidget* parent)
    : QWidget(parent),
      messages_(messages),
      zConnection1_(connection),
      dbsrv_(std::make_unique<sdf::TDelimitedDataSet>())
{
    setObjectName("TabSheet1");
    dbsrv_->SetFileMustExist(false);
    dbsrv_->SetReadOnly(false);
    dbsrv_->SetDelimiter(',');
    dbsrv_->SetAllowMultiLine(false);
    dbsrv_->SetCreateMode(importer::kServersFileMode);
    dbsrv_->AfterScroll = [this](dataset::TDataSet& dataset) { ApplyConnection(dataset); };
    dbsrv_->AfterInsert = [this](dataset::TDataSet& dataset) { dbsrvAfterInsert(dataset); };
    dbsrv_->BeforePost = [this](dataset::TDataSet& dataset) { dbsrvBeforePost(dataset); };
    dbsrv_->AfterPost = [this](dataset::TDataSet& dataset) { dbsrvAfterPost(dataset); };
    dbsrv_->AfterDelete = [this](dataset::TDataSet& dataset) { dbsrvAfterDelete(dataset); };

    bitBtn1_ = NewButton(this, "BitBtn1", "&Avanti");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(BuildGroupBox(), 1);
    AddButtonRow(layout, {bitBtn1_});
    connect(bitBtn8_, &QPushButton::clicked, this, [this] { Guarded([this] { BitBtn8Click(); }); });
}

TServerPage::~TServerPage()
{
    // The bound controls leave the list before it goes.
    delete groupBox1_;
    gridModel_.reset();
}

QGroupBox* TServerPage::BuildGroupBox()
{
    groupBox1_ = new QGroupBox("&Lista connessioni preferite", this);
    groupBox1_->setObjectName("GroupBox1");

    gridModel_ = std::make_unique<TDataSetModel>(
        *dbsrv_, std::vector<TDataSetModel::TColumn>{{"descr", "Connessione"}});
    dbGrid2_ = new TDBGrid("DBGrid2", groupBox1_);
    dbGrid2_->SetDataModel(gridModel_.get());
    dbNavigator1_ = new TDBNavigator("DBNavigator1", messages_, groupBox1_);
    dbNavigator1_->Bind(*dbsrv_);

    auto* form = new QFormLayout;
    auto bind = [&](TDBEdit* edit, const char* column, const char* label) {
        edit->Bind(*dbsrv_, column);
        form->addRow(label, edit);
        return edit;
    };
    dbEdit1_ = bind(new TDBEdit("DBEdit1", groupBox1_), "descr", "&Descrizione connessione");
    dbComboBox1_ = new TDBComboBox("DBComboBox1", kConnectionTypes, groupBox1_);
    dbComboBox1_->Bind(*dbsrv_, "dbtype");
    form->addRow("&Tipo DB", dbComboBox1_);
    bind(new TDBEdit("DBEdit2", groupBox1_), "host", "&Host (\\istanza se necessario)");
    bind(new TDBEdit("DBEdit3", groupBox1_), "port", "&Porta (0=pred)");
    bind(new TDBEdit("DBEdit4", groupBox1_), "user", "&Utente");
    bind(new TDBEdit("DBEdit5", groupBox1_), "pass", "Pass&word")->setEchoMode(QLineEdit::Password);
    auto* dbEdit6 = bind(new TDBEdit("DBEdit6", groupBox1_), "database", "Data&base");
    // An SQLite database is a path, often longer than the edit: the tip shows it whole.
    connect(dbEdit6, &QLineEdit::textChanged, dbEdit6, &QLineEdit::setToolTip);
    // Bound to no column and read by nothing: shown, but not offered for typing.
    auto* dbEdit7 = new QLineEdit(groupBox1_);
    dbEdit7->setObjectName("DBEdit7");
    dbEdit7->setEnabled(false);
    form->addRow("Schema", dbEdit7);

    bitBtn8_ = NewButton(groupBox1_, "BitBtn8", "Test &connessione");

    auto* listColumn = new QVBoxLayout;
    listColumn->addWidget(dbGrid2_, 1);
    listColumn->addWidget(dbNavigator1_);
    auto* editColumn = new QVBoxLayout;
    editColumn->addLayout(form);
    editColumn->addStretch(1);
    AddButtonRow(editColumn, {bitBtn8_});
    auto* columns = new QHBoxLayout(groupBox1_);
    columns->addLayout(listColumn, 2);
    columns->addLayout(editColumn, 3);

    // The keyboard goes from the list to its navigator, down the fields as labelled, to the
    // test and on.
    std::vector<QWidget*> chain{dbGrid2_, dbNavigator1_};
    for (int row = 0; row < form->rowCount(); ++row)
        chain.push_back(form->itemAt(row, QFormLayout::FieldRole)->widget());
    chain.insert(chain.end(), {bitBtn8_, bitBtn1_});
    SetTabChain(chain);
    return groupBox1_;
}

void TServerPage::OpenList(const QString& fileName, const QString& defaultDatabase)
{
    dbsrv_->Close();
    importer::PrepareServersFile(fileName.toStdString(), defaultDatabase.toStdString());
    dbsrv_->SetFileName(fileName.toStdString());
    dbsrv_->SetFirstLineAsSchema(true);  // switched off by an earlier open of a blank file
    dbsrv_->Open();
}

void TServerPage::CloseList() { dbsrv_->Close(); }

void TServerPage::SaveList()
{
    const QString fileName = QString::fromStdString(dbsrv_->FileName());
    Explained(QString("Le connessioni non si possono salvare in \"%1\"").arg(fileName),
              [&] { dbsrv_->SaveFileAs(dbsrv_->FileName()); });
}

bool TServerPage::OfferToSave()
{
    const dataset::TDataSetState state = dbsrv_->State();
    if (state != dataset::dsEdit && state != dataset::dsInsert) return true;
    const QString name = dbsrv_->FieldByName("descr").AsString().empty()
                             ? QString("nuova")
                             : "\"" + ConnectionName() + "\"";
    switch (messages_.Question(
        "Conferma", QString("La connessione %1 ha modifiche non salvate. Salvarle?").arg(name))) {
        case TAnswer::anYes:
            dbsrv_->Post();
            return true;
        case TAnswer::anNo:
            dbsrv_->Cancel();
            return true;
        case TAnswer::anCancel:
            break;
    }
    return false;
}

QWidget* TServerPage::FirstControl() const { return dbGrid2_; }

bool TServerPage::HasConnections() const { return dbsrv_->Active() && !dbsrv_->IsEmpty(); }

QString TServerPage::ConnectionName() const
{
    return QString::fromStdString(dbsrv_->FieldByName("descr").AsString());
}

QString TServerPage::DatabaseName() const
{
    return QString::fromStdString(dbsrv_->FieldByName("database").AsString());
}

void TServerPage::dbsrvAfterScroll(dataset::TDataSet& dataset)
{
    importer::ApplyConnection(importer::ConnectionRecordOf(dataset), zConnection1_);
}

void TServerPage::dbsrvAfterInsert(dataset::TDataSet& dataset)
{
    dataset.FieldByName("port").SetAsString("0");
    dbEdit1_->setFocus();
}

void TServerPage::dbsrvBeforePost(dataset::TDataSet& dataset)
{
    if (!QString::fromStdString(dataset.FieldByName("dbtype").AsString()).trimmed().isEmpty())
        return;
    dbComboBox1_->setFocus();
    throw EWizardError("La connessione non si può salvare",
                       "il campo \"Tipo DB\" è vuoto: scegli dall'elenco il tipo del database.");
}

void TServerPage::dbsrvAfterPost(dataset::TDataSet& dataset)
{
    SaveList();
    // What is saved is what the import uses, as when the record is picked anew.
    ApplyConnection(dataset);
}

void TServerPage::ApplyConnection(dataset::TDataSet& dataset)
{
    Explained("Le impostazioni della connessione scelta non si possono usare",
              [&] { dbsrvAfterScroll(dataset); });
}

void TServerPage::dbsrvAfterDelete(dataset::TDataSet&) { SaveList(); }

void TServerPage::BitBtn8Click()
{
    try {
        dbsrvAfterScroll(*dbsrv_);
        Explained(QString("La connessione al server \"%1\" non è riuscita").arg(ConnectionName()),
                  [&] { zConnection1_.Connect(); });
        messages_.Information("Test", "Connessione riuscita ");
    } catch (const dataset::EDatabaseError& error) {
        messages_.Error("Errore",
                        "Si è verificato un errore nella lista delle connessioni. "
                        "Messaggio tecnico: " +
                            QString::fromStdString(error.what()));
        emit ConnectionTestFailed();
    }
}

}  // namespace tessomar::app
