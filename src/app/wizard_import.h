#pragma once

#include "app/import_steps.h"
#include "importer/summary.h"
#include "sql/zquery.h"

class QPlainTextEdit;

namespace tessomar::dbf {
class TDbfTable;
}

namespace tessomar::app {

class TMessageBox;
class TStatusPanel;

// Where the import shows itself in the window: the status line with its progress bar, the
// CREATE TABLE statement (`Memo2`), the INSERT text of the last committed batch (`Memo1`)
// and the summary of the steps (`Memo3`), which ends with the outcome.
struct TImportViews {
    TStatusPanel& Status;
    QPlainTextEdit& CreateStatement;
    QPlainTextEdit& LastInsert;
    QPlainTextEdit& Summary;
};

// The import behind the wizard's last pages: checks the names, builds the CREATE TABLE
// statement into `ZQuery1` and the summary, and copies the records of the table open on
// "Sorgente" (`source`) through the connection `ZConnection1`, showing the progress on the
// status line. The connection, the table and the views must outlive it.
class TWizardImport : public TImportSteps {
public:
    TWizardImport(sql::TZConnection& connection, dbf::TDbfTable& source, TImportViews views,
                  TMessageBox& messages);

    sql::TZQuery& ZQuery1() { return zQuery1_; }

    QList<TColumnRow> Columns(const TWizardRequest& request) override;
    bool CheckNames(const TWizardRequest& request) override;
    QStringList Prepare(const TWizardRequest& request) override;
    // `Button3Click`: the copy, after connecting again when the server dropped the
    // connection. On a failure the status line shows how many records are in the table,
    // the preview comes back, and the error is raised: an Italian sentence naming the table
    // and the record the copy stopped at, then the server's or the table's message. Memos
    // the table's memo file cuts short are told in one box at the end, however it ends.
    // Returns the status line's text.
    QString Copy(const TWizardRequest& request) override;
    void Stop() override { stopRequested_ = true; }

private:
    // Drops a connection the server no longer answers on, so the copy connects anew.
    void DropLostConnection();
    void ShowProgress(int copied, int total);
    // The bar full and the summary's line telling the records imported and those the copy
    // skipped (left out by the filter, marked deleted in the file); returns the same,
    // shorter, for the status line.
    QString ShowOutcome(int copied, const importer::TSkippedRecords& skipped);

    sql::TZConnection& connection_;
    dbf::TDbfTable& source_;
    TImportViews views_;
    TMessageBox& messages_;
    sql::TZQuery zQuery1_;
    bool stopRequested_ = false;
};

}  // namespace tessomar::app
