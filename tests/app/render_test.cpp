// Renders each wizard page and the About window to PNG files in the build tree, so their
// look can be checked by eye.

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <optional>

#include "app/about_form.h"
#include "app/main_form.h"
#include "app/open_dialog.h"
#include "app_test.h"

using namespace tessomar::app;
using tessomar::app::test::TPrivateHome;
using tessomar::app::test::TScriptedMessageBox;

class TestRender : public QObject {
    Q_OBJECT
private slots:
    void rendersEveryPageAndTheAboutWindow()
    {
        TPrivateHome home;
        TScriptedMessageBox box;
        TApplication::Instance()->SetMessages(&box);
        const QDir out(TESSOMAR_SCREENSHOT_DIR);
        QVERIFY(out.mkpath("."));

        TForm1 form(box, home.FilePath("servers.csv"), home.FilePath("tessomar.db"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // A real table on "Sorgente" and a prepared import, when the shared tables are there.
        const QString table = QString(TESSOMAR_FIXTURES_DIR) + "/dbase3_memo_cp437_python_dbf.dbf";
        if (QFile::exists(table)) {
            test::Child<TOpenDialog>(&form, "OpenDialog1")->Chooser = [&](const TOpenDialog&) {
                return std::optional<QString>(table);
            };
            test::Child<QPushButton>(&form, "Button1")->click();
            test::Child<QLineEdit>(&form, "Edit1")->setText("clienti");
            form.BitBtn5Click();
        }
        auto* pages = form.findChild<QTabWidget*>("PageControl1");
        const QStringList names{"server", "sorgente", "destinazione", "importazione"};
        for (int i = 0; i < pages->count(); ++i) {
            // Shown directly: the gates' messages are not part of the picture.
            pages->blockSignals(true);
            pages->setCurrentIndex(i);
            pages->blockSignals(false);
            const QString file = out.filePath(QString("%1-%2.png").arg(i + 1).arg(names[i]));
            QVERIFY(form.grab().save(file));
        }
        form.Form2()->show();
        QVERIFY(form.Form2()->grab().save(out.filePath("about.png")));
        form.Form2()->hide();
        TApplication::Instance()->SetMessages(nullptr);
        QVERIFY(box.Shown.isEmpty());
    }
};

TESSOMAR_APP_TEST_MAIN(TestRender)
#include "render_test.moc"
