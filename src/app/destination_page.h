#pragma once

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tessomar::app {

// The "Destinazione" page (`TabSheet3`): the destination table's name and whether the
// table is to be created and emptied first.
class TDestinationPage : public QWidget {
    Q_OBJECT
public:
    explicit TDestinationPage(QWidget* parent = nullptr);

    QLineEdit* Edit1() const { return edit1_; }
    QCheckBox* CheckBox1() const { return checkBox1_; }
    QCheckBox* CheckBox2() const { return checkBox2_; }
    QPushButton* BitBtn4() const { return bitBtn4_; }
    QPushButton* BitBtn5() const { return bitBtn5_; }
    QPlainTextEdit* Memo2() const { return memo2_; }

    // The destination table's name as typed.
    QString TableName() const;
    // Whether the table is to be created when it does not exist.
    bool CreateTable() const;
    // Whether an existing table is to be emptied before the copy.
    bool EmptyFirst() const;

    // Empties the table name and the schema name, for a new import.
    void Clear();

private:
    QLineEdit* edit1_;
    QLineEdit* edit2_;
    QCheckBox* checkBox2_;
    QCheckBox* checkBox1_;
    QPushButton* bitBtn4_;
    QPushButton* bitBtn5_;
    QPlainTextEdit* memo2_;
};

}  // namespace tessomar::app
