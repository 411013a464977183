#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sql/dialect.h"

namespace tessomar::sql {

// What a driver needs to reach its server. Port 0 means the client library's
// default; LoginTimeout bounds the wait for a connection and login.
struct TConnectionParams {
    std::string HostName;
    int Port = 0;
    std::string Database;
    std::string User;
    std::string Password;
    int LoginTimeout = 15;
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

    void BeginTransaction() { Execute(std::string(BeginTransactionStatement(Dialect()))); }
    void Commit() { Execute("COMMIT"); }
    void Rollback() { Execute("ROLLBACK"); }
};

// Connects with the driver of the dialect; raises ESqlError when it cannot.
std::unique_ptr<TSqlDriver> OpenDriver(TDialect dialect, const TConnectionParams& params);

}  // namespace tessomar::sql
