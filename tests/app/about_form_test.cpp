// The About window: its fixed look and the two links that open in the desktop's browser.

#include "app/about_form.h"

#include <QDesktopServices>
#include <QLabel>

#include "app_test.h"

using tessomar::app::TForm2;

namespace {

// Takes the place of the desktop's browser.
class TBrowser : public QObject {
    Q_OBJECT
public:
    // Every address received, in order; comparing the whole list also catches a link that opens
    // twice.
    QList<QUrl> Opened;
public slots:
    // Has to stay a slot, because setUrlHandler finds it by its name, "Open".
    void Open(const QUrl& url) { Opened << url; }
};

}  // namespace

class TestForm2 : public QObject {
    Q_OBJECT
private slots:
    void looksAsDesigned()
    {
        TForm2 about;
        about.show();
        QCOMPARE(about.windowTitle(), QString("Orbel Tessomar"));
        QCOMPARE(about.size(), QSize(252, 161));
        // Equal minimum and maximum sizes are what keep the window from being resized.
        QCOMPARE(about.minimumSize(), about.maximumSize());

        auto* image = about.findChild<QLabel*>("Image1");
        // A failed QVERIFY returns from the test, so the next line does not use a null pointer.
        QVERIFY(image);
        QCOMPARE(image->pixmap().size(), QSize(52, 72));

        auto* name = about.findChild<QLabel*>("Label1");
        QCOMPARE(name->text(), QString("Orbel Tessomar"));
        QVERIFY(name->font().bold());
        QCOMPARE(about.findChild<QLabel*>("Label3")->text(), QString("Vers. 1.0"));
        QVERIFY(about.findChild<QLabel*>("Label4")->text().contains("2013"));
        QVERIFY(about.findChild<QLabel*>("Label5")->text().contains("2013"));
    }

    void linksOpenInTheBrowser_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QUrl>("url");
        // The row's label is the object name to look up, and its url is both the expected text and
        // the expected target.
        QTest::newRow("Label2") << "Label2" << TForm2::kMakerUrl;
        QTest::newRow("Label6") << "Label6" << TForm2::kProductUrl;
    }
    void linksOpenInTheBrowser()
    {
        QFETCH(QString, label);
        QFETCH(QUrl, url);
        TBrowser browser;
        // From here openUrl hands https addresses to the recorder instead of the desktop; other
        // schemes are not redirected.
        QDesktopServices::setUrlHandler("https", &browser, "Open");
        TForm2 about;
        about.show();
        auto* link = about.findChild<QLabel*>(label);
        link->ensurePolished();
        QCOMPARE(link->text(), url.toString());
        QCOMPARE(link->palette().color(QPalette::WindowText), QColor(0, 128, 192));
        QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);

        QTest::mouseClick(link, Qt::LeftButton);
        // Removed before the comparison, since a failed QCOMPARE leaves the function at once.
        QDesktopServices::unsetUrlHandler("https");
        QCOMPARE(browser.Opened, QList<QUrl>{url});
    }
};

TESSOMAR_APP_TEST_MAIN(TestForm2)
#include "about_form_test.moc"
