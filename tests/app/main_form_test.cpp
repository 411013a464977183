// The main window: start-up state, the gates between the pages (by button and by tab),
// the end of an import, "Nuovo" and the menu.

#include "app/main_form.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <memory>
#include <stdexcept>

#include "app/about_form.h"
#include "app/import_steps.h"
#include "app/source_page.h"
#include "app/status_panel.h"
#include "app_test.h"

using namespace tessomar::app;
using tessomar::app::test::TPrivateHome;
using tessomar::app::test::TScriptedMessageBox;

namespace {

enum { kServer, kSource, kDestination, kImport };

// Records which import steps ran, in order.
class TRecordingSteps : public TImportSteps {
public:
    bool CheckNames(const TWizardRequest& request) override
    {
        Calls << "check " + QString::fromStdString(request.Import.Table);
        return NamesPass;
    }
    QStringList Prepare(const TWizardRequest& request) override
    {
        Calls << "prepare " + QString::fromStdString(request.Import.Table);
        return {"Connessione al server 'x'", "Copia records"};
    }
    QString Copy(const TWizardRequest&) override
    {
        Calls << "copy";
        if (CopyFails) throw std::runtime_error("insert failed");
        return "Completato: importati 3 su 3";
    }

    QStringList Calls;
    bool NamesPass = true;
    bool CopyFails = false;
};

}  // namespace

