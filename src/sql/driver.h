#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/secret_memory.h"
#include "sql/dialect.h"
#include "sql/sql_value.h"
#include "sql/table_reader.h"

namespace tessomar::sql {

// What a driver needs to reach its server. Port 0 means the client library's
// default; LoginTimeout bounds the wait for a connection and login. The password is
// wiped when the parameters go: a driver keeps what it needs of it.
struct TConnectionParams {
    std::string HostName;
    int Port = 0;
    std::string Database;
    std::string User;
    std::string Password;
    int LoginTimeout = 15;

    ~TConnectionParams() { core::WipeText(Password); }
};

// What a batch does before its rows, inside its own transaction: statements that commit or
// roll back with the rows (creating or emptying the table), and whether one of them
// creates the table.
struct TBulkStart {
    std::vector<std::string> Statements;
    bool NewTable = false;
};

// A destination table as the server resolves its name: the table the name finds, or the
// one a CREATE TABLE of that name would make. Every spelling of one table (with or without
// its schema, in any case the server ignores) gives the same Key.
struct TResolvedTable {
    std::string Key;  // the schema and the name as the server holds them, quoted
    bool Exists = false;
    // In a schema whose tables the server drops when the session ends.
    bool Temporary = false;
    // The schema the name gives, when the database has none of that name.
    std::string MissingSchema;
};

// A batch of rows travelling to one table inside one transaction. Rows go out
// as they are added (or in large groups); Commit sends the rest and commits.
// When AddRow or Commit fails, the whole batch is rolled back before the error
// is raised, and the writer is finished: the caller may replay the rows one at
// a time with TSqlDriver::InsertRow to find the failing one. A writer destroyed
// before Commit rolls its batch back. The driver must outlive its writer, and
// the connection runs nothing else while a writer is open.
class TBulkWriter {
public:
    virtual ~TBulkWriter() = default;

    // One row: a value per column, in the order of the columns.
    virtual void AddRow(std::span<const TSqlValue> values) = 0;
    virtual void Commit() = 0;
};

// An open connection to one server family. Every failure raises ESqlError with
// the server's or library's message, never the password.
class TSqlDriver {
public:
    virtual ~TSqlDriver() = default;

    virtual TDialect Dialect() const = 0;

    // Runs one statement in auto-commit mode (unless a transaction is open);
    // rows it returns are discarded.
    virtual void Execute(const std::string& statement) = 0;

    // The first column of the first row the statement returns, as text; nothing
    // when it returns no row or NULL.
    virtual std::optional<std::string> QueryValue(const std::string& statement) = 0;

    // Whether a table of this name (as QuoteIdentifier reads it) exists.
    virtual bool TableExists(std::string_view name) = 0;

    // Where the name (as QuoteIdentifier reads it) leads on the server. With `creating`, a
    // name that finds no table is resolved by the server itself, as a CREATE TABLE would
    // (in a transaction rolled back at once), so that a search path leading elsewhere is
    // seen; a failure of that CREATE raises its ESqlError.
    virtual TResolvedTable ResolveTable(std::string_view name, bool creating) = 0;

    // Starts a batch for these columns of the table (names as QuoteIdentifier
    // reads them), its transaction beginning with the start's statements.
    virtual std::unique_ptr<TBulkWriter> BeginBulk(std::string_view table,
                                                   const std::vector<std::string>& columns,
                                                   const TBulkStart& start) = 0;
    std::unique_ptr<TBulkWriter> BeginBulk(std::string_view table,
                                           const std::vector<std::string>& columns)
    {
        return BeginBulk(table, columns, {});
    }

    // One row in one auto-committed statement, with the server's own message
    // when it is refused.
    virtual void InsertRow(std::string_view table, const std::vector<std::string>& columns,
                           std::span<const TSqlValue> values) = 0;

    // The table's columns and rows, read back one row at a time. The connection runs nothing
    // else until the reader is gone.
    virtual std::unique_ptr<TTableReader> ReadTable(std::string_view table) = 0;

    void BeginTransaction() { Execute(std::string(BeginTransactionStatement(Dialect()))); }
    void Commit() { Execute("COMMIT"); }
    void Rollback() { Execute("ROLLBACK"); }
    // Rolls back the open transaction, if there is one. Raises nothing: a rollback fails
    // only when the connection is lost, and the server then discards the transaction.
    virtual void RollbackQuietly() noexcept = 0;

    // Whether the connection is gone: the server stopped, or the network between failed.
    virtual bool ConnectionLost() const = 0;
    // Opens a lost connection again with its parameters; false when the server cannot be
    // reached, or the driver cannot connect again.
    virtual bool Reconnect() = 0;

    // Imports into one table take turns, whatever process or machine they run on: true when
    // this connection now holds the import lock of the table whose TResolvedTable::Key this
    // is, false while another holds it. The lock goes with UnlockImport or with the
    // connection.
    virtual bool TryLockImport(std::string_view key) = 0;
    virtual void UnlockImport(std::string_view key) noexcept = 0;
};

// Raises ESqlError when a row does not have one value per column.
void CheckRowWidth(std::size_t values, std::size_t columns);

// Connects with the driver of the dialect; raises ESqlError when it cannot.
std::unique_ptr<TSqlDriver> OpenDriver(TDialect dialect, const TConnectionParams& params);

}  // namespace tessomar::sql
