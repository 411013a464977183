// The "Server" page: the connection list file, its grid, edits and navigator, the copy of
// the current record into the connection, and the connection test.

#include "app/server_page.h"

#include <sys/stat.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <memory>

#include "app/main_form.h"
#include "app_test.h"
#include "pg_test_server.h"
#include "sdf/delimited_dataset.h"
#include "sql/zconnection.h"

using namespace tessomar::app;
// Checks the page that keeps the saved connections: what is read from the list file, what the
// grid, the edits and the navigator do to a record, and what reaches the connection. A test
// prepares servers.csv if it needs one, opens a new main window on it with Start, and then acts by
// clicks and key events. The file has to be ready before Start, because the window reads it on
// opening. Results are read from Connection, from the bytes on disk through ReadList, and from
// box. The declaration below lets a test table have a column of type TAnswer.
Q_DECLARE_METATYPE(tessomar::app::TAnswer)
using tessomar::app::test::TPrivateHome;
using tessomar::app::test::TScriptedMessageBox;

namespace {

// The order of the columns for the records below, each with seven fields.
// aMissingColumnIsADataLayerErrorOfTheTest writes a header of its own, without "pass".
constexpr char kHeader[] = "descr,host,port,user,pass,database,dbtype\n";

}  // namespace

class TestServerPage : public QObject {
    Q_OBJECT
private slots:
    // Each test and each table row gets a new home, so no list file is left over from an earlier
    // run.
    void init()
    {
        home = std::make_unique<TPrivateHome>();
        box = TScriptedMessageBox{};
        TApplication::Instance()->SetMessages(&box);
    }
    void cleanup()
    {
        // The window is closed while the application still has the box, so a message that comes up
        // on closing is recorded.
        form.reset();
        TApplication::Instance()->SetMessages(nullptr);
    }

