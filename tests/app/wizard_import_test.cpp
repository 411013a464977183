// The whole wizard on real tables: a file chosen through "Sorgente" with its preview and
// code page, the destination named, the import into SQLite and into the test PostgreSQL
// server, the rows and messages it leaves, a copy refused in the middle, and "Nuovo".

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <memory>
#include <optional>

#include "app/count_text.h"
#include "app/main_form.h"
#include "app/open_dialog.h"
#include "app/status_panel.h"
#include "app_test.h"
#include "common/records_end_early.h"
#include "pg_test_server.h"
#include "sql/driver.h"
#include "sql/zconnection.h"

using namespace tessomar::app;
using tessomar::app::test::TPrivateHome;
using tessomar::app::test::TScriptedMessageBox;
namespace sql = tessomar::sql;

namespace {

enum { kServer, kSource, kDestination, kImport };

constexpr char kCp437Memo[] = "dbase3_memo_cp437_python_dbf.dbf";  // 5 records, 1 deleted
constexpr char kCp1251[] = "shapefile_dbf_ldid_c9_cp1251.dbf";     // 4 records, Cyrillic
constexpr char kUtf8Cpg[] = "shapefile_dbf_utf8_cpg.dbf";          // no code page but a .cpg
constexpr char kUndeclaredCyrillic[] = "dbase3_442_records_cyrillic_undeclared.dbf";
constexpr char kEmpty[] = "vfp6_empty_table_memo.dbf";

QString Fixture(const char* name)
{
    return QFileInfo(QString(TESSOMAR_FIXTURES_DIR) + "/" + name).absoluteFilePath();
}

}  // namespace

