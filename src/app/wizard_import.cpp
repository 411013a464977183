#include "app/wizard_import.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <stdexcept>

#include "app/destination_page.h"
#include "app/import_page.h"
#include "app/main_form.h"
#include "app/message_box.h"
#include "app/server_page.h"
#include "app/source_page.h"
#include "app/status_panel.h"
#include "core/text.h"
#include "dbf/dbf_table.h"
#include "importer/identifier.h"
#include "importer/record_copy.h"
#include "importer/summary.h"
#include "sdf/delimited_dataset.h"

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

TWizardImport::TWizardImport(TForm1& form, TMessageBox& messages)
    : form_(form), messages_(messages), zQuery1_(form.ZConnection1())
{
}

bool TWizardImport::CheckNames(const QString& tableName)
{
    if (!importer::IsValidTableName(tableName.toStdString())) {
        messages_.Error("Errore", QString("Il nome della tabella \"%1\" non è valido: sono ammessi "
                                          "lettere, cifre e _, e il punto tra schema e tabella.")
                                      .arg(tableName));
        return false;
    }
    for (const auto& column : form_.TabSheet2()->Columns()) {
        if (!importer::IsValidFieldName(column.Name)) {
            messages_.Error("Errore",
                            QString("Il nome del campo \"%1\" del file non è valido: sono "
                                    "ammessi lettere, cifre e _.")
                                .arg(QString::fromStdString(column.Name)));
            return false;
        }
    }
    return true;
}

QStringList TWizardImport::Prepare(const QString& tableName)
{
    TDestinationPage& destination = *form_.TabSheet3();
    destination.Button2Click(zQuery1_, form_.TabSheet2()->Columns());

    const sdf::TDelimitedDataSet& dbsrv = form_.TabSheet1()->dbsrv();
    importer::TImportPlan plan;
    plan.ConnectionName = dbsrv.FieldByName("descr").AsString();
    plan.Database = dbsrv.FieldByName("database").AsString();
    plan.SourceFile = form_.TabSheet2()->FileName().toStdString();
    plan.Table = tableName.toStdString();
    plan.CreateTable = destination.CheckBox2()->isChecked();
    plan.EmptyTable = destination.CheckBox1()->isChecked();
    QStringList summary;
    for (const std::string& line : importer::SummaryLines(plan))
        summary << QString::fromStdString(line);
    return summary;
}

void TWizardImport::Copy()
{
    Copy(form_.TabSheet3()->Edit1()->text());
    QPlainTextEdit* memo3 = form_.TabSheet4()->Memo3();
    memo3->appendPlainText("Import terminato.");
    messages_.Information("Import", "Import terminato.");
}

void TWizardImport::Copy(const QString& tableName)
{
    const std::string& protocol = form_.ZConnection1().Protocol;
    const auto dialect = sql::DialectOfProtocol(protocol);
    if (!dialect) {
        throw std::runtime_error("Tipo di connessione non gestito per l'importazione: \"" +
                                 protocol + "\"");
    }
    TSourcePage& source = *form_.TabSheet2();
    TDestinationPage& destination = *form_.TabSheet3();
    importer::TValueConverter converter(*dialect, source.CodePage());
    importer::TRecordCopy copy(source.sdfdataset1(), source.Columns(),
                               form_.ZConnection1().Driver(), converter);
    copy.OnProgress = [this](int copied) {
        ShowProgress(copied);
        // The window redraws the status line and stays responsive while records travel.
        QCoreApplication::processEvents();
    };
    copy.OnStatement = [this](const std::vector<std::string>& lines) {
        form_.Memo1()->setPlainText(QString::fromStdString(core::JoinLines(lines)));
    };
    importer::TCopyOptions options;
    options.Table = tableName.toStdString();
    options.CreateTable = zQuery1_.SQL;
    options.Create = destination.CheckBox2()->isChecked();
    options.Empty = destination.CheckBox1()->isChecked();

    dataset::TDataSet& table = source.sdfdataset1();
    table.DisableControls();
    try {
        copy.Run(options);
    } catch (const importer::EImportError& error) {
        ShowProgress(error.Committed());
        ReturnPreview(table, true);
        throw;
    } catch (...) {
        ReturnPreview(table, true);
        throw;
    }
    ReturnPreview(table, false);
}

void TWizardImport::ShowProgress(int copied)
{
    form_.MsgPanel()->ProgressBar1()->setValue(copied);
    form_.MsgPanel()->SetCaption(
        QString("Importati %1 su %2").arg(copied).arg(form_.TabSheet2()->RecordCount()));
}

}  // namespace tessomar::app
