#pragma once

#include <QFrame>

class QProgressBar;
class QPushButton;

namespace tessomar::app {

// The status line at the bottom of the main window (`MsgPanel`): a left-aligned caption,
// at its right end the progress bar of the import (`ProgressBar1`) and, while an import
// runs, the button that stops it ("Annulla", `BitBtn10`, also pressed by Esc). It lies
// outside the pages, which an import disables. A caption longer than the room left is cut
// with "…" (whole in its tip): the line never widens the window.
class TStatusPanel : public QFrame {
    Q_OBJECT
public:
    explicit TStatusPanel(QWidget* parent = nullptr);

    QString Caption() const;
    void SetCaption(const QString& caption);
    QProgressBar* ProgressBar1() const { return progressBar1_; }
    QPushButton* BitBtn10() const { return bitBtn10_; }

private:
    class TCaption;
    TCaption* caption_;
    QProgressBar* progressBar1_;
    QPushButton* bitBtn10_;
};

}  // namespace tessomar::app
