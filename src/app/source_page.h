#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QTableView;

namespace tessomar::app {

// The "Sorgente" page (`TabSheet2`): the choice of the dBase table to import and its
// preview. "Avanti" (`BitBtn3`) stays disabled until a table with records is open; its
// enabled state is what the later pages' gates read.
class TSourcePage : public QWidget {
    Q_OBJECT
public:
    explicit TSourcePage(QWidget* parent = nullptr);

    QPushButton* BitBtn2() const { return bitBtn2_; }
    QPushButton* BitBtn3() const { return bitBtn3_; }
    QLabel* Label12() const { return label12_; }
    // The full path of the chosen table; empty until one is chosen.
    const QString& FileName() const { return fileName_; }

    // Forgets the chosen table, for a new import.
    void Reset();

private:
    QPushButton* button1_;
    QLabel* label12_;
    QTableView* dbGrid1_;
    QPushButton* bitBtn2_;
    QPushButton* bitBtn3_;
    QString fileName_;
};

}  // namespace tessomar::app
