#include "sql/postgres_driver.h"

#include <libpq-fe.h>

#include <vector>

#include "sql/sql_error.h"

namespace tessomar::sql {
namespace {

struct TConnCloser {
    void operator()(PGconn* conn) const { PQfinish(conn); }
};
struct TResultClearer {
    void operator()(PGresult* result) const { PQclear(result); }
};
using TConnPtr = std::unique_ptr<PGconn, TConnCloser>;
using TResultPtr = std::unique_ptr<PGresult, TResultClearer>;

class TPostgresDriver : public TSqlDriver {
public:
    TPostgresDriver(TConnPtr conn, std::string password)
        : conn_(std::move(conn)), password_(std::move(password))
    {
        // Notices ("table does not exist, skipping") are not failures and must
        // not reach the terminal.
        PQsetNoticeProcessor(conn_.get(), [](void*, const char*) {}, nullptr);
    }

    TDialect Dialect() const override { return TDialect::sdPostgreSQL; }

    // The extended protocol accepts exactly one statement per call.
    void Execute(const std::string& statement) override { QueryValue(statement); }

    std::optional<std::string> QueryValue(const std::string& statement) override
    {
        return FirstValue(Check(TResultPtr(PQexecParams(conn_.get(), statement.c_str(), 0,
                                                        nullptr, nullptr, nullptr, nullptr, 0))));
    }

    bool TableExists(std::string_view name) override
    {
        const std::string quoted = QuoteIdentifier(TDialect::sdPostgreSQL, name);
        const char* values[] = {quoted.c_str()};
        return FirstValue(Check(TResultPtr(PQexecParams(conn_.get(),
                                                        "SELECT to_regclass($1::text)::text", 1,
                                                        nullptr, values, nullptr, nullptr, 0))))
            .has_value();
    }

private:
    static std::optional<std::string> FirstValue(const TResultPtr& result)
    {
        if (PQntuples(result.get()) == 0 || PQnfields(result.get()) == 0 ||
            PQgetisnull(result.get(), 0, 0)) {
            return std::nullopt;
        }
        return std::string(PQgetvalue(result.get(), 0, 0),
                           static_cast<std::size_t>(PQgetlength(result.get(), 0, 0)));
    }

    // The result when the statement succeeded; otherwise raises its message.
    TResultPtr Check(TResultPtr result)
    {
        const auto status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
            return result;
        }
        const char* primary =
            result ? PQresultErrorField(result.get(), PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        throw ESqlError(CleanMessage(primary ? primary : PQerrorMessage(conn_.get()),
                                     password_));
    }

    TConnPtr conn_;
    std::string password_;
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
    add("client_encoding", "UTF8");
    add("application_name", "tessomar");
    keywords.push_back(nullptr);
    values.push_back(nullptr);

    TConnPtr conn(PQconnectdbParams(keywords.data(), values.data(), 0));
    if (!conn) {
        throw ESqlError("PostgreSQL client library: out of memory");
    }
    if (PQstatus(conn.get()) != CONNECTION_OK) {
        throw ESqlError(CleanMessage(PQerrorMessage(conn.get()), params.Password));
    }
    return std::make_unique<TPostgresDriver>(std::move(conn), params.Password);
}

}  // namespace tessomar::sql