class TestWizardImport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!QFile::exists(Fixture(kCp437Memo))) QSKIP("the shared fixtures are not there");
    }
    void init()
    {
        home = std::make_unique<TPrivateHome>();
        box = TScriptedMessageBox{};
        database.clear();
        pgLine.clear();
        TApplication::Instance()->SetMessages(&box);
    }
    void cleanup()
    {
        form.reset();
        TApplication::Instance()->SetMessages(nullptr);
    }

    void importsARealTableThroughEveryPage_data()
    {
        QTest::addColumn<QString>("dbtype");
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("stored");        // records in the file, deleted ones included
        QTest::addColumn<int>("visible");       // records the preview and the copy see
        QTest::addColumn<QString>("firstRow");  // the preview's first row, cells joined by |
        QTest::addColumn<QStringList>("queries");
        QTest::addColumn<QStringList>("expected");

        const QString cp437Rows =
            "Zoë Müller/12/1970-01-31|José Núñez/-7/2000-02-29|Plain ASCII/0/-|"
            "Åsa Æresån/123456/1900-01-01";
        // The memos: short, 1380 characters over several blocks with line breaks, empty,
        // and accented text.
        const QString cp437Memos = "short memo|1380||Ünïcödé in cp437: äöü ÄÖÜ ß é ½ ±";
        const QString cyrillicRows =
            "Иван Петров/Москва/1980-03-08|Zo Mller/Zrich/1999-12-31|"
            "Ёжик/Ёлкино/-|Plain/Omaha/2024-02-29";
        QTest::newRow("memo and accents into SQLite")
            << "sqlite" << kCp437Memo << "clienti" << 5 << 4 << "Zoë Müller|12|3.50|1970-01-31|True|short memo"
            << QStringList{"SELECT group_concat(NAME || '/' || QTY || '/' || ifnull(BORN, '-'), "
                           "'|') FROM (SELECT * FROM clienti ORDER BY idkey)",
                           "SELECT group_concat(CASE WHEN length(NOTES) > 100 THEN "
                           "length(NOTES) ELSE ifnull(NOTES, '-') END, '|') FROM (SELECT * FROM "
                           "clienti ORDER BY idkey)",
                           "SELECT count(*) FROM clienti WHERE NOTES LIKE '%blocks.' || "
                           "char(13, 10) || 'Line 02%'"}
            << QStringList{cp437Rows, cp437Memos, "1"};
        QTest::newRow("memo and accents into PostgreSQL")
            << "postgresql" << kCp437Memo << "wiz_clienti" << 5 << 4 << "Zoë Müller|12|3.50|1970-01-31|True|short memo"
            << QStringList{"SELECT string_agg(name || '/' || qty || '/' || "
                           "coalesce(born::text, '-'), '|' ORDER BY idkey) FROM wiz_clienti",
                           "SELECT string_agg(CASE WHEN length(notes) > 100 THEN "
                           "length(notes)::text ELSE coalesce(notes, '-') END, '|' ORDER BY "
                           "idkey) FROM wiz_clienti",
                           "SELECT count(*) FROM wiz_clienti WHERE notes LIKE '%blocks.' || "
                           "chr(13) || chr(10) || 'Line 02%'"}
            << QStringList{cp437Rows, cp437Memos, "1"};
        QTest::newRow("Cyrillic in code page 1251 into PostgreSQL")
            << "postgresql" << kCp1251 << "wiz_citta" << 4 << 4 << "1|Иван Петров|Москва|1500.250|1980-03-08"
            << QStringList{"SELECT string_agg(name || '/' || city || '/' || "
                           "coalesce(born::text, '-'), '|' ORDER BY idkey) FROM wiz_citta",
                           "SELECT string_agg(amount::text, '|' ORDER BY idkey) FROM wiz_citta"}
            << QStringList{cyrillicRows, "1500.250|-20.500|0.000|123456789.125"};
        QTest::newRow("UTF-8 named by a .cpg file into PostgreSQL")
            << "postgresql" << kUtf8Cpg << "wiz_utf8" << 4 << 4
            << "1|Иван Петров|Москва|1500.250|1980-03-08"
            << QStringList{"SELECT string_agg(name || '/' || city, '|' ORDER BY idkey) FROM "
                           "wiz_utf8"}
            << QStringList{"Иван Петров/Москва|Zoë Müller/Zürich|Ёжик/Ёлкино|Plain/Omaha"};
        QTest::newRow("Cyrillic in code page 1251 into SQLite")
            << "sqlite" << kCp1251 << "citta" << 4 << 4 << "1|Иван Петров|Москва|1500.250|1980-03-08"
            << QStringList{"SELECT group_concat(name || '/' || city || '/' || ifnull(born, '-'), "
                           "'|') FROM (SELECT * FROM citta ORDER BY idkey)"}
            << QStringList{cyrillicRows};
    }
    void importsARealTableThroughEveryPage()
    {
        QFETCH(QString, dbtype);
        QFETCH(QString, fixture);
        QFETCH(QString, table);
        QFETCH(int, stored);
        QFETCH(int, visible);
        QFETCH(QString, firstRow);
        QFETCH(QStringList, queries);
        QFETCH(QStringList, expected);
        const auto target = Target(dbtype);
        if (!target) QSKIP("no PostgreSQL test server (run through ctest)");
        target->Execute("DROP TABLE IF EXISTS " + table.toStdString());
        Start(dbtype);

        Click("BitBtn1");
        QCOMPARE(Pages()->currentIndex(), int(kSource));
        const QString path = Fixture(fixture.toUtf8().constData());
        QStringList settings;
        Dialog()->Chooser = [&](const TOpenDialog& dialog) {
            settings = QStringList{dialog.Title, dialog.NameFilters(), dialog.DefaultExt,
                                   dialog.InitialDir};
            return std::optional<QString>(path);
        };
        Click("Button1");
        QCOMPARE(settings,
                 QStringList({"Apri file .dbf", "dBase (*.dbf *.DBF);;Tutti i files (*.*)", ".dbf",
                              QDir::homePath()}));
        QCOMPARE(Child<QLabel>("Label12")->text(), path);
        QVERIFY(Child<QPushButton>("BitBtn3")->isEnabled());
        QCOMPARE(Bar()->maximum(), stored);
        QCOMPARE(Bar()->value(), 0);
        QCOMPARE(Preview()->rowCount(), visible);
        QCOMPARE(PreviewRow(0), firstRow);
        QVERIFY(!(Preview()->flags(Preview()->index(0, 1)) & Qt::ItemIsEditable));

        Click("BitBtn3");
        QCOMPARE(Pages()->currentIndex(), int(kDestination));
        Child<QLineEdit>("Edit1")->setText(table);
        Click("BitBtn5");
        QCOMPARE(Pages()->currentIndex(), int(kImport));
        // The first line tells how the connection reaches the server, never its password.
        const QStringList summary = Memo("Memo3").split(u'\n');
        QVERIFY2(summary[0].startsWith("Connessione al server 'Destinazione' (" + dbtype),
                 qPrintable(summary[0]));
        QCOMPARE(summary.mid(1).join(u'\n'),
                 QString("Apertura del database '%1'\n"
                         "Creazione della tabella di destinazione '%2' nel caso "
                         "non esista già\n"
                         "Copia records dal file '%3' alla tabella '%2'")
                     .arg(QString::fromStdString(database), table, path));
        QVERIFY(Memo("Memo2").contains("CREATE TABLE"));
        QVERIFY(box.Shown.isEmpty());

        Click("BitBtn7");
        QCOMPARE(box.Texts(), QStringList{"Import: Import terminato."});
        QCOMPARE(box.Shown[0].Icon, TMsgIcon::miInformation);
        QVERIFY(Memo("Memo3").endsWith("\nImport terminato."));
        // A deleted record is told apart, not counted as one lost.
        QVERIFY(Memo("Memo3").endsWith(
            QString("\nImportati %1 su %1").arg(visible) +
            (stored > visible ? " (1 record cancellato nel file non importato)" : "") +
            "\nImport terminato."));
        const QString completed = QString("Completato: importati %1 su %1").arg(visible) +
                                  (stored > visible ? ", 1 cancellato non importato" : "");
        QCOMPARE(Status(), completed);
        QCOMPARE(Bar()->maximum(), visible);
        QCOMPARE(Bar()->value(), visible);
        QVERIFY(Memo("Memo1").startsWith("insert into") || Memo("Memo1").startsWith("INSERT INTO"));
        QVERIFY(Pages()->isEnabled());
        QVERIFY(!Child<QPushButton>("BitBtn7")->isEnabled());
        QVERIFY(!Child<QPushButton>("BitBtn6")->isEnabled());
        QVERIFY(!Child<QPushButton>("BitBtn3")->isEnabled());
        QVERIFY(Child<QPushButton>("BitBtn9")->isEnabled());
        QCOMPARE(Preview()->rowCount(), visible);  // the preview is back

        QCOMPARE(Query(*target, "SELECT count(*) FROM " + table), QString::number(visible));
        for (qsizetype i = 0; i < queries.size(); ++i)
            QCOMPARE(Query(*target, queries[i]), expected[i]);

        Click("BitBtn9");
        QCOMPARE(Pages()->currentIndex(), int(kServer));
        QCOMPARE(Child<QLabel>("Label12")->text(), QString("File"));
        QCOMPARE(Child<QLineEdit>("Edit1")->text(), QString());
        QCOMPARE(Memo("Memo3"), QString());
        QCOMPARE(Dialog()->FileName, QString());
        QCOMPARE(Preview()->rowCount(), 0);
        QCOMPARE(Status(), completed);
        QCOMPARE(box.Shown.size(), 1);
    }

    // Every shared table the engine reads shows all its visible records in the preview and
    // arrives whole in SQLite; one it cannot read leaves no source to go on with.
    void everySharedTablePreviewsAndImports_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("visible");
        const QDir dir(TESSOMAR_FIXTURES_DIR);
        for (const QString& name : dir.entryList({"*.expected.json"}, QDir::Files, QDir::Name)) {
            QFile sidecar(dir.filePath(name));
            QVERIFY(sidecar.open(QIODevice::ReadOnly));
            const QJsonObject expected = QJsonDocument::fromJson(sidecar.readAll()).object();
            const QString table = name.section('.', 0, 0);
            QTest::newRow(qPrintable(table))
                << dir.filePath(expected["table_file"].toString())
                << tessomar::testing::LiveRecords(table.toStdString(),
                                                  expected["live_records"].toInt());
        }
    }
    void everySharedTablePreviewsAndImports()
    {
        QFETCH(QString, fixture);
        QFETCH(int, visible);
        const auto target = Target("sqlite");
        Start("sqlite");
        Choose(QFileInfo(fixture).absoluteFilePath());
        if (!box.Shown.isEmpty() && box.Shown[0].Title == "Orbel Tessomar") {
            QVERIFY(!Child<QPushButton>("BitBtn3")->isEnabled());
            QCOMPARE(Child<QLabel>("Label12")->text(), QString("File:"));
            QSKIP(qPrintable("not readable: " + box.Shown[0].Text));
        }
        while (Preview()->canFetchMore({})) Preview()->fetchMore({});
        QCOMPARE(Preview()->rowCount(), visible);
        if (!Child<QPushButton>("BitBtn3")->isEnabled()) return;  // no record at all

        box.Shown.clear();
        GoToImport("t");
        if (Pages()->currentIndex() == kDestination) {
            QCOMPARE(box.Shown.size(), 1);
            QSKIP(qPrintable("names refused: " + box.Shown[0].Text));
        }
        Click("BitBtn7");
        // Memos cut short by their file are told in a warning before the end.
        QCOMPARE(box.Texts().filter(QRegularExpression("^(?!Attenzione: )")),
                 QStringList{"Import: Import terminato."});
        QCOMPARE(Query(*target, "SELECT count(*) FROM t"), QString::number(visible));
        QCOMPARE(Bar()->value(), visible);
    }

    // A table whose language driver names no code page: the preview shows it as the file
    // says until another code page is chosen, and the import converts from that one. The
    // preview reads the records as the view scrolls, not all at once.
    void chosenCodePageRedrawsThePreviewAndIsImported()
    {
        const auto target = Target("sqlite");
        Start("sqlite");
        Choose(Fixture(kUndeclaredCyrillic));
        auto* codifica = Child<QComboBox>("ComboBox1");
        QCOMPARE(codifica->currentText(), QString("predefinita (CP 1252)"));
        const QString bank = "АО ЮниКредит Банк";
        QVERIFY(Preview()->index(0, 1).data().toString() != bank);
        QVERIFY(Preview()->rowCount() < 442);

        codifica->setCurrentIndex(codifica->findData(866));
        QCOMPARE(codifica->currentText(), QString("CP 866 - DOS cirillico"));
        QCOMPARE(Preview()->index(0, 1).data().toString(), bank);
        auto* grid = Child<QTableView>("DBGrid1");
        while (Preview()->canFetchMore({})) {
            const int before = Preview()->rowCount();
            grid->scrollToBottom();
            QCoreApplication::processEvents();
            QVERIFY(Preview()->rowCount() > before);
        }
        QCOMPARE(Preview()->rowCount(), 442);

        GoToImport("banche");
        QVERIFY2(Memo("Memo3").contains(
                     "\nTesto letto nella codifica scelta a mano: CP 866 - DOS cirillico"),
                 qPrintable(Memo("Memo3")));
        // The window handles its events between batches: the status line can be read.
        QStringList statuses;
        QTimer watch;
        connect(&watch, &QTimer::timeout, [&] { statuses << Status(); });
        watch.start(0);
        Click("BitBtn7");
        watch.stop();
        QVERIFY(!statuses.isEmpty());
        QCOMPARE(statuses.last(), QString("Importati 442 su 442"));
        for (const QString& status : statuses)
            QVERIFY2(QRegularExpression("Importati \\d+ su 442").match(status).hasMatch(),
                     qPrintable(status));
        QCOMPARE(box.Texts(), QStringList{"Import: Import terminato."});
        QCOMPARE(Query(*target, "SELECT count(*) FROM banche"), QString("442"));
        QCOMPARE(Query(*target, "SELECT NAME_B FROM banche ORDER BY idkey LIMIT 1"), bank);
        QCOMPARE(Bar()->value(), 442);
    }

    // The destination refuses the third record: the two before it stay, the server's
    // message reaches the error box, the status line counts the committed records, and
    // the pages come back for another try.
    void refusedRecordStopsTheCopyAndGivesThePagesBack_data()
    {
        QTest::addColumn<QString>("dbtype");
        QTest::addColumn<QString>("keyColumn");
        QTest::addColumn<QString>("message");
        QTest::newRow("SQLite") << "sqlite"
                                << "idkey INTEGER PRIMARY KEY"
                                << "CHECK constraint";
        QTest::newRow("PostgreSQL") << "postgresql"
                                    << "idkey serial primary key"
                                    << "violates check constraint";
    }
    void refusedRecordStopsTheCopyAndGivesThePagesBack()
    {
        QFETCH(QString, dbtype);
        QFETCH(QString, keyColumn);
        QFETCH(QString, message);
        const auto target = Target(dbtype);
        if (!target) QSKIP("no PostgreSQL test server (run through ctest)");
        target->Execute("DROP TABLE IF EXISTS wiz_rifiuto");
        target->Execute(("CREATE TABLE wiz_rifiuto (" + keyColumn +
                         ", id int, name varchar(30), city varchar(30), amount numeric(15,3), "
                         "born date, CHECK (id <> 3))")
                            .toStdString());
        Start(dbtype);
        Choose(Fixture(kCp1251));
        GoToImport("wiz_rifiuto");
        Click("BitBtn7");

        QCOMPARE(box.Shown.size(), 1);
        QCOMPARE(box.Shown[0].Title, QString("Orbel Tessomar"));
        QVERIFY2(box.Shown[0].Text.contains(message), qPrintable(box.Shown[0].Text));
        // An Italian sentence first names the table and the record, then the server speaks.
        QVERIFY2(box.Shown[0].Text.startsWith("L'importazione nella tabella \"wiz_rifiuto\" si "
                                              "è fermata al record 3 del file (2 record "
                                              "importati prima):\n"),
                 qPrintable(box.Shown[0].Text));
        QCOMPARE(Status(), QString("Importati 2 su 4"));
        QCOMPARE(Bar()->value(), 2);
        QCOMPARE(Query(*target, "SELECT count(*) FROM wiz_rifiuto"), QString("2"));
        QVERIFY(!Memo("Memo3").contains("Import terminato."));
        // The summary keeps the failure, on one line, once the box is gone.
        const QString failure = Memo("Memo3").section(u'\n', -1);
        QVERIFY2(failure.startsWith("Importazione non riuscita: L'importazione nella tabella "
                                    "\"wiz_rifiuto\" si è fermata al record 3 del file (2 "
                                    "record importati prima): ") &&
                     failure.contains(message),
                 qPrintable(failure));
        QVERIFY(Pages()->isEnabled());
        QVERIFY(Child<QPushButton>("BitBtn7")->isEnabled());
        QVERIFY(Child<QPushButton>("BitBtn6")->isEnabled());
        QVERIFY(Child<QPushButton>("BitBtn3")->isEnabled());
        QCOMPARE(Preview()->rowCount(), 4);
        QCOMPARE(Preview()->index(0, 1).data().toString(), QString("Иван Петров"));
    }

    // A table the server will not create is told as such, not as a stop at a record.
    void tableThatCannotBeCreatedIsTold()
    {
        const auto target = Target("sqlite");
        target->Execute("DROP VIEW IF EXISTS vista");
        target->Execute("CREATE VIEW vista AS SELECT 1 AS a");
        Start("sqlite");
        Choose(Fixture(kCp1251));
        GoToImport("vista");
        Click("BitBtn7");
        QCOMPARE(box.Shown.size(), 1);
        QVERIFY2(box.Shown[0].Text.startsWith("L'importazione nella tabella \"vista\" non è "
                                              "riuscita (0 record importati prima):\nLa tabella "
                                              "\"vista\" non si può creare: "),
                 qPrintable(box.Shown[0].Text));
    }

    // After "Nuovo" the same file goes into the same table again: added to its rows, or
    // in their place when the table is to be emptied first.
    void secondImportAddsOrReplacesTheRows_data()
    {
        QTest::addColumn<bool>("empty");
        QTest::addColumn<int>("rows");
        QTest::newRow("kept") << false << 8;
        QTest::newRow("emptied first") << true << 4;
    }
    void secondImportAddsOrReplacesTheRows()
    {
        QFETCH(bool, empty);
        QFETCH(int, rows);
        const auto target = Target("sqlite");
        Start("sqlite");
        for (int run = 0; run < 2; ++run) {
            Choose(Fixture(kCp1251));
            Child<QCheckBox>("CheckBox1")->setChecked(empty);
            GoToImport("citta");
            Click("BitBtn7");
            QCOMPARE(Status(), QString("Completato: importati 4 su 4"));
            Click("BitBtn9");
            QCOMPARE(Pages()->currentIndex(), int(kServer));
        }
        QCOMPARE(box.Texts(),
                 QStringList({"Import: Import terminato.", "Import: Import terminato."}));
        QCOMPARE(Query(*target, "SELECT count(*) FROM citta"), QString::number(rows));
    }

    // Without a chooser the desktop's file dialog asks, set up as the component says; a
    // name typed without extension gets ".dbf".
    void desktopDialogCarriesTheSettings()
    {
        Start("sqlite");
        Click("BitBtn1");
        QStringList seen;
        const QString typed = Fixture(kCp1251).chopped(4);
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            seen << dialog->windowTitle() << dialog->nameFilters().join(";;")
                 << dialog->selectedNameFilter() << dialog->directory().absolutePath()
                 << dialog->defaultSuffix() << dialog->labelText(QFileDialog::Reject);
            dialog->selectFile(typed);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        Click("Button1");
        QCOMPARE(seen, QStringList({"Apri file .dbf", "dBase (*.dbf *.DBF);;Tutti i files (*.*)",
                                    "dBase (*.dbf *.DBF)", QDir::homePath(), "dbf", "Annulla"}));
        QCOMPARE(Child<QLabel>("Label12")->text(), Fixture(kCp1251));
        QCOMPARE(Preview()->rowCount(), 4);

        // The next choice starts in the folder of the last.
        QString startedIn;
        Dialog()->Chooser = [&](const TOpenDialog& dialog) {
            startedIn = dialog.InitialDir;
            return std::optional<QString>();
        };
        Click("Button1");
        QCOMPARE(startedIn, QFileInfo(Fixture(kCp1251)).absolutePath());
    }

    void emptyOrCancelledOrUnreadableChoices()
    {
        Start("sqlite");
        Choose(Fixture(kEmpty));
        QCOMPARE(box.Texts(), QStringList{"Il file da importare è vuoto."});
        QCOMPARE(box.Shown[0].Icon, TMsgIcon::miNone);
        QVERIFY(!Child<QPushButton>("BitBtn3")->isEnabled());
        QCOMPARE(Child<QLabel>("Label12")->text(), Fixture(kEmpty));

        // After a table with records an empty one still lets the user go on.
        box.Shown.clear();
        Choose(Fixture(kCp1251));
        Choose(Fixture(kEmpty));
        QCOMPARE(box.Texts(), QStringList{"Il file da importare è vuoto."});
        QVERIFY(Child<QPushButton>("BitBtn3")->isEnabled());

        // Cancelling changes nothing.
        Choose(Fixture(kCp1251));
        box.Shown.clear();
        Dialog()->Chooser = [](const TOpenDialog&) { return std::optional<QString>(); };
        Click("Button1");
        QCOMPARE(Child<QLabel>("Label12")->text(), Fixture(kCp1251));
        QCOMPARE(Preview()->rowCount(), 4);
        QVERIFY(box.Shown.isEmpty());

        // A file that is no table: the engine's error, and no source to go on with.
        const QString notATable = home->FilePath("note.dbf");
        QFile file(notATable);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a table");
        file.close();
        Choose(notATable);
        QCOMPARE(box.Shown.size(), 1);
        QCOMPARE(box.Shown[0].Title, QString("Orbel Tessomar"));
        QCOMPARE(Child<QLabel>("Label12")->text(), Fixture(kCp1251));
        QCOMPARE(Preview()->rowCount(), 0);
        QVERIFY(!Child<QPushButton>("BitBtn3")->isEnabled());
    }

    void namesThatFailTheCheckAreNamed_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("message");
        QTest::newRow("semicolon") << "a;b"
                                   << "\"a;b\"";
        QTest::newRow("spaces only") << "   "
                                     << "\"   \"";
        QTest::newRow("two dots") << "s..t"
                                  << "\"s..t\"";
        QTest::newRow("schema and table") << "public.t_1"
                                          << "";
    }
    void namesThatFailTheCheckAreNamed()
    {
        QFETCH(QString, table);
        QFETCH(QString, message);
        Start("sqlite");
        Choose(Fixture(kCp1251));
        GoToImport(table);
        if (message.isEmpty()) {
            QCOMPARE(Pages()->currentIndex(), int(kImport));
            QVERIFY(box.Shown.isEmpty());
            return;
        }
        QCOMPARE(Pages()->currentIndex(), int(kDestination));
        QCOMPARE(box.Shown.size(), 1);
        QCOMPARE(box.Shown[0].Title, QString("Errore"));
        QVERIFY2(box.Shown[0].Text.contains(message), qPrintable(box.Shown[0].Text));
    }

    void fieldNameThatFailsTheCheckIsNamed()
    {
        // A dBase III table of one record whose one character field's name holds a control
        // character.
        QByteArray table(32, '\0');
        table[0] = 0x03;
        table[4] = 1;            // records
        table[8] = 32 + 32 + 1;  // header length
        table[10] = 1 + 5;       // record length
        QByteArray field(32, '\0');
        field.replace(0, 10,
                      "NOME\x01"
                      "CAMPO");
        field[11] = 'C';
        field[16] = 5;
        table += field + '\r' + " ciao " + '\x1a';
        const QString path = home->FilePath("campi.dbf");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(table);
        file.close();

        Start("sqlite");
        Choose(path);
        QCOMPARE(PreviewRow(0), QString("ciao"));
        GoToImport("t");
        QCOMPARE(Pages()->currentIndex(), int(kDestination));
        QCOMPARE(box.Shown.size(), 1);
        QCOMPARE(box.Shown[0].Title, QString("Errore"));
        QVERIFY2(box.Shown[0].Text.contains("\"NOME\\x01CAMPO\""), qPrintable(box.Shown[0].Text));
    }

    // "Destinazione" lists the columns the import would create; a memo field holding a
    // picture is offered as binary, the user may send it as text instead, and blank text
    // may go as NULL.
    void destinationListsColumnsAndTheirChoices()
    {
        Start("sqlite");
        Choose(QString(TESSOMAR_TEST_DATA_DIR) + "/dbf/binary_memo.dbf");
        SelectTab(kDestination);
        auto* grid = Child<QTableWidget>("StringGrid1");
        QVERIFY(grid->isVisible());
        QCOMPARE(grid->rowCount(), 2);
        QCOMPARE(grid->item(0, 0)->text() + " " + grid->item(0, 1)->text(), QString("NAME TEXT"));
        QCOMPARE(grid->item(1, 0)->text() + " " + grid->item(1, 1)->text(), QString("NOTES BLOB"));
        QCOMPARE(grid->item(1, 2)->checkState(), Qt::Checked);
        QVERIFY(!(grid->item(0, 2)->flags() & Qt::ItemIsUserCheckable));
        // Its columns fit their texts from the start, before any resize of the window.
        for (int column : {0, 1}) {
            QVERIFY(grid->columnWidth(column) >= grid->horizontalHeader()->sectionSizeHint(column));
            for (int row = 0; row < grid->rowCount(); ++row)
                QVERIFY(grid->columnWidth(column) >
                        grid->fontMetrics().horizontalAdvance(grid->item(row, column)->text()));
        }

        Child<QCheckBox>("CheckBox3")->setChecked(true);
        GoToImport("memo_blob");
        QVERIFY(Memo("Memo2").contains("BLOB"));
        Click("BitBtn7");
        const auto target = Target("sqlite");
        QCOMPARE(
            Query(*target, "SELECT typeof(NOTES) FROM memo_blob ORDER BY idkey LIMIT 1 OFFSET 1"),
            QString("blob"));
        QCOMPARE(Query(*target, "SELECT count(*) FROM memo_blob WHERE NOTES IS NULL"),
                 QString("1"));

        // Sent as text, the picture stops the import at its record.
        SelectTab(kDestination);
        grid->item(1, 2)->setCheckState(Qt::Unchecked);
        GoToImport("memo_text");
        QVERIFY(Memo("Memo2").contains("\"NOTES\" TEXT"));
        box.Shown.clear();
        Click("BitBtn7");
        QVERIFY(!box.Shown.isEmpty());
        QVERIFY2(box.Shown.last().Text.contains("record 2"), qPrintable(box.Shown.last().Text));
        QCOMPARE(Query(*target, "SELECT count(*) FROM memo_text"), QString("1"));
    }

    // A connection type without a dialect builds no statement and the import refuses it,
    // also when a statement for another connection was built before.
    void connectionTypeWithoutDialectIsRefused()
    {
        Start("sqlite");
        Choose(Fixture(kCp1251));
        GoToImport("altro");
        QVERIFY(Memo("Memo2").contains("CREATE TABLE"));
        form->ZConnection1().Protocol = "oracle";
        SelectTab(kServer);
        GoToImport("altro");
        QCOMPARE(Memo("Memo2"), QString());
        Click("BitBtn7");
        QCOMPARE(box.Shown.size(), 1);
        QVERIFY2(box.Shown[0].Text.contains("\"oracle\""), qPrintable(box.Shown[0].Text));
        const auto target = Target("sqlite");
        QCOMPARE(Query(*target, "SELECT count(*) FROM sqlite_master WHERE name = 'altro'"),
                 QString("0"));
    }

    // The whole import from the keyboard alone: Enter goes forward, Tab reaches every
    // control, Alt and a letter reaches the named ones, the focus lands where the user
    // goes on.
    void wholeImportFromTheKeyboard()
    {
        const auto target = Target("sqlite");
        Start("sqlite");
        Activate();
        QCOMPARE(Focused(), QString("DBGrid2"));
        Key(Qt::Key_Return);
        QCOMPARE(Pages()->currentIndex(), int(kSource));
        QCOMPARE(Focused(), QString("Button1"));
        const QString path = Fixture(kCp1251);
        Dialog()->Chooser = [&](const TOpenDialog&) { return std::optional<QString>(path); };
        Key(Qt::Key_Return);  // on a button, Enter presses it
        QCOMPARE(Child<QLabel>("Label12")->text(), path);
        // The preview has the keyboard: Enter would go on, not into the dialog again.
        QCOMPARE(Focused(), QString("DBGrid1"));
        Key(Qt::Key_T, Qt::AltModifier);  // "Filtro"
        QCOMPARE(Focused(), QString("Edit3"));
        QTest::keyClicks(QApplication::focusWidget(), "AMOUNT > 0");
        Key(Qt::Key_Return);  // filters, and stays
        QCOMPARE(Pages()->currentIndex(), int(kSource));
        QCOMPARE(Child<QLabel>("Label14")->text(), QString("(4 record nel file, 2 con il filtro)"));
        TabTo("BitBtn3");
        Key(Qt::Key_Return);
        QCOMPARE(Pages()->currentIndex(), int(kDestination));
        QCOMPARE(Focused(), QString("Edit1"));
        QTest::keyClicks(QApplication::focusWidget(), "tastiera");
        // Space ticks a check box; Enter there goes forward.
        TabTo("CheckBox1");
        Key(Qt::Key_Space);
        QVERIFY(Child<QCheckBox>("CheckBox1")->isChecked());
        Key(Qt::Key_I, Qt::AltModifier);  // "Indietro", and "Avanti" again
        QTRY_COMPARE(Pages()->currentIndex(), int(kSource));
        Key(Qt::Key_A, Qt::AltModifier);
        QTRY_COMPARE(Pages()->currentIndex(), int(kDestination));
        Key(Qt::Key_Return);
        QCOMPARE(Pages()->currentIndex(), int(kImport));
        QCOMPARE(Focused(), QString("BitBtn7"));
        Key(Qt::Key_M, Qt::AltModifier);  // "Importa"
        QTRY_COMPARE(box.Texts(), QStringList{"Import: Import terminato."});
        QCOMPARE(Query(*target, "SELECT count(*) FROM tastiera"), QString("2"));
        QCOMPARE(Focused(), QString("BitBtn9"));
        // Enter in the summary is the summary's own: it goes nowhere.
        Child<QPlainTextEdit>("Memo3")->setFocus();
        Key(Qt::Key_Return);
        QCOMPARE(Pages()->currentIndex(), int(kImport));
        Key(Qt::Key_Q, Qt::ControlModifier);  // "Esci"
        QVERIFY(!form->isVisible());
    }

    // "Annulla" (or Esc) stops the import once the batch being sent is committed: exactly
    // those records stay and the status line says how many. "Esci" asks first and stops it
    // the same way before the window closes.
    void stoppingAnImportKeepsTheCommittedRecords_data()
    {
        QTest::addColumn<bool>("quitting");
        QTest::newRow("Esc") << false;
        QTest::newRow("Esci") << true;
    }
    void stoppingAnImportKeepsTheCommittedRecords()
    {
        QFETCH(bool, quitting);
        constexpr int kRecords = 400000;  // more than one batch (a batch ends after a second)
        const auto target = Target("sqlite");
        const QString path = home->FilePath("grande.dbf");
        WriteNumberedTable(path, kRecords);
        Start("sqlite");
        Activate();
        Choose(path);
        QCOMPARE(Child<QLabel>("Label14")->text(), QString("(400.000 record nel file)"));
        GoToImport("grande");
        // The question waits for its answer while the copy goes on, the status line
        // counting on.
        box.HoldLater = true;
        bool asked = false;
        QStringList whileAsked;
        QTimer stopper;
        connect(&stopper, &QTimer::timeout, [&] {
            if (!Child<QPushButton>("BitBtn10")->isVisible()) return;
            if (!asked) {
                asked = true;
                if (quitting)
                    Child<QAction>("MenuItem4")->trigger();
                else
                    Key(Qt::Key_Escape);
                return;
            }
            if (box.Pending.isEmpty()) return;
            if (whileAsked.isEmpty() || whileAsked.last() != Status()) whileAsked << Status();
            if (whileAsked.size() >= 3) box.Pending.takeFirst()(true);
        });
        stopper.start(0);
        Click("BitBtn7");
        stopper.stop();
        QVERIFY(asked);
        QVERIFY2(!quitting || whileAsked.size() >= 3, qPrintable(whileAsked.join(" | ")));
        const QString count = Query(*target, "SELECT count(*) FROM grande");
        QVERIFY2(count.toInt() > 0 && count.toInt() < kRecords, qPrintable(count));
        QCOMPARE(Status(),
                 QString("Importazione annullata: %1 record importati restano nella tabella")
                     .arg(CountText(count.toInt())));
        QCOMPARE(Bar()->value(), count.toInt());
        QCOMPARE(Bar()->text(), CountText(count.toInt()));
        QCOMPARE(Query(*target, "SELECT max(idkey) FROM grande"), count);
        QVERIFY(!Memo("Memo3").contains("Import terminato."));
        QVERIFY(Child<QPushButton>("BitBtn10")->isHidden());
        QVERIFY(Pages()->isEnabled());
        QVERIFY(Child<QPushButton>("BitBtn7")->isEnabled());
        QCOMPARE(form->isVisible(), !quitting);
        if (quitting) {
            QCOMPARE(box.Shown.size(), 1);
            QCOMPARE(box.Shown[0].Title, QString("Conferma"));
        } else {
            QVERIFY(box.Shown.isEmpty());
        }
    }

    // The server ended the wizard's session (as a restart does): "Importa" connects again.
    void importConnectsAgainAfterTheServerDroppedTheConnection()
    {
        const auto target = Target("postgresql");
        if (!target) QSKIP("no PostgreSQL test server (run through ctest)");
        target->Execute("DROP TABLE IF EXISTS wiz_riconnessione");
        Start("postgresql");
        Click("BitBtn8");
        QCOMPARE(box.Texts(), QStringList{"Test: Connessione riuscita "});
        const std::string pid =
            form->ZConnection1().Driver().QueryValue("SELECT pg_backend_pid()").value_or("0");
        QCOMPARE(Query(*target,
                       QString("SELECT pg_terminate_backend(%1)").arg(QString::fromStdString(pid))),
                 QString("t"));
        box.Shown.clear();
        Choose(Fixture(kCp1251));
        GoToImport("wiz_riconnessione");
        QCOMPARE(Pages()->currentIndex(), int(kImport));
        Click("BitBtn7");
        QCOMPARE(box.Texts(), QStringList{"Import: Import terminato."});
        QCOMPARE(Query(*target, "SELECT count(*) FROM wiz_riconnessione"), QString("4"));
    }

    // "Ordine" offers the table's tags: the preview and the import follow the chosen one,
    // and the summary names it.
    void chosenOrderIsPreviewedAndImported()
    {
        const auto target = Target("sqlite");
        Start("sqlite");
        Choose(Fixture("DBASE4_MDX_SIX_TAGS.DBF"));
        auto* ordine = Child<QComboBox>("ComboBox2");
        QVERIFY(ordine->isEnabled());
        QCOMPARE(ordine->currentText(), QString("dei record nel file"));
        const int name = ordine->findData(QString("NAME"));
        QVERIFY(name > 0);
        const QString stored = Preview()->index(0, 0).data().toString();
        ordine->setCurrentIndex(name);
        const QString first = Preview()->index(0, 0).data().toString();
        QVERIFY(first != stored);

        GoToImport("ordinati");
        QVERIFY2(Memo("Memo3").contains("\nRecords nell'ordine dell'indice 'NAME'"),
                 qPrintable(Memo("Memo3")));
        // The progress runs over the 120 records the tag lists, deleted ones included.
        QStringList statuses;
        QTimer watch;
        connect(&watch, &QTimer::timeout, [&] { statuses << Status(); });
        watch.start(0);
        Click("BitBtn7");
        watch.stop();
        for (const QString& status : statuses)
            QVERIFY2(QRegularExpression("^(Importati \\d+ su 120|Completato.*)$")
                         .match(status)
                         .hasMatch(),
                     qPrintable(status));
        QCOMPARE(box.Texts(), QStringList{"Import: Import terminato."});
        QCOMPARE(Query(*target, "SELECT NAME FROM ordinati ORDER BY idkey LIMIT 1"), first);
        // Counted against the file's records, not the index's guess at them.
        QCOMPARE(Status(), QString("Completato: importati 113 su 113, 7 cancellati non importati"));
        QCOMPARE(Bar()->maximum(), 113);
    }

    // "Ordine" lists every tag of the production index and every .ndx file beside the
    // table whose key the table can compute, whatever the case of its name; a .ndx made
    // for another table's fields is left out, and said so in the box's tip. The box is
    // as wide as its longest entry.
    void ordineListsEveryTagAndNdxFile_data()
    {
        QTest::addColumn<QString>("table");    // in the shared folder, or copied as below
        QTest::addColumn<QString>("ndxCopy");  // the table's .ndx copied beside it as this
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("refused");  // in the tip; empty: no tip
        QTest::addColumn<int>("keyColumn");    // the preview's column the last entry sorts
        QTest::newRow("production index only")
            << "DBASE4_MDX_TWO_TAGS.DBF"
            << "" << QStringList{"dei record nel file", "TEST1", "TEST2"}
            << "dbase3_ndx_character_key.ndx" << 1;
        QTest::newRow("tags and .ndx files") << "DBASE4_MDX_SIX_TAGS.DBF"
                                             << ""
                                             << QStringList{"dei record nel file",
                                                            "NAME",
                                                            "QTYTAG",
                                                            "PRICE",
                                                            "CITYNAME",
                                                            "UPNAME",
                                                            "BORNSTR",
                                                            "DBASE4_MDX_SIX_TAGS_NAME.NDX",
                                                            "DBASE4_MDX_SIX_TAGS_QTY.NDX"}
                                             << "dbase3_ndx_numeric_key.ndx" << 2;
        QTest::newRow(".ndx only, in upper case")
            << "dbase3_ndx_character_key.dbf"
            << "CARATTERI.NDX" << QStringList{"dei record nel file", "CARATTERI.NDX"} << "" << 0;
    }
    void ordineListsEveryTagAndNdxFile()
    {
        QFETCH(QString, table);
        QFETCH(QString, ndxCopy);
        QFETCH(QStringList, entries);
        QFETCH(QString, refused);
        QFETCH(int, keyColumn);
        QString path = Fixture(table.toUtf8().constData());
        if (!ndxCopy.isEmpty()) {
            // Alone in a folder of its own, its index under another name.
            QVERIFY(QDir(home->Dir.path()).mkpath("ordini"));
            const QString copy = home->FilePath("ordini/caratteri.dbf");
            QVERIFY(QFile::copy(path, copy));
            QVERIFY(QFile::copy(path.chopped(4) + ".ndx", home->FilePath("ordini/" + ndxCopy)));
            path = copy;
        }
        Start("sqlite");
        Choose(path);
        auto* ordine = Child<QComboBox>("ComboBox2");
        QStringList shown;
        for (int i = 0; i < ordine->count(); ++i) shown << ordine->itemText(i);
        QCOMPARE(shown, entries);
        QVERIFY(ordine->isEnabled());
        QVERIFY2(ordine->toolTip().contains(refused), qPrintable(ordine->toolTip()));
        QCOMPARE(ordine->toolTip().isEmpty(), refused.isEmpty());
        QTRY_VERIFY(ordine->width() >= ordine->sizeHint().width());  // once laid out
        QVERIFY(box.Shown.isEmpty());

        // The last entry gives its key order to the preview.
        QVERIFY(!SortedBy(keyColumn));
        ordine->setCurrentIndex(ordine->count() - 1);
        QVERIFY(box.Shown.isEmpty());
        QVERIFY(Preview()->rowCount() > 1);
        QVERIFY(SortedBy(keyColumn));
    }

    // "Filtro" keeps the records its expression accepts, in the preview and in the import,
    // and the outcome counts the ones it left out.
    void typedFilterIsPreviewedAndImported()
    {
        const auto target = Target("sqlite");
        Start("sqlite");
        Choose(QString(TESSOMAR_TEST_DATA_DIR) + "/dbf/wide_numbers.dbf");
        auto* filtro = Child<QLineEdit>("Edit3");
        QVERIFY(filtro->isEnabled());
        QCOMPARE(Preview()->rowCount(), 2);
        TypeFilter("WIDE > 0");
        QCOMPARE(Preview()->rowCount(), 1);

        GoToImport("filtrati");
        QVERIFY(Memo("Memo3").contains("WIDE > 0"));
        Click("BitBtn7");
        QCOMPARE(box.Texts(), QStringList{"Import: Import terminato."});
        QCOMPARE(Query(*target, "SELECT count(*) FROM filtrati"), QString("1"));
        QVERIFY2(Status().contains("1 escluso dal filtro"), qPrintable(Status()));

        // Another table opens unfiltered.
        Choose(QString(TESSOMAR_TEST_DATA_DIR) + "/dbf/binary_memo.dbf");
        QCOMPARE(filtro->text(), QString());
        QCOMPARE(Preview()->rowCount(), 3);
    }

    // The filter as typed key by key and applied with Enter, which stays on the page: one
    // that cannot be used is told under the field, marks it and keeps "Avanti" disabled,
    // with no box; the count tells the records the filter keeps.
    void filterStatesFollowTheTypedText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("error");  // part of the message under the field; empty: none
        QTest::addColumn<int>("rows");       // the preview's rows afterwards
        QTest::addColumn<QString>("counts");
        const QString all = "(2 record nel file)";
        QTest::newRow("accepted") << "WIDE > 0"
                                  << "" << 1 << "(2 record nel file, 1 con il filtro)";
        QTest::newRow("keeping none") << "WIDE > 0 .AND. WIDE < 0"
                                      << "" << 0 << "(2 record nel file, 0 con il filtro)";
        QTest::newRow("two operators") << "WIDE > > 5"
                                       << "non è valido" << 2 << all;
        QTest::newRow("unknown field")
            << "PREZZO > 5"
            << "il campo \"PREZZO\" non esiste nella tabella" << 2 << all;
        QTest::newRow("not true or false") << "WIDE + 1"
                                           << "non è valido" << 2 << all;
        QTest::newRow("unclosed text") << "WIDE = \"5"
                                       << "non è valido" << 2 << all;
    }
    void filterStatesFollowTheTypedText()
    {
        QFETCH(QString, typed);
        QFETCH(QString, error);
        QFETCH(int, rows);
        QFETCH(QString, counts);
        Start("sqlite");
        Activate();
        Choose(QString(TESSOMAR_TEST_DATA_DIR) + "/dbf/wide_numbers.dbf");
        auto* filtro = Child<QLineEdit>("Edit3");
        auto* message = Child<QLabel>("Label17");
        TypeFilter(typed);
        QCOMPARE(Pages()->currentIndex(), int(kSource));  // Enter filtered, and went nowhere
        QVERIFY(box.Shown.isEmpty());
        QCOMPARE(Preview()->rowCount(), rows);
        QCOMPARE(Child<QLabel>("Label14")->text(), counts);
        QCOMPARE(Child<QPushButton>("BitBtn3")->isEnabled(), error.isEmpty());
        QCOMPARE(message->isVisible(), !error.isEmpty());
        QVERIFY2(message->text().contains(error), qPrintable(message->text()));
        QCOMPARE(filtro->toolTip(), message->text());
        QCOMPARE(filtro->palette().color(QPalette::Base) != QPalette().color(QPalette::Base),
                 !error.isEmpty());
        if (error.isEmpty()) return;

        // Going on anyway (the tab) comes back here and says why.
        SelectTab(kDestination);
        QCOMPARE(Pages()->currentIndex(), int(kSource));
        QCOMPARE(box.Shown.size(), 1);
        QVERIFY2(box.Shown[0].Text.startsWith("Il filtro non si può usare: correggilo o "
                                              "cancellalo."),
                 qPrintable(box.Shown[0].Text));
        QCOMPARE(Focused(), QString("Edit3"));

        // Cleared, the filter is gone at once and the table can go on.
        filtro->selectAll();
        Key(Qt::Key_Backspace);
        QVERIFY(message->isHidden());
        QVERIFY(Child<QPushButton>("BitBtn3")->isEnabled());
        QCOMPARE(Preview()->rowCount(), 2);
        QCOMPARE(Child<QLabel>("Label14")->text(), QString("(2 record nel file)"));
    }

    // A filter typed and not yet applied is applied by the way on: one that works goes
    // into the import, one that cannot be used keeps the user on "Sorgente".
    void filterNotYetAppliedIsAppliedOnTheWayOn()
    {
        Start("sqlite");
        Choose(QString(TESSOMAR_TEST_DATA_DIR) + "/dbf/wide_numbers.dbf");
        Child<QLineEdit>("Edit3")->setText("WIDE > 0");
        GoToImport("filtrati");
        QCOMPARE(Pages()->currentIndex(), int(kImport));
        QVERIFY(Memo("Memo3").contains("Solo i record per cui vale il filtro 'WIDE > 0'"));
        QCOMPARE(Preview()->rowCount(), 1);
    }

    // The preview: field names in the table's code page, columns no wider than a maximum,
    // the records in the file counted, the whole path in the tip.
    void previewShowsNamesCountAndPath()
    {
        Start("sqlite");
        const QString cyrillic = QString(TESSOMAR_TEST_DATA_DIR) + "/dbf/cyrillic_field_names.dbf";
        Choose(cyrillic);
        QCOMPARE(Preview()->headerData(0, Qt::Horizontal).toString(), QString("ИМЯ"));
        QCOMPARE(Preview()->headerData(1, Qt::Horizontal).toString(), QString("ЦЕНА"));
        QCOMPARE(Child<QLabel>("Label12")->toolTip(), cyrillic);

        // A picture in a memo shows as bytes, not as letters.
        Choose(QString(TESSOMAR_TEST_DATA_DIR) + "/dbf/binary_memo.dbf");
        QVERIFY2(QRegularExpression("^\\(dati binari, [0-9.]+ byte\\)$")
                     .match(Preview()->index(1, 1).data().toString())
                     .hasMatch(),
                 qPrintable(Preview()->index(1, 1).data().toString()));

        Choose(Fixture(kCp437Memo));
        QCOMPARE(Child<QLabel>("Label14")->text(), QString("(5 record nel file)"));
        auto* codifica = Child<QComboBox>("ComboBox1");
        QTRY_VERIFY(codifica->width() >= codifica->sizeHint().width());
        auto* grid = Child<QTableView>("DBGrid1");
        // The last column stretches to the grid's edge; the others fit their contents.
        for (int column = 0; column + 1 < Preview()->columnCount(); ++column)
            QVERIFY(grid->columnWidth(column) <= 300);
        QVERIFY(grid->columnWidth(1) < grid->columnWidth(0));  // QTY beside a name
    }

    // A table whose memo file is missing goes on only when the user accepts empty memos.
    void missingMemoFileIsAskedAbout()
    {
        Start("sqlite");
        box.Answers = {false};
        Choose(Fixture("dbase3_memo_file_missing.dbf"));
        QCOMPARE(box.Shown.size(), 1);
        QCOMPARE(box.Shown[0].Title, QString("Attenzione"));
        QVERIFY2(box.Shown[0].Text.contains("non c'è"), qPrintable(box.Shown[0].Text));
        QVERIFY(!Child<QPushButton>("BitBtn3")->isEnabled());
        QCOMPARE(Preview()->rowCount(), 0);

        box.Shown.clear();
        Choose(Fixture("dbase3_memo_file_missing.dbf"));
        QCOMPARE(box.Shown.size(), 1);
        QVERIFY(Child<QPushButton>("BitBtn3")->isEnabled());
        // The summary says so too.
        GoToImport("senza_memo");
        QVERIFY2(Memo("Memo3").section(u'\n', -1).startsWith(
                     "Campi memo importati vuoti: manca il file dei memo '"),
                 qPrintable(Memo("Memo3")));
    }

