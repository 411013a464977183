#include "app/status_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "app/widgets.h"

namespace tessomar::app {

namespace {
constexpr int kPanelHeight = 26;
constexpr int kProgressBarWidth = 208;
}  // namespace

TStatusPanel::TStatusPanel(QWidget* parent)
    : QFrame(parent),
      caption_(new QLabel(this)),
      progressBar1_(new QProgressBar(this)),
      bitBtn10_(NewButton(this, "BitBtn10", "Annulla"))
{
    setObjectName("MsgPanel");
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setFixedHeight(kPanelHeight);

    caption_->setText("Pronto");
    caption_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    progressBar1_->setObjectName("ProgressBar1");
    progressBar1_->setMinimumWidth(kProgressBarWidth);
    progressBar1_->setRange(0, 100);
    progressBar1_->setValue(0);
    progressBar1_->setTextVisible(true);
    progressBar1_->setFormat("%v");

    bitBtn10_->setMaximumHeight(kPanelHeight - 2);
    bitBtn10_->setShortcut(Qt::Key_Escape);
    bitBtn10_->setToolTip("Ferma l'importazione dopo il blocco di record in corso (Esc)");
    bitBtn10_->hide();

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 1, 1, 1);
    layout->addWidget(caption_, 2);
    layout->addWidget(progressBar1_, 1);
    layout->addWidget(bitBtn10_);
}

QString TStatusPanel::Caption() const { return caption_->text(); }

void TStatusPanel::SetCaption(const QString& caption)
{
    caption_->setText(caption);
    caption_->setToolTip(caption);  // whole, should the window be too narrow for it
}

}  // namespace tessomar::app
