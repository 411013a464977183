// The general error handler: every error no handler caught ends in one error box.

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <stdexcept>

#include "app/qt_message_box.h"
#include "app_test.h"

using tessomar::app::Guarded;
using tessomar::app::TApplication;
using tessomar::app::TMsgIcon;
using tessomar::app::test::TScriptedMessageBox;

namespace {

// A widget whose key handler fails, as an event handler of the program may.
class TFailingWidget : public QWidget {
protected:
    void keyPressEvent(QKeyEvent*) override { throw std::runtime_error("key handler failed"); }
};

}  // namespace

class TestErrorHandler : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        box = TScriptedMessageBox{};
        app()->SetMessages(&box);
    }
    void cleanup() { app()->SetMessages(nullptr); }

    void fullStopIsAddedOnlyWhenMissing_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "Connection refused"
                               << "Connection refused.";
        QTest::newRow("ends with stop") << "Import terminato."
                                        << "Import terminato.";
        QTest::newRow("stop inside") << "\"x.y\" is an invalid integer"
                                     << "\"x.y\" is an invalid integer.";
        QTest::newRow("trailing space") << "Errore "
                                        << "Errore .";
        QTest::newRow("empty") << ""
                               << ".";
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

    void okContinuesAndCancelEndsTheProgram()
    {
        box.Answers = {true};
        Guarded([] { throw std::runtime_error("first"); });
        QVERIFY(!app()->Terminated());

        box.Answers = {false};
        Guarded([] { throw std::runtime_error("second"); });
        QVERIFY(app()->Terminated());
    }

    void errorsFromButtonHandlersAndEventsReachTheHandler()
    {
        QPushButton button;
        QObject::connect(&button, &QPushButton::clicked,
                         [] { Guarded([] { throw std::logic_error("click failed"); }); });
        QTest::mouseClick(&button, Qt::LeftButton);

        TFailingWidget widget;
        widget.show();
        QTest::keyClick(&widget, Qt::Key_A);

        Guarded([] { throw 42; });
        QCOMPARE(box.Texts(), QStringList({"Orbel Tessomar: click failed.",
                                           "Orbel Tessomar: key handler failed.",
                                           "Orbel Tessomar: Errore sconosciuto."}));
    }

    // The real boxes are in Italian whatever the system's language, Qt's own buttons too.
    void realBoxesSpeakItalian()
    {
        tessomar::app::TQtMessageBox real("Orbel Tessomar");
        QStringList buttons;
        QTimer::singleShot(0, [&] {
            auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!shown) return;
            for (QAbstractButton* button : shown->buttons()) buttons << button->text().remove('&');
            shown->reject();
        });
        QVERIFY(!real.Confirm(TMsgIcon::miQuestion, "Conferma", "Continuare?"));
        buttons.sort();
        QCOMPARE(buttons, QStringList({"Annulla", "OK"}));
    }

private:
    static TApplication* app() { return TApplication::Instance(); }
    TScriptedMessageBox box;
};

TESSOMAR_APP_TEST_MAIN(TestErrorHandler)
#include "error_handler_test.moc"
