#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/code_page.h"
#include "dbf/dbf_table.h"
#include "importer/import_column.h"
#include "importer/record_copy.h"
#include "importer/summary.h"
#include "sql/dialect.h"
#include "sql/zconnection.h"

namespace tessomar::importer {

// The import cannot start: a name that cannot be used, a connection type no dialect
// serves. The message, in Italian, names what is wrong.
class EImportRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What to import, and where to: the same for the wizard and the command line.
struct TImportRequest {
    std::string SourceFile;                   // the dBase table
    std::optional<core::TCodePage> CodePage;  // of its text; none: the table's own
    std::string Table;                        // destination: name or schema.name
    bool Create = true;                       // create the table when it does not exist
    bool Empty = false;                       // delete its rows before copying
    int BatchSize = kDefaultBatchSize;
    std::vector<std::string> BinaryFields;  // memo fields sent as bytes
    std::vector<std::string> TextFields;    // memo fields sent as text
    bool BlankAsNull = false;               // blank text goes in as NULL, not ''
    // The records go in the key order of this tag of the production index, or of this
    // .ndx file beside the table; empty: in the order they are stored.
    std::string Order;
    // A dBase expression in UTF-8, e.g. CITY = "Roma" .AND. QTY > 100: only the records for
    // which it is true go. Empty: every record not marked deleted.
    std::string Filter;
};

// Told how the copy goes: at least every 100 ms the records sent, and the INSERT text of
// the last record of each committed batch. StopRequested is asked after each committed
// batch: true stops the copy there, raising EImportStopped with the records committed.
struct TImportProgress {
    std::function<void(int copied)> OnProgress;
    std::function<void(const std::vector<std::string>& lines)> OnStatement;
    // Told when the import must wait for another import into the same table.
    std::function<void(const std::string& message)> OnWait;
    std::function<bool()> StopRequested{};  // may be left out of an aggregate initializer
    // Told, before any record is sent, what the user should know of the destination: rows
    // an earlier import of perhaps the same file left there without their key.
    std::function<void(const std::string& warning)> OnWarning{};
};

// One import of one table: the source read-only, its fields as the destination's
// columns, the checks, the CREATE TABLE statement and the copy. A table the import opens
// itself it owns; a table handed in must outlive the import.
class TImport {
public:
    // Opens the request's source file read-only; raises the engine's error when it cannot,
    // EImportRefused when the filter does not compile.
    explicit TImport(TImportRequest request);
    // Imports from a table the caller keeps open read-only (the wizard's preview), whose
    // filter becomes the request's (see ApplySourceFilter).
    TImport(TImportRequest request, dbf::TDbfTable& source);
    ~TImport();

    const TImportRequest& Request() const { return request_; }
    const std::vector<TImportColumn>& Columns() const { return columns_; }
    dbf::TDbfTable& Source() const { return source_; }
    // The code page the source's text is read in.
    core::TCodePage CodePage() const;
    // The records the copy's walk visits, in the request's order, deleted ones and those
    // the filter leaves out included: the end of its progress. Counted once.
    int RecordCount() const;
    // The records the walk visited that a copy of `copied` records, all there were to
    // import, left out.
    TSkippedRecords Skipped(int copied) const;

    // Raises EImportRefused when the destination's name or a field's name cannot be used;
    // with the destination's dialect, also for a schema of temporary tables, which the
    // server drops with the session.
    void CheckNames(std::optional<sql::TDialect> dialect = std::nullopt) const;
    // Where the destination is on the server, resolved there (see sql::TResolvedTable).
    // Raises EImportRefused for a schema the database does not have, a table the server
    // would drop with the session (whatever its name says: a search path may lead there),
    // and a table to create that the server refuses to create.
    sql::TResolvedTable CheckDestination(sql::TSqlDriver& driver) const;
    // Decides the columns of a table the import creates from the data as well as from the
    // fields (see PlanColumnsFromData): walks the source once, the first time only. The
    // memo fields the request names go as it says either way.
    void PlanColumns();
    // Each column's name and its type in the dialect, as the import creates them.
    std::vector<std::pair<std::string, std::string>> ColumnTypes(sql::TDialect dialect) const;
    // The statement that creates the destination, in the dialect.
    std::vector<std::string> CreateTableLines(sql::TDialect dialect) const;
    // Copies the records through the connection (connecting when it is not). Returns the
    // records copied; raises EImportRefused before anything is sent, EImportError when the
    // copy stops.
    int Run(sql::TZConnection& connection, const TImportProgress& progress = {});

private:
    // The request's choices of memo columns and of the records' order.
    void ApplyRequest();
    [[noreturn]] void RefuseTemporary() const;

    TImportRequest request_;
    std::unique_ptr<dbf::TDbfTable> ownTable_;
    dbf::TDbfTable& source_;
    std::vector<TImportColumn> columns_;
    bool planned_ = false;
    mutable std::optional<int> walked_;
};

// Makes a dBase expression in UTF-8 the filter in force on an open table (an empty text:
// no filter), so that its walks, the copy's and a preview's, see only the records for
// which it is true. Raises EImportRefused, naming the expression with the parser's message
// and position, when it does not compile or is not logical; the table's filter is then
// left as it was.
void ApplySourceFilter(dbf::TDbfTable& table, const std::string& filter);

// The dialect of a connection type; raises EImportRefused for a type no dialect serves.
sql::TDialect ImportDialect(const std::string& protocol);

}  // namespace tessomar::importer
