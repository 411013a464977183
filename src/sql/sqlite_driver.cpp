#include "sql/sqlite_driver.h"

#include <sqlite3.h>

#include <filesystem>
#include <system_error>

#include "sql/sql_error.h"

namespace tessomar::sql {
namespace {

constexpr int kBusyTimeoutMs = 5000;

struct TDbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct TStmtFinalizer {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using TDbPtr = std::unique_ptr<sqlite3, TDbCloser>;
using TStmtPtr = std::unique_ptr<sqlite3_stmt, TStmtFinalizer>;

class TSQLiteDriver : public TSqlDriver {
public:
    explicit TSQLiteDriver(TDbPtr db) : db_(std::move(db)) {}

    TDialect Dialect() const override { return TDialect::sdSQLite; }

    void Execute(const std::string& statement) override { QueryValue(statement); }

    std::optional<std::string> QueryValue(const std::string& statement) override
    {
        const char* tail = nullptr;
        TStmtPtr stmt = Prepare(statement, &tail);
        // Only comments and blanks may follow the one statement.
        if (TStmtPtr(Prepare(tail, nullptr))) {
            throw ESqlError("SQLite: more than one statement in the text");
        }
        return stmt ? StepToEnd(stmt.get()) : std::nullopt;
    }

    bool TableExists(std::string_view name) override
    {
        // A dotted name is schema.table: its catalogue is schema.sqlite_master.
        const auto dot = name.rfind('.');
        const std::string catalogue =
            dot == std::string_view::npos
                ? std::string("sqlite_master")
                : QuoteIdentifier(TDialect::sdSQLite, name.substr(0, dot)) + ".sqlite_master";
        const std::string table(dot == std::string_view::npos ? name : name.substr(dot + 1));
        TStmtPtr stmt = Prepare("SELECT 1 FROM " + catalogue +
                                    " WHERE type = 'table' AND name = ?1 COLLATE NOCASE",
                                nullptr);
        sqlite3_bind_text(stmt.get(), 1, table.data(), static_cast<int>(table.size()),
                          SQLITE_TRANSIENT);
        return StepToEnd(stmt.get()).has_value();
    }

private:
    TStmtPtr Prepare(std::string_view text, const char** tail)
    {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_.get(), text.data(), static_cast<int>(text.size()), &stmt,
                               tail) != SQLITE_OK) {
            Fail();
        }
        return TStmtPtr(stmt);
    }

    // Runs the statement to its end; the first row's first column as text.
    std::optional<std::string> StepToEnd(sqlite3_stmt* stmt)
    {
        std::optional<std::string> first;
        int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW && sqlite3_column_count(stmt) > 0 &&
            sqlite3_column_type(stmt, 0) != SQLITE_NULL) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            first.emplace(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0)));
        }
        while (rc == SQLITE_ROW) {
            rc = sqlite3_step(stmt);
        }
        if (rc != SQLITE_DONE) {
            Fail();
        }
        return first;
    }

    [[noreturn]] void Fail() { throw ESqlError(CleanMessage(sqlite3_errmsg(db_.get()))); }

    TDbPtr db_;
};

}  // namespace

std::unique_ptr<TSqlDriver> ConnectSQLite(const TConnectionParams& params)
{
    if (params.Database.empty()) {
        throw ESqlError("SQLite: no database file given");
    }
    const std::filesystem::path path(params.Database);
    std::error_code error;
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), error);
        if (error) {
            throw ESqlError("SQLite: cannot create the folder \"" +
                            path.parent_path().string() + "\": " + error.message());
        }
    }
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(params.Database.c_str(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    TDbPtr db(raw);
    if (rc != SQLITE_OK) {
        throw ESqlError("SQLite: cannot open \"" + params.Database + "\": " +
                        (db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(rc)));
    }
    sqlite3_extended_result_codes(db.get(), 1);
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    return std::make_unique<TSQLiteDriver>(std::move(db));
}

}  // namespace tessomar::sql
