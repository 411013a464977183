#include "sql/mssql_driver.h"

#include <sybdb.h>

#include <mutex>
#include <span>

#include "core/text.h"
#include "sql/password_mask.h"
#include "sql/sql_error.h"
#include "sql/transaction_batch.h"

namespace tessomar::sql {
namespace {

// Some errors end the transaction on the server already.
constexpr char kRollbackIfOpen[] = "IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION";
// Messages below this severity are informational ("Changed database context").
constexpr int kErrorSeverity = 11;

// db-lib reports through process-wide handlers; each call into it names the
// sink that collects what the handlers receive on this thread.
struct TMessageSink {
    std::string ServerMessages;
    std::string LibraryMessages;
};
thread_local TMessageSink* tl_sink = nullptr;

void AppendLine(std::string& text, const std::string& line)
{
    if (!text.empty()) {
        text += '\n';
    }
    text += line;
}

int OnLibraryError(DBPROCESS*, int, int, int oserr, char* dberrstr, char* oserrstr)
{
    if (tl_sink && dberrstr) {
        std::string line = dberrstr;
        if (oserr != DBNOERR && oserrstr && *oserrstr) {
            line += std::string(" (") + oserrstr + ")";
        }
        AppendLine(tl_sink->LibraryMessages, line);
    }
    return INT_CANCEL;
}

int OnServerMessage(DBPROCESS*, DBINT, int, int severity, char* msgtext, char*, char*, int)
{
    if (tl_sink && severity >= kErrorSeverity && msgtext) {
        AppendLine(tl_sink->ServerMessages, msgtext);
    }
    return 0;
}

void InitLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (dbinit() == FAIL) {
            throw ESqlError("FreeTDS: the db-lib library could not be initialised");
        }
        dberrhandle(OnLibraryError);
        dbmsghandle(OnServerMessage);
    });
}

// Collects the handlers' messages for the duration of one call into db-lib.
class TSinkScope {
public:
    TSinkScope() : previous_(tl_sink) { tl_sink = &sink_; }
    ~TSinkScope() { tl_sink = previous_; }
    TSinkScope(const TSinkScope&) = delete;
    TSinkScope& operator=(const TSinkScope&) = delete;

    // The server's own messages when there are any, else the library's.
    [[noreturn]] void Throw(std::string_view fallback, const TPasswordMask& password) const
    {
        std::string message = !sink_.ServerMessages.empty()    ? sink_.ServerMessages
                              : !sink_.LibraryMessages.empty() ? sink_.LibraryMessages
                                                               : std::string(fallback);
        throw ESqlError(CleanMessage(std::move(message), password));
    }
    bool HasServerError() const { return !sink_.ServerMessages.empty(); }

private:
    TMessageSink sink_;
    TMessageSink* previous_;
};

struct TProcessCloser {
    void operator()(DBPROCESS* proc) const { dbclose(proc); }
};
struct TLoginFreer {
    void operator()(LOGINREC* login) const { dbloginfree(login); }
};

// SQL Server takes at most this many rows in one INSERT ... VALUES.
constexpr std::size_t kMaxRowsPerInsert = 1000;
// A multi-row INSERT is sent once its text reaches this size.
constexpr std::size_t kMaxInsertBytes = 1024 * 1024;

// A value as a T-SQL literal: NULL, N'text' with quotes doubled, 0xHEX bytes.
// A NUL character cannot travel inside the batch text, so it becomes NCHAR(0),
// joined to an nvarchar(max) so that long values are not cut at 4000 characters.
void AppendLiteral(std::string& out, const TSqlValue& value)
{
    switch (value.Kind) {
        case TSqlValue::TKind::vkNull:
            out += "NULL";
            return;
        case TSqlValue::TKind::vkBinary:
            out += "0x";
            core::AppendHex(value.Data, out);
            return;
        case TSqlValue::TKind::vkText:
            break;
    }
    const bool has_nul = value.Data.find('\0') != std::string::npos;
    out += has_nul ? "CAST(N'" : "N'";
    bool first_part = true;
    for (const char c : value.Data) {
        if (c == '\0') {
            out += first_part ? "' AS nvarchar(max))" : "'";
            out += "+NCHAR(0)+N'";
            first_part = false;
            continue;
        }
        out += c;
        if (c == '\'') {
            out += c;
        }
    }
    out += first_part && has_nul ? "' AS nvarchar(max))" : "'";
}

// The application lock an import into the table of that key holds, as a literal.
std::string ImportLockName(std::string_view key)
{
    std::string literal;
    AppendLiteral(literal, TSqlValue::Text("tessomar import " + std::string(key)));
    return literal;
}

