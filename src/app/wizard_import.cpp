#include "app/wizard_import.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <algorithm>

#include "app/count_text.h"
#include "app/message_box.h"
#include "app/status_panel.h"
#include "app/wizard_error.h"
#include "core/text.h"
#include "dbf/dbf_table.h"
#include "importer/source_warnings.h"
#include "importer/summary.h"
#include "sql/sql_error.h"

namespace tessomar::app {

namespace {

// Gives the preview back its records after the copy walked the table: the table returns
// to its first record before the grid reads it again. After a failed copy a second failure
// here is not reported: the copy's own error is the one the user must see.
void ReturnPreview(dataset::TDataSet& table, bool afterFailure)
{
    try {
        table.First();
    } catch (...) {
        table.EnableControls();
        if (!afterFailure) throw;
        return;
    }
    table.EnableControls();
}

// How the connection reaches its server, for the summary; never its password.
std::string ServerDescription(const sql::TZConnection& connection)
{
    if (sql::DialectOfProtocol(connection.Protocol) == sql::TDialect::sdSQLite)
        return connection.Protocol;
    const std::string port =
        connection.Port == 0 ? "porta predefinita" : "porta " + std::to_string(connection.Port);
    return connection.Protocol + ", host " + sql::QuoteLiteral(connection.HostName) + ", " + port +
           ", utente " + sql::QuoteLiteral(connection.User);
}

// What failed and where: the table, the first record of the file not in it (none: before
// the first record) and the records committed before it; or every record in, the key not.
QString FailureSentence(const std::string& table, const importer::EImportError& error)
{
    const QString name = QString::fromStdString(table);
    if (dynamic_cast<const importer::EImportKeyMissing*>(&error)) {
        return QString(
                   "L'importazione nella tabella \"%1\" ha copiato tutti i %2 record, ma "
                   "non ha aggiunto la chiave primaria")
            .arg(name, CountText(error.Committed()));
    }
    const QString where =
        error.Record() > 0
            ? QString(" si è fermata al record %1 del file").arg(CountText(error.Record()))
            : QString(" non è riuscita");
    return QString("L'importazione nella tabella \"%1\"%2 (%3 record importati prima)")
        .arg(name, where, CountText(error.Committed()));
}

// Decides the columns' types, which may read the whole table: a read that fails is told as
// such.
void PlanColumns(importer::TImport& import, const std::string& file)
{
    Explained(QString("La lettura della tabella \"%1\" per decidere i tipi delle colonne non "
                      "è riuscita")
                  .arg(QString::fromStdString(file)),
              [&] { import.PlanColumns(); });
}

// Gathers the table's warnings for as long as it lives.
class TWarningsHeard {
public:
    TWarningsHeard(dbf::TDbfTable& table, importer::TSourceWarnings& warnings) : table_(table)
    {
        warnings.Listen(table_);
    }
    ~TWarningsHeard() { table_.OnWarning = nullptr; }
    TWarningsHeard(const TWarningsHeard&) = delete;
    TWarningsHeard& operator=(const TWarningsHeard&) = delete;

private:
    dbf::TDbfTable& table_;
};

}  // namespace

TWizardImport::TWizardImport(sql::TZConnection& connection, dbf::TDbfTable& source,
                             TImportViews views, TMessageBox& messages)
    : connection_(connection),
      source_(source),
      views_(views),
      messages_(messages),
      zQuery1_(connection)
{
}

QList<TColumnRow> TWizardImport::Columns(const TWizardRequest& request)
{
    const auto dialect = sql::DialectOfProtocol(connection_.Protocol);
    if (!dialect) return {};
    importer::TImport import(request.Import, source_);
    PlanColumns(import, request.Import.SourceFile);
    QList<TColumnRow> rows;
    const auto types = import.ColumnTypes(*dialect);
    for (std::size_t i = 0; i < types.size(); ++i) {
        const importer::TImportColumn& column = import.Columns()[i];
        rows.append({QString::fromStdString(types[i].first),
                     QString::fromStdString(types[i].second), column.Memo,
                     column.Spec.DataType == core::ftBlob});
    }
    return rows;
}

bool TWizardImport::CheckNames(const TWizardRequest& request)
{
    try {
        importer::TImport(request.Import, source_)
            .CheckNames(sql::DialectOfProtocol(connection_.Protocol));
    } catch (const importer::EImportRefused& refused) {
        messages_.Error("Errore", QString::fromStdString(refused.what()));
        return false;
    }
    return true;
}

QStringList TWizardImport::Prepare(const TWizardRequest& request)
{
    // A connection type without a dialect gets no statement: the query is emptied, so no
    // earlier statement can run in its place.
    zQuery1_.Close();
    zQuery1_.SQL.clear();
    if (const auto dialect = sql::DialectOfProtocol(connection_.Protocol)) {
        importer::TImport import(request.Import, source_);
        if (request.Import.Create) PlanColumns(import, request.Import.SourceFile);
        zQuery1_.SQL = import.CreateTableLines(*dialect);
    }
    views_.CreateStatement.setPlainText(QString::fromStdString(zQuery1_.Text()));

    importer::TImportPlan plan;
    // The connection the import goes through, as it stands now.
    plan.ConnectionName = request.ConnectionName.toStdString();
    plan.Database = connection_.Database;
    plan.Server = ServerDescription(connection_);
    plan.SourceFile = request.Import.SourceFile;
    plan.Table = request.Import.Table;
    plan.CreateTable = request.Import.Create;
    plan.EmptyTable = request.Import.Empty;
    plan.Filter = request.Import.Filter;
    plan.Order = request.Import.Order;
    plan.CodePage = request.HandChosenCodePage.toStdString();
    plan.MissingMemoFile = request.MissingMemoFile.toStdString();
    QStringList summary;
    for (const std::string& line : importer::SummaryLines(plan))
        summary << QString::fromStdString(line);
    return summary;
}

QString TWizardImport::Copy(const TWizardRequest& request)
{
    importer::TImport import(request.Import, source_);
    // The records the walk visits, in the chosen order.
    const int total = import.RecordCount();
    views_.Status.ProgressBar1()->setRange(0, std::max(total, 1));
    stopRequested_ = false;
    importer::TImportProgress progress;
    progress.OnProgress = [this, total](int copied) {
        ShowProgress(copied, total);
        // The window redraws the status line and stays responsive while records travel.
        QCoreApplication::processEvents();
    };
    progress.OnStatement = [this](const std::vector<std::string>& lines) {
        views_.LastInsert.setPlainText(QString::fromStdString(core::JoinLines(lines)));
    };
    progress.StopRequested = [this] { return stopRequested_; };
    // Another import into the same table goes first: the status line says what it waits for.
    progress.OnWait = [this](const std::string& message) {
        views_.Status.SetCaption(QString::fromStdString(message));
        QCoreApplication::processEvents();
    };

    // Damage the walk read past (memos cut short, stray deletion flags, records ending
    // early), and rows an earlier import left in the table, are told in one box once the
    // copy ends, however it ends.
    importer::TSourceWarnings warnings;
    std::vector<std::string> notes;
    progress.OnWarning = [&notes](const std::string& note) { notes.push_back("avviso: " + note); };
    const auto tellWarnings = [&] {
        std::vector<std::string> lines = warnings.Lines();
        lines.insert(lines.end(), notes.begin(), notes.end());
        if (!lines.empty())
            messages_.Show(TMsgIcon::miWarning, "Attenzione",
                           QString::fromStdString(core::JoinLines(lines)).trimmed());
    };
    DropLostConnection();
    int copied = 0;
    {
        const TWarningsHeard heard(source_, warnings);
        source_.DisableControls();
        try {
            copied = import.Run(connection_, progress);
        } catch (const importer::EImportStopped& stopped) {
            ShowProgress(stopped.Committed(), total);
            ReturnPreview(source_, true);
            tellWarnings();
            throw;
        } catch (const importer::EImportError& error) {
            ShowProgress(error.Committed(), total);
            ReturnPreview(source_, true);
            tellWarnings();
            throw EWizardError(FailureSentence(request.Import.Table, error), error.what());
        } catch (...) {
            ReturnPreview(source_, true);
            throw;
        }
        ReturnPreview(source_, false);
    }
    tellWarnings();
    const QString status = ShowOutcome(copied, import.Skipped(copied));
    views_.Summary.appendPlainText("Import terminato.");
    messages_.Information("Import", "Import terminato.");
    return status;
}

void TWizardImport::DropLostConnection()
{
    if (!connection_.Connected()) return;
    try {
        connection_.Driver().QueryValue("SELECT 1");
    } catch (const sql::ESqlError&) {
        // The server went away (restarted, or ended the session): the copy logs in again,
        // and a server still away gives its own message then.
        connection_.Disconnect();
    }
}

void TWizardImport::ShowProgress(int copied, int total)
{
    views_.Status.ProgressBar1()->setValue(copied);
    views_.Status.SetCaption(
        QString("Importati %1 su %2").arg(CountText(copied), CountText(total)));
}

QString TWizardImport::ShowOutcome(int copied, const importer::TSkippedRecords& skipped)
{
    const auto [filteredOut, deleted] = skipped;
    QProgressBar* bar = views_.Status.ProgressBar1();
    bar->setRange(0, std::max(copied, 1));
    bar->setValue(copied);
    views_.Summary.appendPlainText(
        QString("Importati %1 su %1").arg(CountText(copied)) +
        QString::fromStdString(importer::SkippedRecordsNote(
            filteredOut, deleted, [](int count) { return CountText(count).toStdString(); })));
    // The status line is narrower than the summary.
    QString status = QString("Completato: importati %1 su %1").arg(CountText(copied));
    if (filteredOut > 0)
        status += filteredOut == 1 ? QString(", 1 escluso dal filtro")
                                   : QString(", %1 esclusi dal filtro").arg(CountText(filteredOut));
    if (deleted > 0)
        status += deleted == 1 ? QString(", 1 cancellato non importato")
                               : QString(", %1 cancellati non importati").arg(CountText(deleted));
    return status;
}

}  // namespace tessomar::app
