/*
 * Builds the status line from a caption that shortens itself, a progress bar that prints a count,
 * and a cancel button. The caption keeps its whole text beside the drawn one, so Caption() gives
 * back what SetCaption() received even while the label shows less.
 */
#include "app/status_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "app/count_text.h"
#include "app/widgets.h"

namespace tessomar::app {

namespace {

constexpr int kPanelHeight = 26;
constexpr int kProgressBarWidth = 208;

// The bar shows its count grouped by thousands as the status line does.
class TCountingBar : public QProgressBar {
public:
    explicit TCountingBar(QWidget* parent) : QProgressBar(parent) {}
    // Takes the place of the default percentage text, so a format set on the bar has no effect.
    QString text() const override { return CountText(value()); }
};

}  // namespace

// A label that asks for no width of its own and shows as much of its text as fits.
class TStatusPanel::TCaption : public QLabel {
public:
    explicit TCaption(QWidget* parent) : QLabel(parent)
    {
        // With its width ignored, a long text neither widens the layout nor sets a minimum width.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

    const QString& Text() const { return text_; }
    void SetText(const QString& text)
    {
        text_ = text;
        setToolTip(text);
        Elide();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // Cuts again from the whole text, so words dropped earlier come back when the line widens.
        Elide();
    }

private:
    void Elide()
    {
        setText(fontMetrics().elidedText(text_, Qt::ElideRight, contentsRect().width()));
    }

    QString text_;
};

TStatusPanel::TStatusPanel(QWidget* parent)
    : QFrame(parent),
      caption_(new TCaption(this)),
      progressBar1_(new TCountingBar(this)),
      bitBtn10_(NewButton(this, "BitBtn10", "Annulla"))
{
    setObjectName("MsgPanel");
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setFixedHeight(kPanelHeight);

    caption_->SetText("Pronto");
    caption_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    progressBar1_->setObjectName("ProgressBar1");
    progressBar1_->setMinimumWidth(kProgressBarWidth);
    progressBar1_->setRange(0, 100);
    progressBar1_->setValue(0);
    progressBar1_->setTextVisible(true);

    bitBtn10_->setMaximumHeight(kPanelHeight - 2);
    bitBtn10_->setShortcut(Qt::Key_Escape);
    bitBtn10_->setToolTip("Ferma l'importazione dopo il blocco di record in corso (Esc)");
    // The shortcut of a hidden button does not fire, so Esc does nothing here until the button is
    // shown.
    bitBtn10_->hide();

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 1, 1, 1);
    // Spare width goes 2:1 and a hidden button takes none. Margins aside, 900 pixels give 600 and
    // 300; of 500 the bar keeps its minimum of 208 and the caption gets 292.
    layout->addWidget(caption_, 2);
    layout->addWidget(progressBar1_, 1);
    layout->addWidget(bitBtn10_);
}

QString TStatusPanel::Caption() const { return caption_->Text(); }

void TStatusPanel::SetCaption(const QString& caption) { caption_->SetText(caption); }

}  // namespace tessomar::app
