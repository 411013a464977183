// The main window: start-up state, the gates between the pages (by button and by tab),
// the end of an import, "Nuovo" and the menu.

#include "app/main_form.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <functional>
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

// Drives a real main window by simulated clicks and checks which page it lands on, which messages
// were shown and which import steps ran. Each test calls Start, which writes a connection list
// into a private home and opens a new window on it, with a scripted message box and recording
// import steps plugged in. The test then acts through the helpers at the end of the class and
// reads the outcome from widgets found by object name, from box and from steps. The values below
// are the tab order, used both to pick a tab and to compare the current page.
enum { kServer, kSource, kDestination, kImport };

// Records which import steps ran, in order.
class TRecordingSteps : public TImportSteps {
public:
    // The call is logged before the answer is given, so a refused name leaves its "check" entry
    // with no "prepare" after it. The answer is NamesPass alone; the names themselves are not
    // looked at.
    bool CheckNames(const TWizardRequest& request) override
    {
        Calls << "check " + QString::fromStdString(request.Import.Table);
        return NamesPass;
    }
    // The window puts the returned lines into Memo3, joined by a newline, and
    // leavingDestinationPreparesTheImportOnce compares against exactly this text.
    QStringList Prepare(const TWizardRequest& request) override
    {
        Calls << "prepare " + QString::fromStdString(request.Import.Table);
        return {"Connessione al server 'x'", "Copia records"};
    }
    // The order matters: the call is logged first, DuringCopy runs while the copy is under way,
    // and the failure is thrown last. "copy" is therefore in Calls even when the copy fails, and
    // whatever DuringCopy logs comes after it. The returned text ends up as the caption of
    // MsgPanel.
    QString Copy(const TWizardRequest&) override
    {
        Calls << "copy";
        if (DuringCopy) DuringCopy();
        if (CopyFails) throw std::runtime_error("insert failed");
        return "Completato: importati 3 su 3";
    }
    // Only leaves a mark. It does not interrupt Copy, which still returns its normal result after
    // a stop.
    void Stop() override { Calls << "stop"; }

    // Entries in the order of the calls. A test may add marks of its own, such as "copying on", to
    // place its actions among the steps.
    QStringList Calls;
    bool NamesPass = true;
    bool CopyFails = false;
    // Called from inside Copy when set, in place of what a user does while records are being
    // copied. The tests' lambdas capture locals by reference, so it must not outlive the test that
    // set it; the assignment in init empties it.
    std::function<void()> DuringCopy;
};

}  // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the table for its
// namesake, which then runs once per row, with init and cleanup around each run.
class TestForm1 : public QObject {
    Q_OBJECT
private slots:
    // Assigning fresh objects drops what the last run recorded or scripted, while box and steps
    // keep their addresses. No window is open at this point, because cleanup has reset form.
    void init()
    {
        home = std::make_unique<TPrivateHome>();
        box = TScriptedMessageBox{};
        steps = TRecordingSteps{};
        // The application and the window share one box, so a test finds in one list what either of
        // them shows.
        TApplication::Instance()->SetMessages(&box);
    }
    void cleanup()
    {
        // The window goes while the application still has the box, so a message raised during its
        // destruction is still caught.
        form.reset();
        TApplication::Instance()->SetMessages(nullptr);
    }

