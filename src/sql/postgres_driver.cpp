#include "sql/postgres_driver.h"

#include <array>
#include <vector>

#include "core/text.h"
#include "sql/password_mask.h"
#include "sql/pg_binary_copy.h"
#include "sql/pg_result.h"
#include "sql/pg_table_reader.h"
#include "sql/sql_error.h"
#include "sql/transaction_batch.h"

namespace tessomar::sql {
namespace {

// COPY data is handed to libpq in pieces of about this size.
constexpr std::size_t kCopyChunk = 64 * 1024;
// The first key of the advisory locks imports take, the second being the table's name hashed:
// it keeps them apart from other programs' advisory locks.
constexpr int kImportLockClass = 0x7e55;
// Parameter formats of PQexecParams.
constexpr int kTextFormat = 0;
constexpr int kBinaryFormat = 1;

// Reads the results left after a statement; raises the first failure.
void DrainResults(PGconn* conn, const TPasswordMask& password)
{
    std::optional<ESqlError> failure;
    while (TResultPtr result{PQgetResult(conn)}) {
        try {
            Check(conn, std::move(result), password);
        } catch (const ESqlError& e) {
            if (!failure) {
                failure = e;
            }
        }
    }
    if (failure) {
        throw *failure;
    }
}

// The schema, name and persistence of the table a name finds, as the catalogue holds them.
constexpr char kFindTable[] =
    "SELECT n.nspname, c.relname, c.relpersistence FROM pg_class c JOIN pg_namespace n ON "
    "n.oid = c.relnamespace WHERE c.oid = to_regclass($1)";
// relpersistence of a temporary table.
constexpr char kTemporary[] = "t";

// The escapes of COPY's text format, by byte; null for a byte that goes as it is.
constexpr auto kCopyEscapes = [] {
    std::array<const char*, 256> escapes{};
    escapes['\\'] = "\\\\";
    escapes['\t'] = "\\t";
    escapes['\n'] = "\\n";
    escapes['\r'] = "\\r";
    return escapes;
}();

// A value in COPY's text format: \N for NULL, the escapes of the format for the
// characters that separate fields and rows, bytea as \\x and hex digits.
void AppendCopyValue(std::string& out, const TSqlValue& value)
{
    switch (value.Kind) {
        case TSqlValue::TKind::vkNull:
            out += "\\N";
            return;
        case TSqlValue::TKind::vkBinary:
            out += "\\\\x";
            core::AppendHex(value.Data, out);
            return;
        case TSqlValue::TKind::vkText: {
            // Runs of plain characters are appended whole: this runs for every value.
            const char* run = value.Data.data();
            const char* const end = run + value.Data.size();
            for (const char* p = run; p < end; ++p) {
                if (const char* escape = kCopyEscapes[static_cast<unsigned char>(*p)]) {
                    out.append(run, p);
                    out += escape;
                    run = p + 1;
                }
            }
            out.append(run, end);
            return;
        }
    }
}

// The type OIDs of the table's columns, in the order given; none when a column's type has
// no binary form here (a domain, an enum, a type of an extension...).
std::vector<std::uint32_t> BinaryColumnTypes(PGconn* conn, const TPasswordMask& password,
                                             std::string_view table,
                                             const std::vector<std::string>& columns)
{
    const std::string quoted = QuoteIdentifier(TDialect::sdPostgreSQL, table);
    const char* values[] = {quoted.c_str()};
    const TResultPtr result =
        Check(conn,
              TResultPtr(PQexecParams(conn,
                                      "SELECT attname, atttypid FROM pg_attribute WHERE attrelid = "
                                      "to_regclass($1) AND attnum > 0 AND NOT attisdropped",
                                      1, nullptr, values, nullptr, nullptr, kTextFormat)),
              password);
    std::vector<std::uint32_t> types;
    for (const std::string& column : columns) {
        // The COPY names the column as QuoteColumnName quotes it (upper-case field names
        // folded), so that is the name it must match.
        const std::string named = QuoteColumnName(TDialect::sdPostgreSQL, column);
        std::uint32_t type = 0;
        for (int row = 0; row < PQntuples(result.get()); ++row) {
            if (named == QuoteExactName(TDialect::sdPostgreSQL, PQgetvalue(result.get(), row, 0))) {
                type = static_cast<std::uint32_t>(std::stoul(PQgetvalue(result.get(), row, 1)));
            }
        }
        if (!HasBinaryCopyForm(type)) return {};
        types.push_back(type);
    }
    return types;
}

// One transaction of one COPY ... FROM STDIN: it commits as a whole or not at all. Rows go
// in the binary format when every column's type has one here, else as text. A table
// created in the same transaction is loaded frozen, so its rows need no second write to
// mark them visible.
class TPostgresCopy : public TTransactionBatch {
public:
    // `textOnly` is the connection's: once a value had no binary form, its batches go as
    // text, which the server reads more leniently (spaces around a number, other forms).
    TPostgresCopy(TSqlDriver& driver, PGconn* conn, const TPasswordMask& password,
                  std::string_view table, const std::vector<std::string>& columns,
                  const TBulkStart& start, bool& textOnly)
        : TTransactionBatch(driver, columns.size(), start),
          conn_(conn),
          password_(password),
          textOnly_(textOnly),
          types_(textOnly ? std::vector<std::uint32_t>()
                          : BinaryColumnTypes(conn, password, table, columns))
    {
        std::string options;
        if (!types_.empty()) options = "FORMAT binary";
        if (start.NewTable) options += options.empty() ? "FREEZE" : ", FREEZE";
        const std::string copy = "COPY " + QuoteIdentifier(TDialect::sdPostgreSQL, table) + " " +
                                 QuoteColumnList(TDialect::sdPostgreSQL, columns) + " FROM STDIN" +
                                 (options.empty() ? "" : " WITH (" + options + ")");
        Check(conn_, TResultPtr(PQexec(conn_, copy.c_str())), password_, PGRES_COPY_IN);
        copying_ = true;
        if (!types_.empty()) AppendBinaryCopyHeader(buffer_);
    }

