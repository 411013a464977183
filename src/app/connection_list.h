#pragma once

#include <QString>

namespace tessomar::app {

// The connection list's file: `servers.csv` beside the executable when its directory is
// writable, otherwise in the user's configuration directory (`$XDG_CONFIG_HOME/tessomar/`),
// which is created when missing.
QString ServersFilePath(const QString& executableDir);
QString ServersFilePath();

// The SQLite database of the connection a new list starts with:
// `$XDG_DATA_HOME/tessomar/tessomar.db`.
QString DefaultDatabasePath();

}  // namespace tessomar::app
