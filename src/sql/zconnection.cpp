/*
 * Opens the driver that Protocol names and holds it until Disconnect. Driver connects on demand,
 * and Connect returns at once when a driver is already held, so changed settings take effect only
 * after a disconnect.
 */
#include "sql/zconnection.h"

#include "core/secret_memory.h"
#include "sql/sql_error.h"

namespace tessomar::sql {

TZConnection::~TZConnection()
{
    Disconnect();
    core::WipeText(Password);
}

void TZConnection::Connect()
{
    if (Connected()) {
        return;
    }
    const auto dialect = DialectOfProtocol(Protocol);
    // An unknown protocol is refused before OpenDriver runs.
    if (!dialect) {
        std::string supported;
        for (auto protocol : kProtocols) {
            supported += (supported.empty() ? "" : ", ") + std::string(protocol);
        }
        throw ESqlError("Unsupported database type \"" + Protocol + "\" (supported: " + supported +
                        ")");
    }
    driver_ = OpenDriver(*dialect, {HostName, Port, Database, User, Password, LoginTimeout});
}

void TZConnection::Disconnect() { driver_.reset(); }

TSqlDriver& TZConnection::Driver()
{
    Connect();
    return *driver_;
}

}  // namespace tessomar::sql
