#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace tessomar::app {

class TDBGrid;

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
    TDBGrid* DBGrid1() const { return dbGrid1_; }

    // Forgets the chosen table, for a new import.
    void Reset();

private:
    QPushButton* button1_;
    QLabel* label12_;
    TDBGrid* dbGrid1_;
    QPushButton* bitBtn2_;
    QPushButton* bitBtn3_;
};

}  // namespace tessomar::app
