// Renders each wizard page and the About window to PNG files in the build tree, so their
// look can be checked by eye, along a user's path: two saved connections, a table from the
// user's documents in the order of one of its indexes and filtered, an import into the
// embedded database.

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <optional>
#include <utility>

#include "app/about_form.h"
#include "app/main_form.h"
#include "app/open_dialog.h"
#include "app_test.h"

using namespace tessomar::app;
using tessomar::app::test::TPrivateHome;
using tessomar::app::test::TScriptedMessageBox;

namespace {

// The pictures show the user's home folder where the test has its temporary one.
constexpr char kUsersHome[] = "/home/anna";

void ShowAsUsersHome(QWidget& window, const QString& testHome)
{
    const auto moved = [&](QString text) { return text.replace(testHome, kUsersHome); };
    for (auto* label : window.findChildren<QLabel*>()) {
        label->setText(moved(label->text()));
        label->setToolTip(moved(label->toolTip()));
    }
    // Set, not typed: the records keep their values.
    for (auto* edit : window.findChildren<QLineEdit*>()) edit->setText(moved(edit->text()));
    for (auto* memo : window.findChildren<QPlainTextEdit*>())
        memo->setPlainText(moved(memo->toPlainText()));
}

}  // namespace

class TestRender : public QObject {
    Q_OBJECT
private slots:
    void rendersEveryPageAndTheAboutWindow()
    {
        TPrivateHome home;
        TScriptedMessageBox box;
        TApplication::Instance()->SetMessages(&box);
        const QDir out(qEnvironmentVariable("TESSOMAR_SCREENSHOT_DIR", TESSOMAR_SCREENSHOT_DIR));
        QVERIFY(out.mkpath("."));

        // The local database first, so the wizard imports there; a server beside it.
        const QString database = home.FilePath(".local/share/tessomar/tessomar.db");
        QVERIFY(QDir(home.Dir.path()).mkpath(".local/share/tessomar"));
        QFile list(home.FilePath("servers.csv"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write(
            "descr,host,port,user,pass,database,dbtype\n"
            "SQLite locale,,0,,," +
            database.toUtf8() +
            ",sqlite\n"
            "Ufficio,db.ufficio.lan,5432,anna,Esempio-2024,gestionale,postgresql\n");
        list.close();

        TForm1 form(box, list.fileName(), home.FilePath("tessomar.db"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // A real table on "Sorgente", in the order of one of its indexes and filtered,
        // imported, when the shared tables are there.
        const QString fixture = QString(TESSOMAR_FIXTURES_DIR) + "/DBASE4_MDX_SIX_TAGS";
        QVERIFY(QDir(home.Dir.path()).mkpath("Documenti"));
        const QString table = home.FilePath("Documenti/CLIENTI.DBF");
        bool realTable = true;
        for (const auto& [from, to] : {std::pair{".DBF", ".DBF"},
                                       {".DBT", ".DBT"},
                                       {".MDX", ".MDX"},
                                       {"_NAME.NDX", "_NOME.NDX"}})
            realTable =
                realTable && QFile::copy(fixture + from, home.FilePath("Documenti/CLIENTI") + to);
        if (realTable) {
            test::Child<TOpenDialog>(&form, "OpenDialog1")->Chooser = [&](const TOpenDialog&) {
                return std::optional<QString>(table);
            };
            test::Child<QPushButton>(&form, "Button1")->click();
            auto* ordine = test::Child<QComboBox>(&form, "ComboBox2");
            ordine->setCurrentIndex(ordine->findData(QString("NAME")));
            auto* filtro = test::Child<QLineEdit>(&form, "Edit3");
            filtro->setText("QTY > 100 .AND. ACTIVE");
            emit filtro->editingFinished();
            // Through the gate, which lists the columns the import will create.
            test::Child<QTabWidget>(&form, "PageControl1")->setCurrentIndex(2);
            test::Child<QLineEdit>(&form, "Edit1")->setText("clienti");
            form.BitBtn5Click();
            form.BitBtn7Click();
            QCOMPARE(box.Texts(), QStringList{"Import: Import terminato."});
            box.Shown.clear();
        }
        ShowAsUsersHome(form, home.Dir.path());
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
