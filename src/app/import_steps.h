#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "importer/import.h"

namespace tessomar::app {

// One destination column as "Destinazione" shows it: the field's name, the column type
// the import creates, and for a memo field whether its contents go as bytes.
struct TColumnRow {
    QString Name;
    QString Type;
    bool Memo = false;
    bool Binary = false;
};

// What the pages ask for: the import and the connection it goes through, by its name in
// the list and its database, as the summary names them, with what the summary tells of
// the source: the code page chosen by hand (empty: the file's) and the memo file the table
// lacks (empty: none).
struct TWizardRequest {
    importer::TImportRequest Import;
    QString ConnectionName;
    QString Database;
    QString HandChosenCodePage;
    QString MissingMemoFile;
};

// The import work behind the last two pages. The main window decides when each step
// runs and hands each the request the pages make; an implementation checks the names,
// prepares the statements and copies.
class TImportSteps {
public:
    virtual ~TImportSteps() = default;

    // The columns the import would create from the request's source through the window's
    // connection; none when the connection's type has no dialect.
    virtual QList<TColumnRow> Columns(const TWizardRequest&) { return {}; }
    // Checks the destination table name and the source's field names. When one fails it
    // tells the user and returns false.
    virtual bool CheckNames(const TWizardRequest& request) = 0;
    // Prepares the import and returns the summary lines.
    virtual QStringList Prepare(const TWizardRequest& request) = 0;
    // Runs the import and returns the status line's text telling what it did ("Completato"
    // when empty); throws on the first failure, and EImportStopped when Stop asked it to.
    virtual QString Copy(const TWizardRequest& request) = 0;
    // Asks a running Copy to stop once the batch it is sending is committed.
    virtual void Stop() {}
};

}  // namespace tessomar::app
