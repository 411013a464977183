#pragma once

#include <QString>
#include <QStringList>

namespace tessomar::app {

// The import work behind the last two pages. The main window decides when each step
// runs; an implementation checks the names, prepares the statements and copies.
class TImportSteps {
public:
    virtual ~TImportSteps() = default;

    // Checks the destination table name and the source's field names. When one fails it
    // tells the user and returns false.
    virtual bool CheckNames(const QString& tableName) = 0;
    // Prepares the import into the named table and returns the summary lines.
    virtual QStringList Prepare(const QString& tableName) = 0;
    // Runs the import; throws on the first failure.
    virtual void Copy() = 0;
};

}  // namespace tessomar::app
