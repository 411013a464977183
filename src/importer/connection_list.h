#pragma once

// Where the list of favourite connections (servers.csv) and the default SQLite database
// live, how a first list is made, and reading one connection from it. The wizard and the
// command line find the same file through these functions.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "dataset/dataset.h"
#include "sql/zconnection.h"

namespace tessomar::importer {

// The list holds passwords: only its owner may read it.
inline constexpr mode_t kServersFileMode = 0600;

// Names the list's file outright, overriding where it is looked for (tests, scripts).
inline constexpr char kServersFileVariable[] = "TESSOMAR_SERVERS_FILE";

// The connection list's file: the file named by $TESSOMAR_SERVERS_FILE when set;
// otherwise `servers.csv` beside the executable when its directory is writable and not
// the one the programs are installed into, else
// `$XDG_CONFIG_HOME/tessomar/servers.csv` (default `~/.config`), whose folder is created
// owner-only when missing.
std::filesystem::path ServersFilePath(const std::filesystem::path& executableDir);

// The directory of the running executable.
std::filesystem::path ExecutableDirectory();

// The SQLite database of the connection a new list starts with:
// `$XDG_DATA_HOME/tessomar/tessomar.db` (default `~/.local/share`); its folder is created
// owner-only when missing.
std::filesystem::path DefaultDatabasePath();

// The list's file cannot be used safely: it is a symbolic link, not a regular file, or
// another user's. The message, in Italian, names the file.
class EServersFileRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Readies the list's file for opening. Temporary files that a killed rewrite left beside
// it are removed. A missing or blank file is written (atomically, owner-only) with the
// column names and one connection, "SQLite locale", to the SQLite database
// `defaultDatabase`, so a first start has a working connection. An existing file that
// others may read is made owner-only, through the opened file. A file that is a link, not
// a regular file or not the user's raises EServersFileRefused.
void PrepareServersFile(const std::filesystem::path& fileName,
                        const std::filesystem::path& defaultDatabase);

// One connection of the list, its columns as text.
struct TConnectionRecord {
    std::string Descr;
    std::string Host;
    std::string Port;
    std::string User;
    std::string Pass;
    std::string Database;
    std::string DbType;
};

// The connection of the list's current record. Columns are found by name with the case of
// A-Z ignored; a missing column fails with the data layer's error.
TConnectionRecord ConnectionRecordOf(const dataset::TDataSet& list);

// Gives the connection the record's settings (closing it first, so the next use connects
// with them). A port that is not a whole number fails with the data layer's conversion
// error.
void ApplyConnection(const TConnectionRecord& record, sql::TZConnection& connection);

// The first connection whose `descr` is exactly `name`, or nothing. Columns are found by
// name with the case of A-Z ignored; a missing column fails with the data layer's error.
std::optional<TConnectionRecord> FindConnection(const std::filesystem::path& fileName,
                                                const std::string& name);

}  // namespace tessomar::importer