    ~TPostgresCopy() override { Finish(); }

private:
    void SendRow(std::span<const TSqlValue> values) override
    {
        if (types_.empty()) {
            AppendTextRow(values);
        } else if (!AppendBinaryCopyRow(buffer_, values, types_)) {
            // The replay sends the batch again as text, for the server to judge.
            textOnly_ = true;
            throw ESqlError(
                "PostgreSQL: a value is not in a form of its column's type read "
                "here, or is text holding the character NUL");
        }
        if (buffer_.size() >= kCopyChunk) SendBuffer();
    }

    void AppendTextRow(std::span<const TSqlValue> values)
    {
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i > 0) buffer_ += '\t';
            AppendCopyValue(buffer_, values[i]);
        }
        buffer_ += '\n';
    }

    void SendPending() override
    {
        if (!types_.empty()) AppendBinaryCopyTrailer(buffer_);
        SendBuffer();
        copying_ = false;
        if (PQputCopyEnd(conn_, nullptr) != 1) {
            throw ESqlError(CleanMessage(PQerrorMessage(conn_), password_));
        }
        DrainResults(conn_, password_);
    }

    void Finish() override
    {
        if (!copying_) return;
        copying_ = false;
        // The server discards the whole COPY; its "canceled" error is expected.
        PQputCopyEnd(conn_, "batch abandoned");
        while (TResultPtr{PQgetResult(conn_)}) {
        }
    }

    void SendBuffer()
    {
        if (!buffer_.empty() &&
            PQputCopyData(conn_, buffer_.data(), static_cast<int>(buffer_.size())) != 1) {
            throw ESqlError(CleanMessage(PQerrorMessage(conn_), password_));
        }
        buffer_.clear();
    }

    PGconn* conn_;
    const TPasswordMask& password_;
    bool& textOnly_;
    // The columns' types when rows go in binary; empty when they go as text.
    std::vector<std::uint32_t> types_;
    std::string buffer_;
    bool copying_ = false;
};

class TPostgresDriver : public TSqlDriver {
public:
    TPostgresDriver(TConnPtr conn, const TConnectionParams& params)
        : conn_(std::move(conn)), password_(params)
    {
        // Notices ("table does not exist, skipping") are not failures and must
        // not reach the terminal.
        PQsetNoticeProcessor(
            conn_.get(), [](void*, const char*) {}, nullptr);
    }

