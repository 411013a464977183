// Where the wizard finds its connection list and the default SQLite database.

#include "importer/connection_list.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app_test.h"

using tessomar::app::test::TPrivateHome;

namespace {

// Shares its name with the function it wraps, so the call inside needs the full namespace; without
// it the wrapper would be found first.
QString ServersFilePath(const QString& executableDir)
{
    const auto path = tessomar::importer::ServersFilePath(executableDir.toStdString());
    return QString::fromStdString(path.string());
}

QString DefaultDatabasePath()
{
    return QString::fromStdString(tessomar::importer::DefaultDatabasePath().string());
}

}  // namespace

class TestConnectionList : public QObject {
    Q_OBJECT
private slots:
    void listLivesBesideTheProgramWhenItCan_data()
    {
        QTest::addColumn<QString>("programDir");  // relative to the private home
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("expected");
        QTest::newRow("writable") << "bin" << false << "bin/servers.csv";
        // Without write permission on the program's folder, the list is expected in the
        // configuration home.
        QTest::newRow("read-only") << "bin" << true << "config/tessomar/servers.csv";
        // The folder "missing" is not created by the test, so this row covers a path that does not
        // exist.
        QTest::newRow("not a folder") << "missing" << false << "config/tessomar/servers.csv";
    }
    void listLivesBesideTheProgramWhenItCan()
    {
        QFETCH(QString, programDir);
        QFETCH(bool, readOnly);
        QFETCH(QString, expected);
        // Root is not held back by permission bits, so the folder would still count as writable
        // and the row would fail.
        if (readOnly && geteuid() == 0) QSKIP("root may write into any folder");
        // Must come before the path is asked for: its constructor sets the environment variables
        // that lead there.
        TPrivateHome home;
        const QString bin = home.FilePath("bin");
        QVERIFY(QDir().mkpath(bin));
        if (readOnly) QFile::setPermissions(bin, QFile::ReadOwner | QFile::ExeOwner);

        QCOMPARE(ServersFilePath(home.FilePath(programDir)), home.FilePath(expected));
        if (expected.startsWith("config")) {
            const QFileInfo dir(home.FilePath("config/tessomar"));
            QVERIFY(dir.isDir());
            // The mask keeps the two read bits, and an empty result means neither group nor others
            // can list the folder.
            QCOMPARE(dir.permissions() & (QFile::ReadOther | QFile::ReadGroup),
                     QFile::Permissions());
        }
        // Entries of a folder can be deleted only with write permission on it, which the temporary
        // folder's clean-up may need.
        QFile::setPermissions(bin, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void defaultDatabaseLivesInTheDataHome()
    {
        TPrivateHome home;
        QCOMPARE(DefaultDatabasePath(), home.FilePath("data/tessomar/tessomar.db"));
        // TPrivateHome creates no "data" folder, so its presence shows that asking for the path
        // made it.
        QVERIFY(QFileInfo(home.FilePath("data/tessomar")).isDir());
    }
};

TESSOMAR_APP_TEST_MAIN(TestConnectionList)
#include "connection_list_test.moc"
