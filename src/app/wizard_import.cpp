#include "app/wizard_import.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QProgressBar>

#include "app/message_box.h"
#include "app/status_panel.h"
#include "core/text.h"
#include "dbf/dbf_table.h"
#include "importer/summary.h"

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
    import.PlanColumns();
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
        if (request.Import.Create) import.PlanColumns();
        zQuery1_.SQL = import.CreateTableLines(*dialect);
    }
    views_.CreateStatement.setPlainText(QString::fromStdString(zQuery1_.Text()));

    importer::TImportPlan plan;
    plan.ConnectionName = request.ConnectionName.toStdString();
    plan.Database = request.Database.toStdString();
    plan.SourceFile = request.Import.SourceFile;
    plan.Table = request.Import.Table;
    plan.CreateTable = request.Import.Create;
    plan.EmptyTable = request.Import.Empty;
    QStringList summary;
    for (const std::string& line : importer::SummaryLines(plan))
        summary << QString::fromStdString(line);
    return summary;
}

void TWizardImport::Copy(const TWizardRequest& request)
{
    importer::TImport import(request.Import, source_);
    const int total = import.RecordCount();
    importer::TImportProgress progress;
    progress.OnProgress = [this, total](int copied) {
        ShowProgress(copied, total);
        // The window redraws the status line and stays responsive while records travel.
        QCoreApplication::processEvents();
    };
    progress.OnStatement = [this](const std::vector<std::string>& lines) {
        views_.LastInsert.setPlainText(QString::fromStdString(core::JoinLines(lines)));
    };

    source_.DisableControls();
    try {
        import.Run(connection_, progress);
    } catch (const importer::EImportError& error) {
        ShowProgress(error.Committed(), total);
        ReturnPreview(source_, true);
        throw;
    } catch (...) {
        ReturnPreview(source_, true);
        throw;
    }
    ReturnPreview(source_, false);
    views_.Summary.appendPlainText("Import terminato.");
    messages_.Information("Import", "Import terminato.");
}

void TWizardImport::ShowProgress(int copied, int total)
{
    views_.Status.ProgressBar1()->setValue(copied);
    views_.Status.SetCaption(QString("Importati %1 su %2").arg(copied).arg(total));
}

}  // namespace tessomar::app