    void opensOnTheServerPage()
    {
        Start(kListed);
        QCOMPARE(form->windowTitle(), QString("Tessomar"));
        // QCOMPARE wants the same type on both sides, hence the cast of the unnamed enum to int,
        // here and in the tables below.
        QCOMPARE(Pages()->currentIndex(), int(kServer));
        QStringList captions;
        for (int i = 0; i < Pages()->count(); ++i) captions << Pages()->tabText(i);
        QCOMPARE(captions, QStringList({"Server", "Sorgente", "Destinazione", "Importazione"}));
        QCOMPARE(Child<TStatusPanel>("MsgPanel")->Caption(), QString("Pronto"));
        // isHidden asks about the memo itself, whereas isVisible would also be false just because
        // the page around it is not the current one.
        QVERIFY(Child<QPlainTextEdit>("Memo1")->isHidden());
        QVERIFY(box.Shown.isEmpty());

        // The bar shows the bare value. With Qt's default format and a range of 0 to 100, the same
        // 7 would read "7%".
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
        // Alt with the underlined letter presses a button. "Importa" takes its m: Alt+I
        // is "Indietro" on every page, and must never start an import.
        QTest::newRow("BitBtn1") << "BitBtn1"
                                 << "&Avanti" << true;
        QTest::newRow("BitBtn2") << "BitBtn2"
                                 << "&Indietro" << true;
        // The only button of the table that starts disabled: it leads on from "Sorgente" and waits
        // for a source. aTableGivenAtStartOpensOnSorgente sees it enabled once a table is open.
        QTest::newRow("BitBtn3") << "BitBtn3"
                                 << "&Avanti" << false;
        QTest::newRow("BitBtn4") << "BitBtn4"
                                 << "&Indietro" << true;
        QTest::newRow("BitBtn5") << "BitBtn5"
                                 << "&Avanti" << true;
        QTest::newRow("BitBtn6") << "BitBtn6"
                                 << "&Indietro" << true;
        QTest::newRow("BitBtn7") << "BitBtn7"
                                 << "I&mporta" << true;
        QTest::newRow("BitBtn9") << "BitBtn9"
                                 << "&Nuovo" << true;
        QTest::newRow("BitBtn8") << "BitBtn8"
                                 << "Test &connessione" << true;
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
        // tab is the one clicked and page the one the window ends on; they differ where a gate
        // sends the user back.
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
        // The order of the messages is part of the check: the refused click leads back to
        // "Sorgente", whose own gate reports the empty list before the file error is shown.
        QTest::newRow("Destinazione without file, empty list: both messages")
            << false << false << "" << int(kDestination) << int(kSource)
            << QStringList{noConnection, noFile};
        // Both later pages need a file, yet the error comes once: the user goes straight to
        // "Sorgente" without a second report from "Destinazione".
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
        // Sets the state directly, without opening a table. It has to be set before the click,
        // because the gates read it on arrival.
        form->TabSheet2()->SetSourceChosen(sourceChosen);
        Child<QLineEdit>("Edit1")->setText(tableName);

        // The tab bar is the one QTabWidget creates for itself. tabRect gives coordinates of that
        // bar, which is what mouseClick expects, so the click lands in the middle of the wanted
        // tab.
        auto* tabs = Pages()->findChild<QTabBar*>();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center());
        QCOMPARE(Pages()->currentIndex(), page);
        QCOMPARE(box.Texts(), messages);
    }

    // The button is stricter than the tab. On an empty list a click on the "Sorgente" tab shows
    // the message and still changes page, while "Avanti" shows it and stays on "Server".
    void avantiOnServerNeedsAConnection()
    {
        Start(kListed);
        Click("BitBtn1");
        QCOMPARE(Pages()->currentIndex(), int(kSource));
        QVERIFY(box.Shown.isEmpty());

        // Opens a second window within the same test. Start does not clear box, so the check above
        // that nothing was shown is what makes the exact comparison below valid.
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
        // The whole list is compared, so a second check or preparation, for instance one set off
        // by the page change itself, would fail here.
        QCOMPARE(steps.Calls, QStringList({"check clienti", "prepare clienti"}));
        QCOMPARE(Child<QPlainTextEdit>("Memo3")->toPlainText(),
                 QString("Connessione al server 'x'\nCopia records"));
        // "Nuovo" is enabled when the window opens and is switched off by the preparation;
        // completedImportSpendsTheSource sees it come back after the copy.
        QVERIFY(!Child<QPushButton>("BitBtn9")->isEnabled());
        QVERIFY(Child<QPushButton>("BitBtn7")->isEnabled());
        QVERIFY(box.Shown.isEmpty());
    }

    void refusedNamesKeepTheUserOnDestination()
    {
        Start(kListed);
        GoToDestination("a;b");
        // The refusal comes from this flag and not from the odd name above, which only shows up in
        // the log.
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
        // A button inside a disabled parent reports itself disabled too. Checking the pages first
        // makes the next lines speak of the buttons themselves.
        QVERIFY(Pages()->isEnabled());
        QVERIFY(!Child<QPushButton>("BitBtn7")->isEnabled());
        QVERIFY(!Child<QPushButton>("BitBtn6")->isEnabled());
        QVERIFY(!Child<QPushButton>("BitBtn3")->isEnabled());
        QVERIFY(Child<QPushButton>("BitBtn9")->isEnabled());

        // The import has used up the source, so going back to "Importazione" must end on
        // "Sorgente" with one error. Messages from this first click are dropped, and filter keeps
        // just the texts that contain "Errore".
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
        // The two boxes get opposite values, so a reset that gave both the same state would be
        // noticed below.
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
        // The outcome of the last import stays in the status line; "Nuovo" clears the names, the
        // summary and the file, but neither this caption nor the two check boxes.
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
        // The text of the exception, "insert failed", is shown under the program's title and with
        // a full stop added.
        QCOMPARE(box.Texts(), QStringList{"Orbel Tessomar: insert failed."});
        // The summary keeps the failure after the box is gone.
        QVERIFY(Child<QPlainTextEdit>("Memo3")->toPlainText().endsWith(
            "\nImportazione non riuscita: insert failed."));
        QVERIFY(Pages()->isEnabled());
        // Both buttons come back, so the user can try the copy again or go back and change
        // something, unlike after a completed import.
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
        // Restored before the checks: a failing QCOMPARE returns from the function at once and
        // would leave the later tests in this folder.
        QDir::setCurrent(previous);

        QCOMPARE(Pages()->currentIndex(), int(kSource));
        QCOMPARE(form->TabSheet2()->FileName(), folder + "/binary_memo.dbf");
        QCOMPARE(Child<QLabel>("Label12")->text(), folder + "/binary_memo.dbf");
        QVERIFY(Child<QPushButton>("BitBtn3")->isEnabled());
        QVERIFY(box.Shown.isEmpty());
    }

    // Alt and a letter reaches each control of a page that has one: no two of a page (the
    // menus' included) share a letter, and every button has one.
    void mnemonicsAreUniquePerPage_data()
    {
        QTest::addColumn<int>("page");
        QTest::newRow("Server") << int(kServer);
        QTest::newRow("Sorgente") << int(kSource);
        QTest::newRow("Destinazione") << int(kDestination);
        QTest::newRow("Importazione") << int(kImport);
    }
    void mnemonicsAreUniquePerPage()
    {
        QFETCH(int, page);
        Start(kListed);
        QWidget* sheet = Pages()->widget(page);
        QStringList owners;  // "letter: caption"
        // Notes the letter after the first "&" in lower case, followed by the caption: "I&mporta"
        // gives "m: I&mporta". A caption without "&", or with it as the last character, adds
        // nothing.
        const auto take = [&](const QString& caption) {
            const qsizetype amp = caption.indexOf(u'&');
            if (amp >= 0 && amp + 1 < caption.size())
                owners << caption.at(amp + 1).toLower() + QString(": ") + caption;
        };
        // The menus can be reached from every page, so their letters count against those of each
        // page.
        for (QAction* menu : form->menuBar()->actions()) take(menu->text());
        for (auto* button : sheet->findChildren<QAbstractButton*>()) {
            // isVisibleTo asks whether the button would show if the page did. Pages that are not
            // current are thus checked in full, while buttons hidden on purpose are left out.
            if (!button->isVisibleTo(sheet)) continue;
            take(button->text());
            // The search also finds check boxes and other buttons, which may go without a letter;
            // a push button may not.
            if (qobject_cast<QPushButton*>(button))
                QVERIFY2(button->text().contains(u'&'), qPrintable(button->text()));
        }
        // The letter of a QLabel moves the focus only when the label has a buddy, so other labels
        // take no letter.
        for (auto* label : sheet->findChildren<QLabel*>())
            if (label->buddy() && label->isVisibleTo(sheet)) take(label->text());
        for (auto* group : sheet->findChildren<QGroupBox*>()) take(group->title());
        QVERIFY(owners.size() >= 4);  // the two menus and the page's own
        QStringList letters;
        for (const QString& owner : owners) letters << owner.left(1);
        // Letters and owners differ in number as soon as two captions share a letter: f, ?, a, a
        // leaves three letters for four owners. The failure message lists the captions.
        letters.removeDuplicates();
        QVERIFY2(letters.size() == owners.size(), qPrintable(owners.join(" | ")));
    }

    // The status line never widens the window: a long text is cut to the room there is,
    // also beside "Annulla", and stays whole in its tip.
    void longStatusTextDoesNotWidenTheWindow()
    {
        Start(kListed);
        // Both widths are taken before "Annulla" appears, so neither the button nor the text may
        // add to them.
        const int width = form->width();
        const int minimum = form->minimumSizeHint().width();
        auto* panel = Child<TStatusPanel>("MsgPanel");
        panel->BitBtn10()->show();
        const QString longText =
            "L'importazione nella tabella \"clienti_archivio_storico\" si è fermata al record "
            "1.980.140 del file (1.980.139 record importati prima): " +
            QString(200, u'x');
        panel->SetCaption(longText);
        // Layout changes arrive as posted events. Without this call the widths would be compared
        // before the layout had reacted to the text.
        QCoreApplication::processEvents();
        QCOMPARE(form->width(), width);
        QCOMPARE(form->minimumSizeHint().width(), minimum);
        // The panel returns the full text although its label shows the shortened one, so callers
        // can still compare captions.
        QCOMPARE(panel->Caption(), longText);
        auto* shown = panel->findChild<QLabel*>();
        QVERIFY(shown->text().endsWith(u'…'));
        QCOMPARE(shown->toolTip(), longText);
    }

    // "Esci" during an import asks without holding the copy up; "OK" stops the copy and
    // the window closes when it has stopped, the other answer lets it run on.
    void quittingDuringAnImportAsksWithoutHoldingTheCopy_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::newRow("OK: stop and quit") << true;
        QTest::newRow("Annulla: go on") << false;
    }
    void quittingDuringAnImportAsksWithoutHoldingTheCopy()
    {
        QFETCH(bool, stop);
        Start(kListed);
        GoToDestination("clienti");
        Click("BitBtn5");
        // With this set, a question is put into Pending and the caller goes on, instead of getting
        // its answer at once.
        box.HoldLater = true;
        // Runs inside Copy, within the click on "Importa" below. A failing QCOMPARE here returns
        // from the lambda only, so the copy still ends and the later checks still run.
        steps.DuringCopy = [&] {
            Child<QAction>("MenuItem4")->trigger();
            // The copy goes on while the question waits.
            QCOMPARE(box.Pending.size(), 1);
            steps.Calls << "copying on";
            // A second request while the question is open asks nothing more.
            form->close();
            QCOMPARE(box.Pending.size(), 1);
            // The entry is taken out of Pending before it is called with the answer.
            box.Pending.takeFirst()(stop);
        };
        Click("BitBtn7");
        QCOMPARE(box.Texts(), QStringList{"Conferma: Un'importazione è in corso. Fermarla e "
                                          "uscire? I record già importati restano nella "
                                          "tabella."});
        // mid(2) skips the "check" and "prepare" entries left by "Avanti". "stop" has to come
        // after "copying on", since the answer is given after that mark.
        QCOMPARE(steps.Calls.mid(2), stop ? QStringList({"copy", "copying on", "stop"})
                                          : QStringList({"copy", "copying on"}));
        QCOMPARE(form->isVisible(), !stop);
    }

    // An answer that comes after the copy ended still quits when it says so.
    void quitAnsweredAfterTheImportEndedStillQuits()
    {
        Start(kListed);
        GoToDestination("clienti");
        Click("BitBtn5");
        box.HoldLater = true;
        steps.DuringCopy = [&] { Child<QAction>("MenuItem4")->trigger(); };
        Click("BitBtn7");
        // The copy has ended with the question still open, so the window has to stay until the
        // answer comes.
        QVERIFY(form->isVisible());
        QCOMPARE(box.Pending.size(), 1);
        box.Pending.takeFirst()(true);
        QVERIFY(!form->isVisible());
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
        // The trigger below does not return while the modal About window is open, so the closing
        // is queued first and runs in that window's event loop. If no modal window is found,
        // shownModally stays empty and the comparison fails.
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
    // Names for the argument of Start, so a call reads as the list it opens on.
    static constexpr bool kListed = true, kEmpty = false;

    // Opens the window on a connection list with one connection, or with none.
    void Start(bool listed)
    {
        // The old window goes first, so it is done with the list file before the file is written
        // again.
        form.reset();
        QFile list(home->FilePath("servers.csv"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write("descr,host,port,user,pass,database,dbtype\n");
        if (listed) list.write("Locale,,0,,," + home->FilePath("t.db").toUtf8() + ",sqlite\n");
        // Closing flushes the buffered text to disk before the window reads the file.
        list.close();
        form = std::make_unique<TForm1>(box, list.fileName(), home->FilePath("tessomar.db"));
        form->SetImportSteps(&steps);
        form->show();
        // Mouse events need a window that is really on screen. A failure here ends Start alone and
        // not the test that called it.
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

    template <class T>
    T* Child(const QString& name) const
    {
        T* child = form->findChild<T*>(name);
        // qFatal ends the whole program, so callers can use the result without a null check; a
        // renamed component shows up by its name.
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
        form->TabSheet2()->SetSourceChosen(true);
        Child<QLineEdit>("Edit1")->setText(tableName);
        // The page change runs the gate of "Destinazione", which is why the source is marked as
        // chosen first. Whatever was shown on the way is then dropped, so a test sees just its own
        // messages.
        Pages()->setCurrentIndex(kDestination);
        box.Shown.clear();
    }

    std::unique_ptr<TPrivateHome> home;
    TScriptedMessageBox box;
    TRecordingSteps steps;
    // Declared last and so destroyed first: the window was given box and steps and must not
    // outlive them.
    std::unique_ptr<TForm1> form;
};

TESSOMAR_APP_TEST_MAIN(TestForm1)
#include "main_form_test.moc"
