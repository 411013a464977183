/*
 * Builds a fixed-size dialog out of named child labels set in a grid. Label makes the plain ones,
 * while TLinkLabel makes the two that show a URL and run a handler on a left click. Those handlers
 * lead back to the form's Label2Click and Label6Click, which hand the desktop the same constant
 * the label shows. The children have the dialog as parent, so Qt deletes them with it.
 */
#include "app/about_form.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>

#include "app/application.h"

namespace tessomar::app {

namespace {

constexpr int kWidth = 252;
constexpr int kHeight = 161;

// A label drawn as a link that runs a handler when clicked.
class TLinkLabel : public QLabel {
public:
    TLinkLabel(const char* name, const QUrl& url, std::function<void()> onClick, QWidget* parent)
        : QLabel(url.toString(), parent), onClick_(std::move(onClick))
    {
        setObjectName(name);
        setTextFormat(Qt::PlainText);
        setStyleSheet("color: rgb(0, 128, 192);");
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The click counts on release and only inside the label, so a user can press, drag away
        // and let go to cancel. Guarded keeps a handler's exception from passing through Qt's
        // frames.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            Guarded(onClick_);
    }

private:
    std::function<void()> onClick_;
};

QLabel* Label(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

}  // namespace

TForm2::TForm2(QWidget* parent) : QDialog(parent)
{
    setObjectName("TForm2");
    setWindowTitle("Orbel Tessomar");
    setFixedSize(kWidth, kHeight);

    auto* image1 = Label(this, "Image1", QString());
    image1->setPixmap(QPixmap(":/tessomar/about.png"));
    image1->setFixedSize(52, 72);

    auto* label1 = Label(this, "Label1", "Orbel Tessomar");
    QFont bold = label1->font();
    bold.setBold(true);
    label1->setFont(bold);

    auto* layout = new QGridLayout(this);
    layout->addWidget(image1, 0, 0, 4, 1, Qt::AlignTop | Qt::AlignLeft);
    layout->addWidget(label1, 0, 1);
    layout->addWidget(Label(this, "Label3", "Vers. 1.0"), 1, 1);
    layout->addWidget(Label(this, "Label4", "Orbel Software, 2013"), 2, 1);
    layout->addWidget(Label(this, "Label5", "Autore: Orbel, 2013"), 3, 1);
    layout->addWidget(new TLinkLabel(
                          "Label2", kMakerUrl, [this] { Label2Click(); }, this),
                      4, 0, 1, 2);
    layout->addWidget(new TLinkLabel(
                          "Label6", kProductUrl, [this] { Label6Click(); }, this),
                      5, 0, 1, 2);
    // Row 6 is empty and the only one with a stretch factor: it takes the spare height, which
    // keeps rows 0 to 5 together at the top.
    layout->setRowStretch(6, 1);
}

void TForm2::Label2Click() { QDesktopServices::openUrl(kMakerUrl); }

void TForm2::Label6Click() { QDesktopServices::openUrl(kProductUrl); }

}  // namespace tessomar::app
