#include "app/connection_list.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sdf/delimited_format.h"
#include "sdf/sdf_format.h"
#include "sdf/text_file.h"

namespace tessomar::app {

namespace fs = std::filesystem;

namespace {

constexpr auto kServersFile = "servers.csv";

// `<base>/tessomar`, created (owner-only) when missing.
QString OwnDirectory(QStandardPaths::StandardLocation base)
{
    const QString dir = QStandardPaths::writableLocation(base) + "/tessomar";
    if (!QFileInfo::exists(dir) && QDir().mkpath(dir))
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return dir;
}

// The file holds nothing but blanks (or nothing at all).
bool IsBlankFile(const std::string& fileName)
{
    const std::vector<std::string> lines = sdf::ReadLines(fileName);
    return std::all_of(lines.begin(), lines.end(),
                       [](const std::string& line) { return sdf::IsBlankLine(line); });
}

// The connection a new list starts with, as a line of the list.
std::string DefaultConnectionLine(const std::string& database)
{
    const std::vector<std::string> values{"SQLite locale", "", "0", "", "", database, "sqlite"};
    std::vector<int> widths;
    for (const std::string& value : values) widths.push_back(std::max<int>(value.size(), 1));
    sdf::TRecordImage record(std::make_shared<const sdf::TImageLayout>(widths));
    record.Reset(' ');
    for (size_t i = 0; i < values.size(); ++i) record.WriteField(static_cast<int>(i), values[i]);
    return sdf::RecordToLine(record, sdf::TDelimitedOptions{});
}

}  // namespace

void PrepareServersFile(const QString& fileName, const QString& defaultDatabase)
{
    const std::string name = fileName.toStdString();
    if (!sdf::FileExists(name) || IsBlankFile(name)) {
        const std::vector<std::string> columns{"descr", "host",     "port",  "user",
                                               "pass",  "database", "dbtype"};
        sdf::WriteLinesAtomically(name,
                                  {sdf::HeaderFromSchema(columns, sdf::kDefaultDelimiter),
                                   DefaultConnectionLine(defaultDatabase.toStdString())},
                                  kServersFileMode);
    }
    // A list written by an older version may be readable by others; the rewrite on
    // close keeps the file's bits, so they are narrowed here.
    constexpr fs::perms others = fs::perms::group_all | fs::perms::others_all;
    if ((fs::status(name).permissions() & others) != fs::perms::none)
        fs::permissions(name, fs::perms::owner_read | fs::perms::owner_write);
}

QString ServersFilePath(const QString& executableDir)
{
    const QFileInfo dir(executableDir);
    if (dir.isDir() && dir.isWritable()) return QDir(executableDir).filePath(kServersFile);
    return QDir(OwnDirectory(QStandardPaths::GenericConfigLocation)).filePath(kServersFile);
}

QString ServersFilePath()
{
    return ServersFilePath(QCoreApplication::applicationDirPath());
}

QString DefaultDatabasePath()
{
    return QDir(OwnDirectory(QStandardPaths::GenericDataLocation)).filePath("tessomar.db");
}

}  // namespace tessomar::app
