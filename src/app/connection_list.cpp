/*
 * Passes calls on to the importer's functions of the same names, converting between QString and
 * UTF-8 std::string; it keeps no state.
 */
#include "app/connection_list.h"

#include <QCoreApplication>

#include "importer/connection_list.h"

namespace tessomar::app {

// The mode is declared in both layers; the build stops if only one is changed.
static_assert(kServersFileMode == importer::kServersFileMode);

void PrepareServersFile(const QString& fileName, const QString& defaultDatabase)
{
    importer::PrepareServersFile(fileName.toStdString(), defaultDatabase.toStdString());
}

QString ServersFilePath(const QString& executableDir)
{
    return QString::fromStdString(importer::ServersFilePath(executableDir.toStdString()).string());
}

QString ServersFilePath()
{
    return ServersFilePath(QCoreApplication::applicationDirPath());
}

QString DefaultDatabasePath()
{
    return QString::fromStdString(importer::DefaultDatabasePath().string());
}

}  // namespace tessomar::app