class TMSSQLDriver;

// One transaction of multi-row INSERT statements.
class TMSSQLBatch : public TTransactionBatch {
public:
    TMSSQLBatch(TMSSQLDriver& driver, std::string_view table,
                const std::vector<std::string>& columns, const TBulkStart& start);

private:
    void SendRow(std::span<const TSqlValue> values) override;
    void SendPending() override;

    TMSSQLDriver& driver_;
    std::string head_;
    std::string statement_;
    std::size_t rows_ = 0;
};

class TMSSQLDriver : public TSqlDriver {
public:
    TMSSQLDriver(DBPROCESS* proc, const TConnectionParams& params) : proc_(proc), password_(params)
    {
    }

    TDialect Dialect() const override { return TDialect::sdMSSQL; }

    void Execute(const std::string& statement) override { Run(statement); }

    std::optional<std::string> QueryValue(const std::string& statement) override
    {
        return Run(statement);
    }

    bool TableExists(std::string_view name) override
    {
        std::string literal;
        AppendLiteral(literal, TSqlValue::Text(QuoteIdentifier(TDialect::sdMSSQL, name)));
        return Run("SELECT OBJECT_ID(" + literal + ", N'U')").has_value();
    }

    // The schema and name of the table the name finds, else those a CREATE TABLE would
    // give it (the user's default schema for a name without one), in lower case as the
    // usual collations compare names. Names never make temporary tables here: those start
    // with #, which no valid name does.
    TResolvedTable ResolveTable(std::string_view name, bool) override
    {
        const std::string quoted = QuoteIdentifier(TDialect::sdMSSQL, name);
        std::string literal;
        AppendLiteral(literal, TSqlValue::Text(quoted));
        const std::string id = "OBJECT_ID(" + literal + ", N'U')";
        const bool qualified = name.find('.') != std::string_view::npos;
        const auto key =
            Run("SELECT LOWER(COALESCE(QUOTENAME(OBJECT_SCHEMA_NAME(" + id + ")) + N'.' + " +
                "QUOTENAME(OBJECT_NAME(" + id + ")), " +
                (qualified ? literal : "QUOTENAME(SCHEMA_NAME()) + N'.' + " + literal) + "))");
        return {key.value_or(quoted), TableExists(name), false, {}};
    }

    std::unique_ptr<TBulkWriter> BeginBulk(std::string_view table,
                                           const std::vector<std::string>& columns,
                                           const TBulkStart& start) override
    {
        return std::make_unique<TMSSQLBatch>(*this, table, columns, start);
    }

    void InsertRow(std::string_view table, const std::vector<std::string>& columns,
                   std::span<const TSqlValue> values) override
    {
        CheckRowWidth(values.size(), columns.size());
        std::string statement = InsertHead(TDialect::sdMSSQL, table, columns);
        AppendRow(statement, values);
        Run(statement);
    }

    // Tables are read back from PostgreSQL and SQLite only.
    std::unique_ptr<TTableReader> ReadTable(std::string_view) override
    {
        throw ESqlError("SQL Server: reading a table back is not supported");
    }

    void RollbackQuietly() noexcept override
    {
        try {
            Run(kRollbackIfOpen);
        } catch (const ESqlError&) {
            // A rollback fails only when the connection is lost, and the server then
            // discards the transaction itself.
        }
    }

    bool ConnectionLost() const override { return dbdead(proc_.get()); }
    // A new login would need the password, which the driver does not keep.
    bool Reconnect() override { return false; }

    bool TryLockImport(std::string_view key) override
    {
        const auto granted =
            Run("DECLARE @granted int; EXEC @granted = sp_getapplock @Resource = " +
                ImportLockName(key) +
                ", @LockMode = 'Exclusive', @LockOwner = 'Session', "
                "@LockTimeout = 0; SELECT @granted");
        return granted && std::stoi(*granted) >= 0;
    }

    void UnlockImport(std::string_view key) noexcept override
    {
        try {
            Run("EXEC sp_releaseapplock @Resource = " + ImportLockName(key) +
                ", @LockOwner = 'Session'");
        } catch (const std::exception&) {
            // A lock that cannot be released went with its connection.
        }
    }

    // "(v1, v2, …)" of the row's literals.
    static void AppendRow(std::string& out, std::span<const TSqlValue> values)
    {
        out += '(';
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i > 0) {
                out += ", ";
            }
            AppendLiteral(out, values[i]);
        }
        out += ')';
    }