    // A missing file, an empty one and one of blank lines all count as a first start. A file with
    // just the header does not; see anEmptyListKeepsThePlaceholders.
    void firstStartGetsTheSqliteConnection_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("missing") << false << QByteArray();
        QTest::newRow("empty") << true << QByteArray();
        QTest::newRow("blank lines") << true << QByteArray("  \n\t\n\n");
    }
    void firstStartGetsTheSqliteConnection()
    {
        QFETCH(bool, exists);
        QFETCH(QByteArray, contents);
        if (exists) WriteList(contents);
        Start();
        const QString database = home->FilePath("tessomar.db");
        // The new record is already on disk once the window is open, with nothing clicked or saved
        // by the user.
        QCOMPARE(ReadList(),
                 QByteArray(kHeader) + "SQLite locale,,0,,," + database.toUtf8() + ",sqlite\n");
        // The list holds passwords as plain text, so no one but its owner may read or write it.
        QCOMPARE(Mode(), 0600);
        QCOMPARE(GridTexts(), QStringList{"SQLite locale"});
        QCOMPARE(Grid()->model()->headerData(0, Qt::Horizontal).toString(), QString("Connessione"));
        QCOMPARE(Connection().Protocol, std::string("sqlite"));
        QCOMPARE(Connection().Database, database.toStdString());
        QCOMPARE(Connection().Port, 0);
        QCOMPARE(Edit("DBEdit6")->toolTip(), database);  // a path longer than the edit

        Click("BitBtn8");
        // The text ends in a space, and the comparison is exact.
        QCOMPARE(box.Texts(), QStringList{"Test: Connessione riuscita "});
        QCOMPARE(box.Shown[0].Icon, TMsgIcon::miInformation);
        QVERIFY(Connection().Connected());
    }

    void theFirstRecordFillsTheConnectionBeforeAnythingIsTouched()
    {
        // The host holds a single backslash, doubled here for C++. It has to reach the connection
        // unchanged, as the name of a server and its instance.
        WriteList(QByteArray(kHeader) +
                  "Produzione,db1\\sql2019,5433,anna,segreta,erp,postgresql\n" +
                  "Prova,localhost,0,,,test,mssql\n");
        Start();
        QCOMPARE(Connection().HostName, std::string("db1\\sql2019"));
        QCOMPARE(Connection().Port, 5433);
        QCOMPARE(Connection().User, std::string("anna"));
        QCOMPARE(Connection().Password, std::string("segreta"));
        QCOMPARE(Connection().Database, std::string("erp"));
        QCOMPARE(Connection().Protocol, std::string("postgresql"));

        QCOMPARE(Edit("DBEdit1")->text(), QString("Produzione"));
        QCOMPARE(Edit("DBEdit2")->text(), QString("db1\\sql2019"));
        QCOMPARE(Edit("DBEdit3")->text(), QString("5433"));
        QCOMPARE(Edit("DBEdit5")->text(), QString("segreta"));
        // The edit holds the real password and only its display is masked.
        QCOMPARE(Edit("DBEdit5")->echoMode(), QLineEdit::Password);
        QCOMPARE(Combo()->currentText(), QString("postgresql"));
        QStringList types;
        for (int i = 0; i < Combo()->count(); ++i) types << Combo()->itemText(i);
        // The choices and their order are fixed. The box cannot be edited, so a type outside this
        // list can come only from the file itself.
        QCOMPARE(types,
                 QStringList({"mssql", "postgresql", "postgresql-7", "postgresql-8", "sqlite"}));
        QVERIFY(!Combo()->isEditable());
        QCOMPARE(GridTexts(), QStringList({"Produzione", "Prova"}));
    }

    void gridSelectionMovesTheConnectionAndEditsWaitForTheNextMove()
    {
        WriteList(QByteArray(kHeader) + "Uno,host1,1,,,db1,postgresql\n" +
                  "Due,host2,2,,,db2,mssql\n");
        Start();
        SelectRow(1);
        QCOMPARE(Connection().HostName, std::string("host2"));
        QCOMPARE(Connection().Protocol, std::string("mssql"));
        QCOMPARE(Edit("DBEdit1")->text(), QString("Due"));

        // The current record is the last of the two, and yet nbNext and nbLast are enabled: the
        // buttons follow the state of the list, not the position in it.
        QCOMPARE(EnabledButtons(), QStringList({"nbFirst", "nbPrior", "nbNext", "nbLast",
                                                "nbInsert", "nbDelete", "nbEdit", "nbRefresh"}));
        // The first key puts the record into edit. The movement buttons then go off together with
        // nbEdit and nbRefresh, while nbPost and nbCancel come on.
        Type(Edit("DBEdit2"), "nuovo");
        QCOMPARE(List().State(), tessomar::dataset::dsEdit);
        QCOMPARE(EnabledButtons(), QStringList({"nbInsert", "nbDelete", "nbPost", "nbCancel"}));
        QCOMPARE(Connection().HostName, std::string("host2"));  // not before a move or a test

        SelectRow(0);  // posts the edit
        QCOMPARE(Connection().HostName, std::string("host1"));
        SelectRow(1);
        // "nuovo" was typed at the end of "host2", and the move away from the record saved it. The
        // connection gets the new name only now that the record is current again.
        QCOMPARE(Connection().HostName, std::string("host2nuovo"));

        // The grid's own editor writes the description the same way.
        QVERIFY(Grid()->model()->setData(Grid()->model()->index(0, 0), "Primo"));
        // The write went to row 0 while row 1 was current, so it also made row 0 the current
        // record, and the connection followed.
        QCOMPARE(Connection().HostName, std::string("host1"));
        QCOMPARE(Edit("DBEdit1")->text(), QString("Primo"));
        NavigatorClick("nbPost");
        form.reset();
        QCOMPARE(ReadList(), QByteArray(kHeader) + "Primo,host1,1,,,db1,postgresql\n" +
                                 "Due,host2nuovo,2,,,db2,mssql\n");
        QVERIFY(box.Shown.isEmpty());
    }

    void insertedRecordsAndDeletionsAreWrittenBackOwnerOnly()
    {
        WriteList(QByteArray(kHeader) + "Uno,host1,1,,,db1,postgresql\n" +
                  "Due,host2,2,,,db2,mssql\n");
        // Starts from a file that others can read, to show that the program narrows the
        // permissions of an existing file and not just of one it creates.
        QFile::setPermissions(
            ListPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        Start();
        NavigatorClick("nbInsert");
        // A new record starts with port 0 and its other fields empty. The connection follows it at
        // once and so loses the settings of the record that was current before.
        QCOMPARE(Edit("DBEdit3")->text(), QString("0"));
        QCOMPARE(form->focusWidget(), Edit("DBEdit1"));
        QCOMPARE(Connection().Port, 0);
        QCOMPARE(Connection().HostName, std::string());
        QCOMPARE(Connection().Protocol, std::string());

        Type(Edit("DBEdit1"), "Società");
        // QComboBox emits activated only for a choice made by the user. setCurrentIndex would
        // change the text shown without that signal, so it is emitted by hand.
        Combo()->activated(Combo()->findText("sqlite"));  // as a user's choice does
        Type(Edit("DBEdit6"), "x.db");
        NavigatorClick("nbPost");
        QCOMPARE(GridTexts().size(), 3);
        QVERIFY(GridTexts().contains("Società"));
        // Written at once, not when the program ends.
        QVERIFY2(ReadList().contains("Società,,0,,,x.db,sqlite\n"), ReadList().constData());

        // The row is looked up by its text, so the test does not depend on where the new record
        // was placed.
        SelectRow(GridTexts().indexOf("Due"));
        // The first answer declines and the second accepts. Both attempts ask, and only the second
        // removes the record.
        box.Answers = {false};
        NavigatorClick("nbDelete");
        QCOMPARE(GridTexts().size(), 3);
        box.Answers = {true};
        NavigatorClick("nbDelete");
        QCOMPARE(box.Texts(),
                 QStringList({"Conferma: Eliminare il record?", "Conferma: Eliminare il record?"}));
        QVERIFY(!GridTexts().contains("Due"));
        // The deletion too is on disk while the window is still open.
        QVERIFY(!ReadList().contains("Due"));
        QCOMPARE(Mode(), 0600);

        // Closing must neither bring the deleted record back nor lose the new one, nor widen the
        // permissions again.
        form.reset();
        const QByteArray written = ReadList();
        QVERIFY2(written.contains("Società,,0,,,x.db,sqlite\n"), written.constData());
        QVERIFY(written.contains("Uno,host1,1,,,db1,postgresql\n"));
        QVERIFY(!written.contains("Due"));
        QCOMPARE(Mode(), 0600);
    }

    // Typing as a user does: spaces at the end and in the middle, the cursor and the
    // selection stay where the user types, and what is stored is what was typed.
    void typingKeepsSpacesCursorAndSelection()
    {
        WriteList(QByteArray(kHeader) + "PG,host1,1,anna,segreta,db1,postgresql\n");
        Start();
        QLineEdit* descr = Edit("DBEdit1");
        Type(descr, " ");
        QCOMPARE(descr->text(), QString("PG "));
        Type(descr, "prova");
        QCOMPARE(descr->text(), QString("PG prova"));
        // The cursor stands between "PG" and " prova". Two characters typed there give "PGXY
        // prova" and must leave the cursor at 4; an edit refilled from the record after each key
        // could send it elsewhere.
        descr->setCursorPosition(2);
        TypeHere(descr, "XY");
        QCOMPARE(descr->text(), QString("PGXY prova"));
        QCOMPARE(descr->cursorPosition(), 4);
        // The first four characters, "PGXY", are replaced by one key, which leaves "Z prova" with
        // the cursor at 1.
        descr->setSelection(0, 4);
        TypeHere(descr, "Z");
        QCOMPARE(descr->text(), QString("Z prova"));
        QCOMPARE(descr->cursorPosition(), 1);
        Type(Edit("DBEdit5"), " con spazio");
        // Goes back to the first edit after typing in another one, so both changes belong to the
        // same unsaved record.
        Type(descr, " ");
        QCOMPARE(descr->text(), QString("Z prova "));
        NavigatorClick("nbPost");
        // A space left last is not stored (the list pads its fields): the edit says so.
        QCOMPARE(descr->text(), QString("Z prova"));
        QCOMPARE(List().FieldByName("descr").AsString(), std::string("Z prova"));
        // The space inside the password is kept, and the connection has the new value as soon as
        // the record is saved.
        QCOMPARE(Connection().Password, std::string("segreta con spazio"));
        QVERIFY(ReadList().contains("Z prova,host1,1,anna,segreta con spazio,db1,postgresql\n"));
        QVERIFY(box.Shown.isEmpty());
    }

    // Edits not saved are offered when the user leaves the page or closes the window:
    // "Sì" saves them (the summary and the import then use them), "No" drops them, and
    // "Annulla" stays on the page with the edits as they were.
    void unsavedEditsAreOfferedForSaving_data()
    {
        QTest::addColumn<bool>("closing");
        QTest::addColumn<TAnswer>("answer");
        QTest::addColumn<QString>("host");  // the host the connection then has
        QTest::addColumn<bool>("stayed");   // on the page, still editing, the window open
        QTest::newRow("leaving, Sì saves") << false << TAnswer::anYes << "host1x" << false;
        QTest::newRow("leaving, No drops") << false << TAnswer::anNo << "host1" << false;
        QTest::newRow("leaving, Annulla stays") << false << TAnswer::anCancel << "host1" << true;
        QTest::newRow("closing, Sì saves") << true << TAnswer::anYes << "host1x" << false;
        QTest::newRow("closing, No drops") << true << TAnswer::anNo << "host1" << false;
        QTest::newRow("closing, Annulla stays") << true << TAnswer::anCancel << "host1" << true;
    }
    void unsavedEditsAreOfferedForSaving()
    {
        QFETCH(bool, closing);
        QFETCH(TAnswer, answer);
        QFETCH(QString, host);
        QFETCH(bool, stayed);
        WriteList(QByteArray(kHeader) + "Uno,host1,1,,,db1,postgresql\n");
        Start();
        Type(Edit("DBEdit2"), "x");
        // The answer given to the question with three choices that the next step brings up.
        box.Questions = {answer};
        if (closing)
            form->close();
        else
            Click("BitBtn1");
        QCOMPARE(box.Texts(), QStringList{"Conferma: La connessione \"Uno\" ha modifiche non "
                                          "salvate. Salvarle?"});
        QCOMPARE(Connection().HostName, host.toStdString());
        // The file must agree with the connection: "host1x" after "Sì" and "host1" otherwise, also
        // when the user stays with the edit still open.
        QCOMPARE(ReadList(),
                 QByteArray(kHeader) + "Uno," + host.toUtf8() + ",1,,,db1,postgresql\n");
        // The window is gone only when it was being closed and the user did not choose "Annulla".
        QCOMPARE(form->isVisible(), !closing || stayed);
        // With the window closed there is no page left to look at.
        if (closing && !stayed) return;
        QCOMPARE(Child<QTabWidget>("PageControl1")->currentIndex(), stayed ? 0 : 1);
        // After "No" the edit shows the stored host again, while after "Annulla" it still holds
        // the text that was typed.
        QCOMPARE(Edit("DBEdit2")->text(), stayed ? QString("host1x") : host);
        QCOMPARE(List().State(), stayed ? tessomar::dataset::dsEdit : tessomar::dataset::dsBrowse);
    }

    // A connection without "Tipo DB" could reach no server: saving it is refused, naming
    // the field, and the record waits in edit for the type; nothing is written.
    void aConnectionWithoutTypeIsNotSaved_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("saved with the navigator") << "nbPost";
        QTest::newRow("saved on leaving the page") << "BitBtn1";
        // "close" is no component name; the test turns it into a call of close on the window.
        QTest::newRow("saved on closing the window") << "close";
    }
    void aConnectionWithoutTypeIsNotSaved()
    {
        QFETCH(QString, how);
        WriteList(QByteArray(kHeader) + "Uno,host1,1,,,db1,postgresql\n");
        Start();
        // Taken after Start, so it is the file as the open window left it and not merely as it was
        // written above.
        const QByteArray before = ReadList();
        NavigatorClick("nbInsert");
        Type(Edit("DBEdit1"), "Senza tipo");
        Type(Edit("DBEdit6"), "x.db");
        if (how == "close")
            form->close();
        else if (how == "BitBtn1")
            Click("BitBtn1");
        else
            NavigatorClick("nbPost");
        // Leaving the page or closing the window may first ask whether to save. The filter keeps
        // just the refusal, so one expected text serves all three ways.
        const QStringList told = box.Texts().filter("Orbel Tessomar");
        QCOMPARE(told, QStringList{"Orbel Tessomar: La connessione non si può salvare:\nil "
                                   "campo \"Tipo DB\" è vuoto: scegli dall'elenco il tipo del "
                                   "database."});
        QCOMPARE(List().State(), tessomar::dataset::dsInsert);
        QCOMPARE(ReadList(), before);
        QVERIFY(form->isVisible());
        QCOMPARE(Child<QTabWidget>("PageControl1")->currentIndex(), 0);
        // The focus goes to the field that has to be filled in. The cast gives QCOMPARE two
        // pointers of the same type.
        QCOMPARE(form->focusWidget(), static_cast<QWidget*>(Combo()));

        // With a type it goes.
        Combo()->activated(Combo()->findText("sqlite"));
        // The record refused before is the one saved now, with what was typed and port 0 from the
        // insertion.
        NavigatorClick("nbPost");
        QVERIFY(ReadList().contains("Senza tipo,,0,,,x.db,sqlite\n"));
    }

    // Tab leaves the list for the next control instead of walking its rows.
    void tabLeavesTheList()
    {
        WriteList(QByteArray(kHeader) + "Uno,host1,1,,,db1,postgresql\n" +
                  "Due,host2,2,,,db2,mssql\n");
        Start();
        // Without an active window QApplication::focusWidget is null, and the checks of the focus
        // would say nothing.
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Grid()));
        QTest::keyClick(Grid(), Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != Grid());
        // Tab has not moved the current record: the connection is still that of the first row.
        QCOMPARE(Connection().HostName, std::string("host1"));
        // The key is sent to the grid directly, so it arrives although the focus has moved on.
        QTest::keyClick(Grid(), Qt::Key_Down);
        QCOMPARE(Connection().HostName, std::string("host2"));
    }

    void aPortThatIsNoNumberReachesTheGeneralHandler()
    {
        WriteList(QByteArray(kHeader) + "Uno,host1,1,,,db1,postgresql\n" +
                  "Due,host2,x,u2,,db2,mssql\n");
        Start();
        SelectRow(1);
        QCOMPARE(box.Texts(),
                 QStringList{"Orbel Tessomar: Le impostazioni della connessione scelta non si "
                             "possono usare:\n\"x\" is an invalid integer."});
        // The settings are a mixture now. Host and user come from "Due", while port 1 and
        // "postgresql" are still those of "Uno": the bad port stops the copy, and what was set
        // before it stays.
        QCOMPARE(Connection().HostName, std::string("host2"));
        QCOMPARE(Connection().User, std::string("u2"));
        QCOMPARE(Connection().Port, 1);
        QCOMPARE(Connection().Protocol, std::string("postgresql"));

        // Saved as typed, and told the same way when it is applied.
        box.Shown.clear();
        // The 9 is added at the end, so the port becomes "x9", still no number. The list stores it
        // as text all the same, and the error comes when the saved record is applied to the
        // connection.
        Type(Edit("DBEdit3"), "9");
        NavigatorClick("nbPost");
        QCOMPARE(box.Texts(), QStringList{"Orbel Tessomar: Le impostazioni della connessione "
                                          "scelta non si possono usare:\n\"x9\" is an invalid "
                                          "integer."});
        QVERIFY(ReadList().contains("Due,host2,x9,u2,,db2,mssql\n"));
    }

    void aMissingColumnIsADataLayerErrorOfTheTest()
    {
        WriteList("descr,host,port,user,database,dbtype\nUno,h,0,u,db,sqlite\n");
        Start();
        // On opening, the missing column is reported through the general message. The test button
        // below reports the same cause under its own title and with an error icon.
        QCOMPARE(box.Texts(),
                 QStringList{"Orbel Tessomar: Le impostazioni della connessione scelta non si "
                             "possono usare:\nField not found : \"pass\"."});

        // Edit1 is the name of the destination table. It is filled in so that the check at the end
        // can see it emptied.
        Edit("Edit1")->setText("clienti");
        box.Shown.clear();
        Click("BitBtn8");
        QCOMPARE(box.Texts(), QStringList{"Errore: Si è verificato un errore nella lista delle "
                                          "connessioni. Messaggio tecnico: Field not found : "
                                          "\"pass\""});
        QCOMPARE(box.Shown[0].Icon, TMsgIcon::miError);
        // An error in the list clears the table name, whereas a connection that fails keeps it, as
        // aFailedConnectionReachesTheGeneralHandler checks.
        QCOMPARE(Edit("Edit1")->text(), QString());
    }

    void aFailedConnectionReachesTheGeneralHandler_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("inMessage");
        QTest::newRow("unknown type") << QByteArray("Altro,h,0,u,p,db,oracle\n") << "oracle";
        // Port 1 of the loopback refuses at once: FreeTDS's own message comes back.
        QTest::newRow("SQL Server not listening")
            << QByteArray("SQL,127.0.0.1,1,sa,Segreto99,master,mssql\n") << "";
    }
    void aFailedConnectionReachesTheGeneralHandler()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, inMessage);
        WriteList(QByteArray(kHeader) + record);
        Start();
        Edit("Edit1")->setText("clienti");
        QElapsedTimer timer;
        timer.start();
        Click("BitBtn8");
        // A refused connection must come back soon and not hold the window for a long network
        // timeout.
        QVERIFY(timer.elapsed() < 10000);
        QCOMPARE(box.Shown.size(), 1);
        QCOMPARE(box.Shown[0].Title, QString("Orbel Tessomar"));
        QVERIFY2(box.Shown[0].Text.size() > 1 && box.Shown[0].Text.contains(inMessage),
                 qPrintable(box.Shown[0].Text));
        // Messages can carry the text of the database library, so the password must not turn up in
        // them.
        QVERIFY(!box.Shown[0].Text.contains("Segreto99"));
        QVERIFY(!Connection().Connected());
        QCOMPARE(Edit("Edit1")->text(), QString("clienti"));
    }

    void aListThatIsALinkIsRefusedAndNeverWritten()
    {
        const QString target = home->FilePath("elsewhere.csv");
        QFile elsewhere(target);
        QVERIFY(elsewhere.open(QIODevice::WriteOnly));
        elsewhere.write(QByteArray(kHeader) + "Uno,host1,1,,,db1,postgresql\n");
        elsewhere.close();
        // Others may read the target. This makes it visible if the narrowing of permissions were
        // to follow the link.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        // The first argument is the existing file and the second the link, which stands where the
        // window expects its list.
        QVERIFY(QFile::link(target, ListPath()));
        Start();
        QCOMPARE(box.Texts(),
                 QStringList{"Orbel Tessomar: Il file delle connessioni \"" + ListPath() +
                             "\" è un collegamento simbolico: per sicurezza non "
                             "viene usato."});
        QCOMPARE(GridTexts(), QStringList{});
        // The window is closed before the checks, so anything it does to the file on closing is
        // covered as well.
        form.reset();
        // The link is still a link and was not replaced by a regular file, and its target has kept
        // its permissions.
        QCOMPARE(QFileInfo(ListPath()).symLinkTarget(), target);
        QCOMPARE(QFile::permissions(target) & QFile::ReadOther, QFile::ReadOther);
    }

    void anEmptyListKeepsThePlaceholders()
    {
        // A header without records is a valid list that the user has emptied. Unlike a blank file,
        // it does not get the SQLite connection, and it stays as it is on disk.
        WriteList(kHeader);
        Start();
        QCOMPARE(GridTexts(), QStringList{});
        // With no record to copy from, the connection keeps the values it was created with.
        QCOMPARE(Connection().HostName, std::string("localhost"));
        QCOMPARE(Connection().Protocol, std::string("postgresql-8"));
        QCOMPARE(Edit("DBEdit1")->text(), QString());
        QCOMPARE(ReadList(), QByteArray(kHeader));
    }

    void testAgainstPostgreSql()
    {
        const auto server = tessomar::testing::TPgTestServer::Find();
        // Without a server the test is skipped and does not fail, so the rest can run on any
        // machine.
        if (!server) QSKIP("no PostgreSQL test server (run through ctest)");
        const QByteArray good = QByteArray::fromStdString(
            "PG," + server->Host + "," + std::to_string(server->Port) + "," + server->User + "," +
            server->Password + "," + server->Database + ",postgresql\n");
        // The same server and user with a wrong password, so the refusal comes from the server
        // itself. The type differs as well, which sends a second protocol name through the
        // connection.
        const QByteArray wrong = QByteArray::fromStdString(
            "PG bad," + server->Host + "," + std::to_string(server->Port) + "," + server->User +
            ",NotThePassword42," + server->Database + ",postgresql-8\n");
        WriteList(QByteArray(kHeader) + good + wrong);
        Start();
        Click("BitBtn8");
        QCOMPARE(box.Texts(), QStringList{"Test: Connessione riuscita "});
        QVERIFY(Connection().Connected());

        box.Shown.clear();
        SelectRow(1);
        QVERIFY(!Connection().Connected());  // a move disconnects first
        Click("BitBtn8");
        QCOMPARE(box.Shown.size(), 1);
        QCOMPARE(box.Shown[0].Title, QString("Orbel Tessomar"));
        QVERIFY(!box.Shown[0].Text.contains("NotThePassword42"));
        // The server's own explanation has to reach the user; the case of the word is left open.
        QVERIFY(box.Shown[0].Text.contains("password", Qt::CaseInsensitive));
    }

