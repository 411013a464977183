#pragma once

#include <QString>
#include <sys/types.h>

namespace tessomar::app {

// The list holds passwords: only its owner may read it.
inline constexpr mode_t kServersFileMode = 0600;

// Readies the connection list's file for opening. A missing or blank file is written
// with the column names and one connection, "SQLite locale", to the SQLite database
// `defaultDatabase`, so a first start has a working connection. An existing file that
// others may read is made owner-only.
void PrepareServersFile(const QString& fileName, const QString& defaultDatabase);

// The connection list's file: `servers.csv` beside the executable when its directory is
// writable, otherwise in the user's configuration directory (`$XDG_CONFIG_HOME/tessomar/`),
// which is created when missing.
QString ServersFilePath(const QString& executableDir);
QString ServersFilePath();

// The SQLite database of the connection a new list starts with:
// `$XDG_DATA_HOME/tessomar/tessomar.db`.
QString DefaultDatabasePath();

}  // namespace tessomar::app