    TDialect Dialect() const override { return TDialect::sdPostgreSQL; }

    // The extended protocol accepts exactly one statement per call.
    void Execute(const std::string& statement) override { QueryValue(statement); }

    std::optional<std::string> QueryValue(const std::string& statement) override
    {
        return FirstValue(Run(statement, {}));
    }

    bool TableExists(std::string_view name) override
    {
        const TSqlValue quoted = TSqlValue::Text(QuoteIdentifier(TDialect::sdPostgreSQL, name));
        return FirstValue(Run("SELECT to_regclass($1::text)::text", {&quoted, 1})).has_value();
    }

    TResolvedTable ResolveTable(std::string_view name, bool creating) override
    {
        const std::string quoted = QuoteIdentifier(TDialect::sdPostgreSQL, name);
        if (auto found = FindTable(quoted)) return *found;
        TResolvedTable table;
        const auto dot = name.rfind('.');
        if (dot != std::string_view::npos) {
            // The part before the table's name (npos + 1 is the start).
            const std::string_view qualifier = name.substr(0, dot);
            const std::string_view schema = qualifier.substr(qualifier.rfind('.') + 1);
            const TSqlValue quotedSchema =
                TSqlValue::Text(QuoteIdentifier(TDialect::sdPostgreSQL, schema));
            if (!FirstValue(Run("SELECT to_regnamespace($1)::text", {&quotedSchema, 1})))
                table.MissingSchema = schema;
            table.Key = quoted;
            return table;
        }
        if (creating) {
            // Only the server knows where its search path puts a new table (a path that
            // starts with pg_temp makes it temporary): it is made and looked at, then undone.
            BeginTransaction();
            try {
                Execute("CREATE TABLE " + quoted + " ()");
                table = FindTable(quoted).value_or(table);
            } catch (const ESqlError&) {
                RollbackQuietly();
                // Another import may have made it meanwhile.
                if (auto found = FindTable(quoted)) return *found;
                throw;
            }
            Rollback();
            table.Exists = false;
            return table;
        }
        const auto schema = FirstValue(Run("SELECT current_schema()", {}));
        table.Key =
            schema ? QuoteExactName(TDialect::sdPostgreSQL, *schema) + "." + quoted : quoted;
        return table;
    }

    std::unique_ptr<TBulkWriter> BeginBulk(std::string_view table,
                                           const std::vector<std::string>& columns,
                                           const TBulkStart& start) override
    {
        return std::make_unique<TPostgresCopy>(*this, conn_.get(), password_, table, columns, start,
                                               textOnly_);
    }

    void InsertRow(std::string_view table, const std::vector<std::string>& columns,
                   std::span<const TSqlValue> values) override
    {
        CheckRowWidth(values.size(), columns.size());
        std::string statement = InsertHead(TDialect::sdPostgreSQL, table, columns) + "(";
        for (std::size_t i = 1; i <= values.size(); ++i) {
            statement += (i > 1 ? ", $" : "$") + std::to_string(i);
        }
        Run(statement + ")", values);
    }

    std::unique_ptr<TTableReader> ReadTable(std::string_view table) override
    {
        return ReadPostgreSQLTable(conn_.get(), password_, table);
    }

    void RollbackQuietly() noexcept override
    {
        if (PQtransactionStatus(conn_.get()) != PQTRANS_IDLE) {
            TResultPtr(PQexec(conn_.get(), "ROLLBACK"));
        }
    }

    bool ConnectionLost() const override { return PQstatus(conn_.get()) == CONNECTION_BAD; }

    bool Reconnect() override
    {
        PQreset(conn_.get());
        return PQstatus(conn_.get()) == CONNECTION_OK;
    }

    bool TryLockImport(std::string_view key) override
    {
        const TSqlValue name = TSqlValue::Text(std::string(key));
        return FirstValue(Run("SELECT pg_try_advisory_lock(" + std::to_string(kImportLockClass) +
                                  ", hashtext($1))",
                              {&name, 1})) == "t";
    }

