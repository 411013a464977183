#include "sql/sqlite_driver.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>

#include "sql/sql_error.h"
#include "sql/sqlite_handles.h"
#include "sql/sqlite_table_reader.h"
#include "sql/transaction_batch.h"

namespace tessomar::sql {
namespace {

constexpr int kBusyTimeoutMs = 5000;

// Binds a row to the statement's parameters ?1 … ?n. The values must stay alive
// until the statement has been stepped and reset.
void BindRow(sqlite3_stmt* stmt, std::span<const TSqlValue> values)
{
    for (std::size_t i = 0; i < values.size(); ++i) {
        const int index = static_cast<int>(i + 1);
        const auto& value = values[i];
        const auto size = static_cast<sqlite3_uint64>(value.Data.size());
        switch (value.Kind) {
            case TSqlValue::TKind::vkNull:
                sqlite3_bind_null(stmt, index);
                break;
            case TSqlValue::TKind::vkText:
                sqlite3_bind_text64(stmt, index, value.Data.data(), size, SQLITE_STATIC,
                                    SQLITE_UTF8);
                break;
            case TSqlValue::TKind::vkBinary:
                sqlite3_bind_blob64(stmt, index, value.Data.data(), size, SQLITE_STATIC);
                break;
        }
    }
}

std::string InsertStatement(std::string_view table, const std::vector<std::string>& columns)
{
    std::string statement = InsertHead(TDialect::sdSQLite, table, columns) + "(";
    for (std::size_t i = 1; i <= columns.size(); ++i) {
        statement += (i > 1 ? ", ?" : "?") + std::to_string(i);
    }
    return statement + ")";
}

class TSQLiteDriver;

// One transaction and one prepared INSERT, stepped once per row.
class TSQLiteBatch : public TTransactionBatch {
public:
    TSQLiteBatch(TSQLiteDriver& driver, std::string_view table,
                 const std::vector<std::string>& columns, const TBulkStart& start);

private:
    void SendRow(std::span<const TSqlValue> values) override;
    void Finish() override { insert_.reset(); }

    TSQLiteDriver& driver_;
    TStmtPtr insert_;
};

class TSQLiteDriver : public TSqlDriver {
public:
    explicit TSQLiteDriver(TDbPtr db) : db_(std::move(db)) {}
    ~TSQLiteDriver() override
    {
        if (lockFile_ >= 0) close(lockFile_);
    }
    TSQLiteDriver(const TSQLiteDriver&) = delete;
    TSQLiteDriver& operator=(const TSQLiteDriver&) = delete;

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

    bool TableExists(std::string_view name) override { return ResolveTable(name, false).Exists; }

    // A name without a schema finds a table in temp first, then in main, then in the
    // attached databases in their order; CREATE TABLE puts a new one in main. Names are
    // compared without the case of ASCII letters, as SQLite does.
    TResolvedTable ResolveTable(std::string_view name, bool) override
    {
        const auto dot = name.rfind('.');
        const std::string table(dot == std::string_view::npos ? name : name.substr(dot + 1));
        TResolvedTable resolved;
        std::vector<std::string> schemas;
        if (dot == std::string_view::npos) {
            schemas = Schemas();
        } else {
            const std::string given(name.substr(0, dot));
            for (const std::string& schema : Schemas())
                if (sqlite3_stricmp(schema.c_str(), given.c_str()) == 0) schemas.push_back(schema);
            if (schemas.empty()) resolved.MissingSchema = given;
        }
        for (const std::string& schema : schemas) {
            if (const auto found = FindTable(schema, table)) {
                resolved.Key = LowerKey(schema, *found);
                resolved.Exists = true;
                resolved.Temporary = schema == kTemporarySchema;
                return resolved;
            }
        }
        const std::string target = schemas.size() == 1 ? schemas.front() : kMainSchema;
        resolved.Key = LowerKey(target, table);
        resolved.Temporary = target == kTemporarySchema;
        return resolved;
    }

    std::unique_ptr<TBulkWriter> BeginBulk(std::string_view table,
                                           const std::vector<std::string>& columns,
                                           const TBulkStart& start) override
    {
        return std::make_unique<TSQLiteBatch>(*this, table, columns, start);
    }

    void InsertRow(std::string_view table, const std::vector<std::string>& columns,
                   std::span<const TSqlValue> values) override
    {
        CheckRowWidth(values.size(), columns.size());
        TStmtPtr stmt = Prepare(InsertStatement(table, columns), nullptr);
        BindRow(stmt.get(), values);
        StepToEnd(stmt.get());
    }