private:
    QString ListPath() const { return home->FilePath("servers.csv"); }
    // WriteOnly truncates, so the contents replace the whole file. The file is closed when the
    // function ends.
    void WriteList(const QByteArray& contents)
    {
        QFile file(ListPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    // A file that cannot be opened reads as empty, so an unexpected empty result can also mean
    // that the file is missing.
    QByteArray ReadList() const
    {
        QFile file(ListPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The mask drops the bits for the file type and keeps the permissions: 0100600 becomes 0600. A
    // failed stat gives -1, which equals no mode.
    int Mode() const
    {
        struct stat info {};
        return ::stat(QFile::encodeName(ListPath()).constData(), &info) == 0
                   ? int(info.st_mode & 07777)
                   : -1;
    }
    // Opens the window on whatever the list file holds at this moment. The tests call it once
    // each, after preparing the file.
    void Start()
    {
        form = std::make_unique<TForm1>(box, ListPath(), home->FilePath("tessomar.db"));
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

    template <class T>
    T* Child(const char* name) const
    {
        T* child = form->findChild<T*>(name);
        // Ends the whole program with the missing name, so the accessors below never return null.
        if (!child) qFatal("no component %s", name);
        return child;
    }
    QLineEdit* Edit(const char* name) const { return Child<QLineEdit>(name); }
    QComboBox* Combo() const { return Child<QComboBox>("DBComboBox1"); }
    QTableView* Grid() const { return Child<QTableView>("DBGrid2"); }
    tessomar::sql::TZConnection& Connection() const { return form->ZConnection1(); }
    // Like Connection, this is a reference into the window and must not be used after
    // form.reset().
    tessomar::sdf::TDelimitedDataSet& List() const { return form->TabSheet1()->dbsrv(); }
    void Click(const char* name) { QTest::mouseClick(Child<QPushButton>(name), Qt::LeftButton); }
    void NavigatorClick(const char* name)
    {
        QTest::mouseClick(Child<QToolButton>(name), Qt::LeftButton);
    }
    // Gives the names in the order in which the navigator holds its buttons, so comparing the
    // lists checks that order too.
    QStringList EnabledButtons() const
    {
        QStringList names;
        for (auto* button : Child<QWidget>("DBNavigator1")->findChildren<QToolButton*>())
            if (button->isEnabled()) names << button->objectName();
        return names;
    }
    // Reads the first column through the model, so rows scrolled out of view are included.
    QStringList GridTexts() const
    {
        QStringList texts;
        for (int row = 0; row < Grid()->model()->rowCount(); ++row)
            texts << Grid()->model()->index(row, 0).data().toString();
        return texts;
    }
    // Clicks the cell as a user would. visualRect gives coordinates of the viewport, so the event
    // goes to the viewport and not to the grid around it.
    void SelectRow(int row)
    {
        const QRect cell = Grid()->visualRect(Grid()->model()->index(row, 0));
        QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // One key event per character, as a user types (accented letters included).
    static void Type(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        // Moves the cursor behind the text without selecting it; otherwise the keys could land in
        // the middle or replace a selection.
        edit->end(false);
        TypeHere(edit, text);
    }
    // The same where the cursor stands.
    static void TypeHere(QLineEdit* edit, const QString& text)
    {
        // The character travels as the text of the event with no key code, so "à" works like "a".
        // The cursor and the selection are left as the caller set them.
        for (QChar c : text)
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), {});
    }

    std::unique_ptr<TPrivateHome> home;
    TScriptedMessageBox box;
    // Destroyed before box and home, which the window uses through the reference and the paths it
    // was given.
    std::unique_ptr<TForm1> form;
};

TESSOMAR_APP_TEST_MAIN(TestServerPage)
#include "server_page_test.moc"
