#pragma once

#include <memory>
#include <string>

#include "sql/dialect.h"
#include "sql/driver.h"

namespace tessomar::sql {

// The database connection component: its settings are plain values, read when
// Connect runs; the driver is chosen by Protocol. The password stays for the next
// Connect and is wiped when the component goes. Until the caller sets them
// they hold placeholders: the local machine, the default port, "postgresql-8",
// and the server's usual administrative user and database with no password.
class TZConnection {
public:
    std::string HostName = "localhost";
    int Port = 0;
    std::string Database = "postgres";
    std::string User = "postgres";
    std::string Password;
    std::string Protocol = "postgresql-8";
    // Seconds to wait for a server to accept the connection and the login.
    int LoginTimeout = 15;

    TZConnection() = default;
    ~TZConnection();
    TZConnection(const TZConnection&) = delete;
    TZConnection& operator=(const TZConnection&) = delete;

    // Logs in with the current settings; raises ESqlError with the server's or
    // library's message, or naming the connection type the pack does not offer.
    void Connect();
    // Closes the connection; does nothing when not connected.
    void Disconnect();
    bool Connected() const { return driver_ != nullptr; }

    // The open connection's driver, connecting first when not connected.
    TSqlDriver& Driver();

private:
    std::unique_ptr<TSqlDriver> driver_;
};

}  // namespace tessomar::sql
