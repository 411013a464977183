#include "app/connection_list.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tessomar::app {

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

}  // namespace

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