    void RollbackQuietly() noexcept override
    {
        if (sqlite3_get_autocommit(db_.get()) == 0) {
            sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }

    std::unique_ptr<TTableReader> ReadTable(std::string_view table) override
    {
        return ReadSQLiteTable(db_.get(), table);
    }

    // The database file is a file, not a server, and never goes away.
    bool ConnectionLost() const override { return false; }
    bool Reconnect() override { return false; }

    // SQLite has no locks of its own that outlast a transaction. Each table has a byte of a
    // lock file beside the database, locked for this connection alone (not the process, so
    // imports in threads take turns too); the database file itself is left alone, because
    // closing any descriptor of it would drop the locks SQLite holds on it.
    bool TryLockImport(std::string_view key) override
    {
        if (!OpenLockFile()) return true;
        struct flock lock = ImportLock(key, F_WRLCK);
        if (fcntl(lockFile_, F_OFD_SETLK, &lock) == 0) return true;
        if (errno == EAGAIN || errno == EACCES) return false;
        throw ESqlError("SQLite: cannot lock \"" + LockFileName() +
                        "\": " + std::generic_category().message(errno));
    }

    void UnlockImport(std::string_view key) noexcept override
    {
        if (lockFile_ < 0) return;
        struct flock lock = ImportLock(key, F_UNLCK);
        fcntl(lockFile_, F_OFD_SETLK, &lock);
    }

private:
    friend class TSQLiteBatch;

    static constexpr char kMainSchema[] = "main";
    static constexpr char kTemporarySchema[] = "temp";

    // The database's schemas in the order names without one are looked up: temp, main, and
    // the attached ones.
    std::vector<std::string> Schemas()
    {
        std::vector<std::string> schemas = {kTemporarySchema};
        const TStmtPtr stmt =
            Prepare("SELECT name FROM pragma_database_list ORDER BY seq", nullptr);
        while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
            const std::string schema =
                reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0));
            if (schema != kTemporarySchema) schemas.push_back(schema);
        }
        return schemas;
    }

    // The table's name as the schema's catalogue holds it, if it has one.
    std::optional<std::string> FindTable(const std::string& schema, const std::string& table)
    {
        const TStmtPtr stmt =
            Prepare("SELECT name FROM " + QuoteExactName(TDialect::sdSQLite, schema) +
                        ".sqlite_master WHERE type = 'table' AND name = ?1 "
                        "COLLATE NOCASE",
                    nullptr);
        sqlite3_bind_text(stmt.get(), 1, table.data(), static_cast<int>(table.size()),
                          SQLITE_TRANSIENT);
        return StepToEnd(stmt.get());
    }

    // "schema"."table" in lower case: every spelling SQLite takes for one table.
    static std::string LowerKey(const std::string& schema, const std::string& table)
    {
        std::string key = QuoteExactName(TDialect::sdSQLite, schema) + "." +
                          QuoteExactName(TDialect::sdSQLite, table);
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return key;
    }

    // Beside the database file; none for a database in memory.
    std::string LockFileName() const
    {
        const char* database = sqlite3_db_filename(db_.get(), "main");
        return database && *database ? std::string(database) + ".tessomar-lock" : std::string();
    }

    bool OpenLockFile()
    {
        if (lockFile_ >= 0) return true;
        const std::string name = LockFileName();
        if (name.empty()) return false;
        lockFile_ = open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lockFile_ < 0) {
            throw ESqlError("SQLite: cannot open \"" + name +
                            "\": " + std::generic_category().message(errno));
        }
        return true;
    }

    // The byte of the table, the same in every program of ours: its key hashed (FNV-1a),
    // ignoring the case of ASCII letters as SQLite's names do.
    static struct flock ImportLock(std::string_view key, short type)
    {
        std::uint32_t hash = 2166136261u;
        for (const char c : key) {
            hash ^= static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)));
            hash *= 16777619u;
        }
        struct flock lock {};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        lock.l_start = static_cast<off_t>(hash & 0x7fffffff);
        lock.l_len = 1;
        return lock;
    }

    int lockFile_ = -1;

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

TSQLiteBatch::TSQLiteBatch(TSQLiteDriver& driver, std::string_view table,
                           const std::vector<std::string>& columns, const TBulkStart& start)
    : TTransactionBatch(driver, columns.size(), start),
      driver_(driver),
      insert_(driver_.Prepare(InsertStatement(table, columns), nullptr))
{
}

void TSQLiteBatch::SendRow(std::span<const TSqlValue> values)
{
    BindRow(insert_.get(), values);
    const bool done = sqlite3_step(insert_.get()) == SQLITE_DONE;
    const std::string message = done ? "" : CleanMessage(sqlite3_errmsg(driver_.db_.get()));
    sqlite3_reset(insert_.get());
    sqlite3_clear_bindings(insert_.get());
    if (!done) throw ESqlError(message);
}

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
            throw ESqlError("SQLite: cannot create the folder \"" + path.parent_path().string() +
                            "\": " + error.message());
        }
    }
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(params.Database.c_str(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    TDbPtr db(raw);
    if (rc != SQLITE_OK) {
        throw ESqlError("SQLite: cannot open \"" + params.Database +
                        "\": " + (db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(rc)));
    }
    sqlite3_extended_result_codes(db.get(), 1);
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    return std::make_unique<TSQLiteDriver>(std::move(db));
}

}  // namespace tessomar::sql