class TestForm1 : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        home = std::make_unique<TPrivateHome>();
        box = TScriptedMessageBox{};
        steps = TRecordingSteps{};
        TApplication::Instance()->SetMessages(&box);
    }
    void cleanup()
    {
        form.reset();
        TApplication::Instance()->SetMessages(nullptr);
    }

    void opensOnTheServerPage()
    {
        Start(kListed);
        QCOMPARE(form->windowTitle(), QString("Tessomar"));
        QCOMPARE(Pages()->currentIndex(), int(kServer));
        QStringList captions;
        for (int i = 0; i < Pages()->count(); ++i) captions << Pages()->tabText(i);
        QCOMPARE(captions, QStringList({"Server", "Sorgente", "Destinazione", "Importazione"}));
        QCOMPARE(Child<TStatusPanel>("MsgPanel")->Caption(), QString("Pronto"));
        QVERIFY(Child<QPlainTextEdit>("Memo1")->isHidden());
        QVERIFY(box.Shown.isEmpty());

        auto* bar = Child<QProgressBar>("ProgressBar1");
        bar->setValue(7);
        QVERIFY(bar->isTextVisible());
        QCOMPARE(bar->text(), QString("7"));
    }

    void navigationButtonsStartAsDesigned_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("BitBtn1") << "BitBtn1"
                                 << "Avanti" << true;
        QTest::newRow("BitBtn2") << "BitBtn2"
                                 << "Indietro" << true;
        QTest::newRow("BitBtn3") << "BitBtn3"
                                 << "Avanti" << false;
        QTest::newRow("BitBtn4") << "BitBtn4"
                                 << "Indietro" << true;
        QTest::newRow("BitBtn5") << "BitBtn5"
                                 << "Avanti" << true;
        QTest::newRow("BitBtn6") << "BitBtn6"
                                 << "Indietro" << true;
        QTest::newRow("BitBtn7") << "BitBtn7"
                                 << "Importa" << true;
        QTest::newRow("BitBtn9") << "BitBtn9"
                                 << "Nuovo" << true;
        QTest::newRow("BitBtn8") << "BitBtn8"
                                 << "Test connessione" << true;
    }
    void navigationButtonsStartAsDesigned()
    {
        Start(kListed);
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(bool, enabled);
        auto* button = Child<QPushButton>(name);
        QCOMPARE(button->text(), caption);
        QCOMPARE(button->isEnabled(), enabled);
    }

    // Every arrival on a page runs its gate, whether the user clicked the tab or a button.
    void tabClicksRunTheGates_data()
    {
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("sourceChosen");
        QTest::addColumn<QString>("tableName");
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("messages");
        const QString noConnection = "Nessuna connessione a database.";
        const QString noFile = "Errore: Non hai specificato nessun file da importare.";
        const QString noTable =
            "Errore: Non hai specificato il nome della tabella di destinazione.";
        QTest::newRow("Sorgente, empty list: message, page changes")
            << false << false << "" << int(kSource) << int(kSource) << QStringList{noConnection};
        QTest::newRow("Sorgente with a connection")
            << true << false << "" << int(kSource) << int(kSource) << QStringList{};
        QTest::newRow("Destinazione without file: back to Sorgente")
            << true << false << "" << int(kDestination) << int(kSource) << QStringList{noFile};
        QTest::newRow("Destinazione without file, empty list: both messages")
            << false << false << "" << int(kDestination) << int(kSource)
            << QStringList{noConnection, noFile};
        QTest::newRow("Importazione without file: file error once, whatever the name")
            << true << false << "t" << int(kImport) << int(kSource) << QStringList{noFile};
        QTest::newRow("Importazione without file, empty list")
            << false << false << "t" << int(kImport) << int(kSource)
            << QStringList{noConnection, noFile};
        QTest::newRow("Destinazione with file")
            << true << true << "" << int(kDestination) << int(kDestination) << QStringList{};
        QTest::newRow("Importazione with file, no name: back to Destinazione")
            << true << true << "" << int(kImport) << int(kDestination) << QStringList{noTable};
        QTest::newRow("Importazione with file and name")
            << true << true << "t" << int(kImport) << int(kImport) << QStringList{};
    }
    void tabClicksRunTheGates()
    {
        QFETCH(bool, listed);
        QFETCH(bool, sourceChosen);
        QFETCH(QString, tableName);
        QFETCH(int, tab);
        QFETCH(int, page);
        QFETCH(QStringList, messages);
        Start(listed);
        Child<QPushButton>("BitBtn3")->setEnabled(sourceChosen);
        Child<QLineEdit>("Edit1")->setText(tableName);

        auto* tabs = Pages()->findChild<QTabBar*>();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center());
        QCOMPARE(Pages()->currentIndex(), page);
        QCOMPARE(box.Texts(), messages);
    }

    void avantiOnServerNeedsAConnection()
    {
        Start(kListed);
        Click("BitBtn1");
        QCOMPARE(Pages()->currentIndex(), int(kSource));
        QVERIFY(box.Shown.isEmpty());

        Start(kEmpty);
        Click("BitBtn1");
        QCOMPARE(Pages()->currentIndex(), int(kServer));
        QCOMPARE(box.Texts(), QStringList{"Nessuna connessione a database."});
        QCOMPARE(box.Shown[0].Icon, TMsgIcon::miNone);
    }

    void leavingDestinationPreparesTheImportOnce()
    {
        Start(kListed);
        GoToDestination("clienti");
        Click("BitBtn5");
        QCOMPARE(Pages()->currentIndex(), int(kImport));
        QCOMPARE(steps.Calls, QStringList({"check clienti", "prepare clienti"}));
        QCOMPARE(Child<QPlainTextEdit>("Memo3")->toPlainText(),
                 QString("Connessione al server 'x'\nCopia records"));
        QVERIFY(!Child<QPushButton>("BitBtn9")->isEnabled());
        QVERIFY(Child<QPushButton>("BitBtn7")->isEnabled());
        QVERIFY(box.Shown.isEmpty());
    }

    void refusedNamesKeepTheUserOnDestination()
    {
        Start(kListed);
        GoToDestination("a;b");
        steps.NamesPass = false;
        Click("BitBtn5");
        QCOMPARE(Pages()->currentIndex(), int(kDestination));
        QCOMPARE(steps.Calls, QStringList{"check a;b"});
    }

    void completedImportSpendsTheSource()
    {
        Start(kListed);
        GoToDestination("clienti");
        Click("BitBtn5");
        Click("BitBtn7");
        QCOMPARE(steps.Calls.last(), QString("copy"));
        QCOMPARE(Child<TStatusPanel>("MsgPanel")->Caption(),
                 QString("Completato: importati 3 su 3"));
        QVERIFY(Pages()->isEnabled());
        QVERIFY(!Child<QPushButton>("BitBtn7")->isEnabled());
        QVERIFY(!Child<QPushButton>("BitBtn6")->isEnabled());
        QVERIFY(!Child<QPushButton>("BitBtn3")->isEnabled());
        QVERIFY(Child<QPushButton>("BitBtn9")->isEnabled());

        SelectTab(kServer);
        box.Shown.clear();
        SelectTab(kImport);
        QCOMPARE(Pages()->currentIndex(), int(kSource));
        QCOMPARE(box.Texts().filter("Errore").size(), 1);
    }

    void nuovoResetsForANewImport()
    {
        Start(kListed);
        GoToDestination("clienti");
        Child<QCheckBox>("CheckBox1")->setChecked(true);
        Child<QCheckBox>("CheckBox2")->setChecked(false);
        Click("BitBtn5");
        Click("BitBtn7");
        Click("BitBtn9");
        QCOMPARE(Pages()->currentIndex(), int(kServer));
        QVERIFY(!Child<QPushButton>("BitBtn9")->isEnabled());
        QCOMPARE(Child<QLineEdit>("Edit1")->text(), QString());
        QCOMPARE(Child<QLineEdit>("Edit2")->text(), QString());
        QCOMPARE(Child<QPlainTextEdit>("Memo3")->toPlainText(), QString());
        QCOMPARE(Child<QLabel>("Label12")->text(), QString("File"));
        QCOMPARE(Child<TStatusPanel>("MsgPanel")->Caption(),
                 QString("Completato: importati 3 su 3"));
        QVERIFY(Child<QCheckBox>("CheckBox1")->isChecked());
        QVERIFY(!Child<QCheckBox>("CheckBox2")->isChecked());
        QVERIFY(box.Shown.isEmpty());
    }

    void failedCopyGivesThePagesBack()
    {
        Start(kListed);
        GoToDestination("clienti");
        Click("BitBtn5");
        steps.CopyFails = true;
        Click("BitBtn7");
        QCOMPARE(box.Texts(), QStringList{"Orbel Tessomar: insert failed."});
        QVERIFY(Pages()->isEnabled());
        QVERIFY(Child<QPushButton>("BitBtn7")->isEnabled());
        QVERIFY(Child<QPushButton>("BitBtn6")->isEnabled());
        QCOMPARE(Child<TStatusPanel>("MsgPanel")->Caption(), QString("Pronto"));
    }

    // Started with a table, as the file manager starts it, the wizard shows the table on
    // "Sorgente", ready to go on; a relative name is the current folder's.
    void aTableGivenAtStartOpensOnSorgente()
    {
        Start(kListed);
        const QString folder = TESSOMAR_TEST_DATA_DIR "/dbf";
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folder));
        form->OpenSourceFile("binary_memo.dbf");
        QDir::setCurrent(previous);

        QCOMPARE(Pages()->currentIndex(), int(kSource));
        QCOMPARE(form->TabSheet2()->FileName(), folder + "/binary_memo.dbf");
        QCOMPARE(Child<QLabel>("Label12")->text(), folder + "/binary_memo.dbf");
        QVERIFY(Child<QPushButton>("BitBtn3")->isEnabled());
        QVERIFY(box.Shown.isEmpty());
    }

    void menuShowsAboutAndQuits()
    {
        Start(kListed);
        QCOMPARE(Child<QMenu>("MenuItem1")->title(), QString("&File"));
        QCOMPARE(Child<QMenu>("MenuItem2")->title(), QString("&?"));
        QCOMPARE(Child<QAction>("MenuItem3")->text(), QString("&Informazioni"));
        QCOMPARE(Child<QAction>("MenuItem4")->text(), QString("&Esci"));
        QCOMPARE(Child<QAction>("MenuItem4")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

        QString shownModally;
        QTimer::singleShot(0, [&] {
            QWidget* about = QApplication::activeModalWidget();
            if (!about) return;
            shownModally = about->objectName();
            about->close();
        });
        Child<QAction>("MenuItem3")->trigger();
        QCOMPARE(shownModally, QString("TForm2"));
        QVERIFY(form->Form2()->isHidden());

        Child<QAction>("MenuItem4")->trigger();
        QVERIFY(!form->isVisible());
    }

private:
    static constexpr bool kListed = true, kEmpty = false;

    // Opens the window on a connection list with one connection, or with none.
    void Start(bool listed)
    {
        form.reset();
        QFile list(home->FilePath("servers.csv"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write("descr,host,port,user,pass,database,dbtype\n");
        if (listed) list.write("Locale,,0,,," + home->FilePath("t.db").toUtf8() + ",sqlite\n");
        list.close();
        form = std::make_unique<TForm1>(box, list.fileName(), home->FilePath("tessomar.db"));
        form->SetImportSteps(&steps);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

    template <class T>
    T* Child(const QString& name) const
    {
        T* child = form->findChild<T*>(name);
        if (!child) qFatal("no component %s", qPrintable(name));
        return child;
    }
    QTabWidget* Pages() const { return Child<QTabWidget>("PageControl1"); }
    void Click(const QString& name) { QTest::mouseClick(Child<QPushButton>(name), Qt::LeftButton); }
    void SelectTab(int index)
    {
        auto* tabs = Pages()->findChild<QTabBar*>();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
    }
    // As if a table had been chosen: straight to "Destinazione" with the given name.
    void GoToDestination(const QString& tableName)
    {
        Child<QPushButton>("BitBtn3")->setEnabled(true);
        Child<QLineEdit>("Edit1")->setText(tableName);
        Pages()->setCurrentIndex(kDestination);
        box.Shown.clear();
    }

    std::unique_ptr<TPrivateHome> home;
    TScriptedMessageBox box;
    TRecordingSteps steps;
    std::unique_ptr<TForm1> form;
};

TESSOMAR_APP_TEST_MAIN(TestForm1)
#include "main_form_test.moc"