    void UnlockImport(std::string_view key) noexcept override
    {
        try {
            const TSqlValue name = TSqlValue::Text(std::string(key));
            Run("SELECT pg_advisory_unlock(" + std::to_string(kImportLockClass) + ", hashtext($1))",
                {&name, 1});
        } catch (const std::exception&) {
            // A lock that cannot be released went with its connection.
        }
    }

private:
    // The table the quoted name finds, if any.
    std::optional<TResolvedTable> FindTable(const std::string& quoted)
    {
        const TSqlValue name = TSqlValue::Text(quoted);
        const TResultPtr result = Run(kFindTable, {&name, 1});
        if (PQntuples(result.get()) == 0) return std::nullopt;
        return TResolvedTable{
            QuoteExactName(TDialect::sdPostgreSQL, PQgetvalue(result.get(), 0, 0)) + "." +
                QuoteExactName(TDialect::sdPostgreSQL, PQgetvalue(result.get(), 0, 1)),
            true,
            std::string_view(PQgetvalue(result.get(), 0, 2)) == kTemporary,
            {}};
    }

    // One statement with untyped parameters: the server reads each as it
    // would read a quoted literal in its place; bytes go in binary format.
    TResultPtr Run(const std::string& statement, std::span<const TSqlValue> params)
    {
        std::vector<const char*> data;
        std::vector<int> lengths;
        std::vector<int> formats;
        for (const auto& param : params) {
            if (param.Kind == TSqlValue::TKind::vkText &&
                param.Data.find('\0') != std::string::npos) {
                // Text parameters end at the first NUL; cutting the value there
                // would lose data silently.
                throw ESqlError("PostgreSQL text cannot hold the character NUL");
            }
            data.push_back(param.IsNull() ? nullptr : param.Data.c_str());
            lengths.push_back(static_cast<int>(param.Data.size()));
            formats.push_back(param.Kind == TSqlValue::TKind::vkBinary ? kBinaryFormat
                                                                       : kTextFormat);
        }
        return Check(conn_.get(),
                     TResultPtr(PQexecParams(conn_.get(), statement.c_str(),
                                             static_cast<int>(params.size()), nullptr, data.data(),
                                             lengths.data(), formats.data(), kTextFormat)),
                     password_);
    }

    TConnPtr conn_;
    TPasswordMask password_;
    bool textOnly_ = false;
};

}  // namespace

std::unique_ptr<TSqlDriver> ConnectPostgreSQL(const TConnectionParams& params)
{
    const std::string port = std::to_string(params.Port);
    const std::string timeout = std::to_string(params.LoginTimeout);
    // Values travel as separate keywords (and dbname is not expanded), so no
    // value can add connection options of its own.
    std::vector<const char*> keywords;
    std::vector<const char*> values;
    // An empty value leaves the keyword to the library's default.
    const auto add = [&](const char* keyword, const char* value) {
        if (*value != '\0') {
            keywords.push_back(keyword);
            values.push_back(value);
        }
    };
    add("host", params.HostName.c_str());
    if (params.Port != 0) {
        add("port", port.c_str());
    }
    add("dbname", params.Database.c_str());
    add("user", params.User.c_str());
    add("password", params.Password.c_str());
    add("connect_timeout", timeout.c_str());
    // A server that stops answering is noticed within about a minute and a half, even while
    // the import waits for a long statement: probes after 30 s of silence, then every 10 s,
    // given up after 6; data unacknowledged for 90 s ends the connection too.
    add("keepalives", "1");
    add("keepalives_idle", "30");
    add("keepalives_interval", "10");
    add("keepalives_count", "6");
    add("tcp_user_timeout", "90000");
    add("client_encoding", "UTF8");
    add("application_name", "tessomar");
    keywords.push_back(nullptr);
    values.push_back(nullptr);

    TConnPtr conn(PQconnectdbParams(keywords.data(), values.data(), 0));
    if (!conn) {
        throw ESqlError("PostgreSQL client library: out of memory");
    }
    if (PQstatus(conn.get()) != CONNECTION_OK) {
        throw ESqlError(CleanMessage(PQerrorMessage(conn.get()), TPasswordMask(params)));
    }
    return std::make_unique<TPostgresDriver>(std::move(conn), params);
}

}  // namespace tessomar::sql