private:
    // The destination named in the connection list: an SQLite file of the test, or the
    // PostgreSQL test server; nothing when that server is not running.
    std::unique_ptr<sql::TSqlDriver> Target(const QString& dbtype)
    {
        sql::TConnectionParams params;
        if (dbtype == "sqlite") {
            database = home->FilePath("destinazione.db").toStdString();
            params.Database = database;
            return sql::OpenDriver(sql::TDialect::sdSQLite, params);
        }
        const auto server = tessomar::testing::TPgTestServer::Find();
        if (!server) return nullptr;
        database = server->Database;
        params = {server->Host, server->Port, server->Database, server->User, server->Password};
        pgLine = server->Host + "," + std::to_string(server->Port) + "," + server->User + "," +
                 server->Password + "," + server->Database;
        return sql::OpenDriver(sql::TDialect::sdPostgreSQL, params);
    }
    static QString Query(sql::TSqlDriver& driver, const QString& statement)
    {
        return QString::fromStdString(driver.QueryValue(statement.toStdString()).value_or("NULL"));
    }

    // Opens the window on a list whose one connection, "Destinazione", is the target.
    void Start(const QString& dbtype)
    {
        if (database.empty()) Target(dbtype);
        QFile list(home->FilePath("servers.csv"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write("descr,host,port,user,pass,database,dbtype\n");
        if (dbtype == "sqlite")
            list.write("Destinazione,,0,,," + QByteArray::fromStdString(database) + ",sqlite\n");
        else
            list.write("Destinazione," + QByteArray::fromStdString(pgLine) + ",postgresql\n");
        list.close();
        form = std::make_unique<TForm1>(box, list.fileName(), home->FilePath("tessomar.db"));
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

    template <class T>
    T* Child(const QString& name) const
    {
        return tessomar::app::test::Child<T>(form.get(), name);
    }
    QTabWidget* Pages() const { return Child<QTabWidget>("PageControl1"); }
    TOpenDialog* Dialog() const { return Child<TOpenDialog>("OpenDialog1"); }
    QAbstractItemModel* Preview() const { return Child<QTableView>("DBGrid1")->model(); }
    QString PreviewRow(int row) const
    {
        QStringList cells;
        for (int column = 0; column < Preview()->columnCount(); ++column)
            cells << Preview()->index(row, column).data().toString();
        return cells.join(u'|');
    }
    // Whether the preview's rows read so far rise in the column, as numbers where both are.
    bool SortedBy(int column) const
    {
        for (int row = 1; row < Preview()->rowCount(); ++row) {
            const QString before = Preview()->index(row - 1, column).data().toString();
            const QString after = Preview()->index(row, column).data().toString();
            bool numbers = false, second = false;
            const double a = before.toDouble(&numbers), b = after.toDouble(&second);
            if (numbers && second ? a > b : before > after) return false;
        }
        return true;
    }
    QProgressBar* Bar() const { return Child<QProgressBar>("ProgressBar1"); }
    QString Status() const { return Child<TStatusPanel>("MsgPanel")->Caption(); }
    QString Memo(const QString& name) const { return Child<QPlainTextEdit>(name)->toPlainText(); }
    void Click(const QString& name) { QTest::mouseClick(Child<QPushButton>(name), Qt::LeftButton); }
    void SelectTab(int index) { Pages()->setCurrentIndex(index); }

    // Gives the window the keyboard; on an X server without a window manager it must ask.
    void Activate()
    {
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }
    QString Focused() const
    {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    }
    static void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }
    // Types a filter key by key into "Filtro" as a user does, and applies it with Enter.
    void TypeFilter(const QString& text)
    {
        auto* filtro = Child<QLineEdit>("Edit3");
        filtro->setFocus();
        filtro->selectAll();
        QTest::keyClicks(filtro, text);
        QTest::keyClick(filtro, Qt::Key_Return);
    }
    // Tabs on until the named control has the focus.
    void TabTo(const QString& name)
    {
        for (int i = 0; i < 30 && Focused() != name; ++i) Key(Qt::Key_Tab);
        QCOMPARE(Focused(), name);
    }
    // A dBase III table of `records` records numbered from 1 in one text field.
    static void WriteNumberedTable(const QString& path, int records)
    {
        constexpr int kWidth = 10;
        QByteArray table(32, '\0');
        table[0] = 0x03;
        qToLittleEndian<quint32>(records, table.data() + 4);
        qToLittleEndian<quint16>(32 + 32 + 1, table.data() + 8);
        qToLittleEndian<quint16>(1 + kWidth, table.data() + 10);
        QByteArray field(32, '\0');
        field.replace(0, 4, "NAME");
        field[11] = 'C';
        field[16] = kWidth;
        table += field + '\r';
        for (int i = 1; i <= records; ++i)
            table += ' ' + QByteArray::number(i).leftJustified(kWidth);
        table += '\x1a';
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(table);
    }

    // Chooses a file on "Sorgente" as the user would through the dialog.
    void Choose(const QString& path)
    {
        if (Pages()->currentIndex() != kSource) Click("BitBtn1");
        Dialog()->Chooser = [path](const TOpenDialog&) { return std::optional<QString>(path); };
        Click("Button1");
    }
    // From "Sorgente" to "Importazione" with the given table name.
    void GoToImport(const QString& table)
    {
        SelectTab(kDestination);
        Child<QLineEdit>("Edit1")->setText(table);
        Click("BitBtn5");
    }

    std::unique_ptr<TPrivateHome> home;
    TScriptedMessageBox box;
    std::unique_ptr<TForm1> form;
    std::string database;
    std::string pgLine;
};

TESSOMAR_APP_TEST_MAIN(TestWizardImport)
#include "wizard_import_test.moc"
