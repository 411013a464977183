#pragma once

#include <QFrame>

class QLabel;
class QProgressBar;

namespace tessomar::app {

// The status line at the bottom of the main window (`MsgPanel`): a left-aligned caption
// and, at its right end, the progress bar of the import (`ProgressBar1`).
class TStatusPanel : public QFrame {
    Q_OBJECT
public:
    explicit TStatusPanel(QWidget* parent = nullptr);

    QString Caption() const;
    void SetCaption(const QString& caption);
    QProgressBar* ProgressBar1() const { return progressBar1_; }

private:
    QLabel* caption_;
    QProgressBar* progressBar1_;
};

}  // namespace tessomar::app