private:
    friend class TMSSQLBatch;

    // Sends one batch and reads all its results; returns the first row's first
    // column as text.
    std::optional<std::string> Run(const std::string& batch)
    {
        if (batch.find('\0') != std::string::npos) {
            throw ESqlError("SQL Server: a statement cannot contain a NUL character");
        }
        TSinkScope scope;
        dbfreebuf(proc_.get());
        bool ok = dbcmd(proc_.get(), batch.c_str()) == SUCCEED && dbsqlexec(proc_.get()) == SUCCEED;
        RETCODE rc = ok ? SUCCEED : FAIL;
        bool first_row = true;
        std::optional<std::string> first;
        while (ok && (rc = dbresults(proc_.get())) == SUCCEED) {
            STATUS row;
            while ((row = dbnextrow(proc_.get())) != NO_MORE_ROWS && row != FAIL) {
                if (first_row && dbnumcols(proc_.get()) > 0) {
                    first = ColumnText(1);
                }
                first_row = false;
            }
            ok = row != FAIL;
        }
        if (!ok || rc == FAIL || scope.HasServerError()) {
            dbcancel(proc_.get());
            scope.Throw("SQL Server: the statement failed", password_);
        }
        return first;
    }

    // A column of the current row as text; nothing for NULL.
    std::optional<std::string> ColumnText(int column)
    {
        BYTE* data = dbdata(proc_.get(), column);
        const DBINT length = dbdatlen(proc_.get(), column);
        if (!data && length == 0) {
            return std::nullopt;
        }
        const int type = dbcoltype(proc_.get(), column);
        if (type == SYBCHAR || type == SYBVARCHAR || type == SYBTEXT) {
            return std::string(reinterpret_cast<const char*>(data),
                               static_cast<std::size_t>(length));
        }
        // Numbers and dates print in far fewer characters than this.
        constexpr DBINT kTextSize = 64;
        char text[kTextSize + 1] = {};
        const DBINT size = dbconvert(proc_.get(), type, data, length, SYBCHAR,
                                     reinterpret_cast<BYTE*>(text), kTextSize);
        return std::string(text, size > 0 ? static_cast<std::size_t>(size) : 0);
    }

    std::unique_ptr<DBPROCESS, TProcessCloser> proc_;
    TPasswordMask password_;
};

TMSSQLBatch::TMSSQLBatch(TMSSQLDriver& driver, std::string_view table,
                         const std::vector<std::string>& columns, const TBulkStart& start)
    : TTransactionBatch(driver, columns.size(), start),
      driver_(driver),
      head_(InsertHead(TDialect::sdMSSQL, table, columns))
{
}

void TMSSQLBatch::SendRow(std::span<const TSqlValue> values)
{
    statement_ += rows_ == 0 ? head_ : ", ";
    TMSSQLDriver::AppendRow(statement_, values);
    if (++rows_ == kMaxRowsPerInsert || statement_.size() >= kMaxInsertBytes) SendPending();
}

void TMSSQLBatch::SendPending()
{
    if (rows_ == 0) return;
    driver_.Run(statement_);
    statement_.clear();
    rows_ = 0;
}

// "host", "host\instance" or, with a port, "host:port" as FreeTDS reads it.
std::string ServerName(const TConnectionParams& params)
{
    std::string host = params.HostName.empty() ? "localhost" : params.HostName;
    if (params.Port != 0) {
        host = host.substr(0, host.find('\\')) + ":" + std::to_string(params.Port);
    }
    return host;
}

}  // namespace

std::unique_ptr<TSqlDriver> ConnectMSSQL(const TConnectionParams& params)
{
    InitLibrary();
    const TPasswordMask password(params);
    TSinkScope scope;
    std::unique_ptr<LOGINREC, TLoginFreer> login(dblogin());
    if (!login) {
        scope.Throw("FreeTDS: cannot allocate a login record", password);
    }
    DBSETLUSER(login.get(), params.User.c_str());
    DBSETLPWD(login.get(), params.Password.c_str());
    DBSETLAPP(login.get(), "tessomar");
    DBSETLCHARSET(login.get(), "UTF-8");
    if (!params.Database.empty()) {
        DBSETLDBNAME(login.get(), params.Database.c_str());
    }
    dbsetlversion(login.get(), DBVERSION_74);
    dbsetlogintime(params.LoginTimeout);
    DBPROCESS* proc = dbopen(login.get(), ServerName(params).c_str());
    if (!proc) {
        scope.Throw("SQL Server: cannot connect to \"" + params.HostName + "\"", password);
    }
    return std::make_unique<TMSSQLDriver>(proc, params);
}

}  // namespace tessomar::sql
