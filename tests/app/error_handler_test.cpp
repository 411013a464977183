// The general error handler: every error no handler caught ends in one error box.

#include <QAbstractButton>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <stdexcept>

#include "app/qt_message_box.h"
#include "app_test.h"

using tessomar::app::Guarded;
using tessomar::app::TAnswer;
using tessomar::app::TApplication;
using tessomar::app::TMsgIcon;
using tessomar::app::test::TScriptedMessageBox;

namespace {

// A widget whose key handler fails, as an event handler of the program may.
class TFailingWidget : public QWidget {
protected:
    // Throws with no Guarded around it, unlike the button handler below, so the error has to be
    // caught outside the widget.
    void keyPressEvent(QKeyEvent*) override { throw std::runtime_error("key handler failed"); }
};

}  // namespace

// Tests of the handler read what the scripted box recorded. Tests of real boxes drive a
// TQtMessageBox instead, and where the call waits for its answer they call AnswerTheBox first,
// because nothing after the call runs until the box closes.
class TestErrorHandler : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // Qt Test calls init before each test function and each data row, so Shown starts empty
        // and a count of 1 means one error, not a sum over rows.
        box = TScriptedMessageBox{};
        app()->SetMessages(&box);
    }
    // Also makes the application let go of a box that a test installed for itself.
    void cleanup() { app()->SetMessages(nullptr); }

    void fullStopIsAddedOnlyWhenMissing_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "Connection refused"
                               << "Connection refused.";
        // A message that already ends in a full stop is shown unchanged, not with two.
        QTest::newRow("ends with stop") << "Import terminato."
                                        << "Import terminato.";
        // Only the last character counts: the stop in x.y does not replace the closing one.
        QTest::newRow("stop inside") << "\"x.y\" is an invalid integer"
                                     << "\"x.y\" is an invalid integer.";
        // The message is not trimmed, so the stop lands after the space.
        QTest::newRow("trailing space") << "Errore "
                                        << "Errore .";
        // An empty message still gives a box, holding the stop alone.
        QTest::newRow("empty") << ""
                               << ".";
        // Shows that accented letters survive the trip through the exception's byte string and
        // back.
        QTest::newRow("accented") << "Non è così"
                                  << "Non è così.";
    }
    void fullStopIsAddedOnlyWhenMissing()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        Guarded([&] { throw std::runtime_error(message.toStdString()); });
        QCOMPARE(box.Shown.size(), 1);
        QCOMPARE(box.Shown[0].Icon, TMsgIcon::miError);
        QCOMPARE(box.Shown[0].Title, QString("Orbel Tessomar"));
        QCOMPARE(box.Shown[0].Text, shown);
    }

    // The error box has one button, OK: it closes the box and the program goes on. Only
    // the user's quitting ends it.
    void errorBoxHasOnlyOkAndTheProgramGoesOn()
    {
        tessomar::app::TQtMessageBox real("Orbel Tessomar");
        // Takes the place of the scripted box that init installed, so Guarded opens a real window.
        app()->SetMessages(&real);
        QStringList buttons;
        QString title;
        bool wentOn = false;
        QEventLoop loop;
        // Starts the work from inside the running loop, as an event handler of the program would
        // be.
        QTimer::singleShot(0, &loop, [&] {
            // Arranged before the error is raised, since Guarded does not return until the box is
            // closed.
            AnswerTheBox([&](QMessageBox* shown) {
                title = shown->windowTitle();
                for (QAbstractButton* button : shown->buttons())
                    buttons << button->text().remove('&');
                // With no buttons value(0) is null, and AnswerTheBox then presses nothing.
                return shown->buttons().value(0);
            });
            Guarded([] { throw std::runtime_error("filtro sbagliato"); });
            // Had the box ended the program, the loop would have stopped before this.
            QTimer::singleShot(20, &loop, [&] {
                wentOn = true;
                loop.quit();
            });
        });
        // Ends the wait after ten seconds if the follow-up timer has not; wentOn is then still
        // false and the test fails.
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        QCOMPARE(title, QString("Orbel Tessomar"));
        QCOMPARE(buttons, QStringList{"OK"});
        QVERIFY(wentOn);
    }

    void errorsFromButtonHandlersAndEventsReachTheHandler()
    {
        QPushButton button;
        // Guarded sits inside the slot, so the exception is handled before it can pass through
        // Qt's signal delivery.
        QObject::connect(&button, &QPushButton::clicked,
                         [] { Guarded([] { throw std::logic_error("click failed"); }); });
        QTest::mouseClick(&button, Qt::LeftButton);

        TFailingWidget widget;
        widget.show();
        QTest::keyClick(&widget, Qt::Key_A);

        // An int carries no message to show, so the fixed Italian text is expected, with the usual
        // stop added.
        Guarded([] { throw 42; });
        QCOMPARE(box.Texts(), QStringList({"Orbel Tessomar: click failed.",
                                           "Orbel Tessomar: key handler failed.",
                                           "Orbel Tessomar: Errore sconosciuto."}));
    }

    // The real boxes are in Italian whatever the system's language, Qt's own buttons too;
    // each button of a question gives its own answer, Esc the one that changes nothing.
    void realBoxesSpeakItalian_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("pressed");  // a button's text, or "Esc"
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("answer");
        // Both lists are in sorted order, because the shown texts are sorted before the
        // comparison.
        const QStringList confirm{"Annulla", "OK"};
        const QStringList question{"Annulla", "No", "Sì"};
        QTest::newRow("confirmation, OK") << "confirm"
                                          << "OK" << confirm << "true";
        QTest::newRow("confirmation, Annulla") << "confirm"
                                               << "Annulla" << confirm << "false";
        QTest::newRow("confirmation, Esc") << "confirm"
                                           << "Esc" << confirm << "false";
        QTest::newRow("question, Sì saves") << "question"
                                            << "Sì" << question << "yes";
        QTest::newRow("question, No discards") << "question"
                                               << "No" << question << "no";
        QTest::newRow("question, Annulla stays") << "question"
                                                 << "Annulla" << question << "cancel";
        QTest::newRow("question, Esc stays") << "question"
                                             << "Esc" << question << "cancel";
    }
    void realBoxesSpeakItalian()
    {
        QFETCH(QString, kind);
        QFETCH(QString, pressed);
        QFETCH(QStringList, buttons);
        QFETCH(QString, answer);
        tessomar::app::TQtMessageBox real("Orbel Tessomar");
        QStringList shownButtons;
        AnswerTheBox([&](QMessageBox* shown) -> QAbstractButton* {
            QAbstractButton* chosen = nullptr;
            for (QAbstractButton* button : shown->buttons()) {
                // The ampersand marks a keyboard shortcut and is not part of the visible text, so
                // it goes before the texts are compared.
                shownButtons << button->text().remove('&');
                if (shownButtons.last() == pressed) chosen = button;
            }
            // "Esc" matches no button, so chosen stays null and the key goes to the box itself.
            // Returning null then tells AnswerTheBox to press nothing more.
            if (!chosen) QTest::keyClick(shown, Qt::Key_Escape);
            return chosen;
        });
        // Answers become words so that confirmations and questions can share one expected column;
        // a value outside the switch would leave this empty and fail.
        QString given;
        if (kind == "confirm") {
            given =
                real.Confirm(TMsgIcon::miQuestion, "Conferma", "Continuare?") ? "true" : "false";
        } else {
            switch (real.Question("Conferma", "Salvarle?")) {
                case TAnswer::anYes:
                    given = "yes";
                    break;
                case TAnswer::anNo:
                    given = "no";
                    break;
                case TAnswer::anCancel:
                    given = "cancel";
                    break;
            }
        }
        // The order of a dialog's buttons depends on the platform's style, so only the set of
        // texts is compared.
        shownButtons.sort();
        QCOMPARE(shownButtons, buttons);
        QCOMPARE(given, answer);
    }

    // A confirmation that does not wait: the caller goes on at once, the answer comes when
    // the user gives it.
    void confirmationThatDoesNotWait()
    {
        tessomar::app::TQtMessageBox real("Orbel Tessomar");
        QList<bool> answers;
        real.ConfirmLater(TMsgIcon::miQuestion, "Conferma", "Fermarla e uscire?",
                          [&](bool stop) { answers << stop; });
        // Still empty here, which shows that ConfirmLater returned without waiting for the user.
        QVERIFY(answers.isEmpty());
        auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(shown);
        shown->button(QMessageBox::Ok)->click();
        // Keeps processing events until the answer arrives or the time limit passes, so the
        // callback need not run inside click().
        QTRY_COMPARE(answers, QList<bool>{true});
    }

private:
    static TApplication* app() { return TApplication::Instance(); }
    // Once a box is shown, presses the button `choose` picks (none: `choose` answered it).
    static void AnswerTheBox(std::function<QAbstractButton*(QMessageBox*)> choose)
    {
        // The zero timer fires when events are next processed, which for a waiting box is its own
        // loop. By then this function has returned, so choose is captured by copy.
        QTimer::singleShot(0, [choose] {
            auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!shown) return;
            // A null button means choose has dealt with the box itself, as the Esc rows do.
            if (QAbstractButton* button = choose(shown)) button->click();
        });
    }
    // A member, because the application keeps a pointer to it while a test runs.
    TScriptedMessageBox box;
};

TESSOMAR_APP_TEST_MAIN(TestErrorHandler)
#include "error_handler_test.moc"
