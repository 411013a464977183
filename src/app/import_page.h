#pragma once

#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace tessomar::app {

// The "Importazione" page (`TabSheet4`): the summary of the import (`Memo3`), "Importa"
// and "Nuovo".
class TImportPage : public QWidget {
    Q_OBJECT
public:
    explicit TImportPage(QWidget* parent = nullptr);

    QPlainTextEdit* Memo3() const { return memo3_; }
    QPushButton* BitBtn6() const { return bitBtn6_; }
    QPushButton* BitBtn7() const { return bitBtn7_; }
    QPushButton* BitBtn9() const { return bitBtn9_; }

private:
    QPlainTextEdit* memo3_;
    QPushButton* bitBtn6_;
    QPushButton* bitBtn7_;
    QPushButton* bitBtn9_;
};

}  // namespace tessomar::app
