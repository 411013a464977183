#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "app/import_steps.h"

class QCheckBox;
class QTableWidget;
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
    // Whether blank text goes in as NULL.
    bool BlankAsNull() const;
    // The memo fields the user sends as bytes, and those sent as text.
    std::vector<std::string> BinaryFields() const;
    std::vector<std::string> TextFields() const;

    // Lists the destination's columns (`StringGrid1`), a memo field's choice between text
    // and bytes as a check box the user may change; an empty list hides it.
    void ShowColumns(const QList<TColumnRow>& rows);

    // Empties the table name and the schema name, for a new import.
    void Clear();

private:
    // The memo fields whose box in the list of columns is checked (binary) or not.
    std::vector<std::string> MemoFields(bool binary) const;

    QLineEdit* edit1_;
    QLineEdit* edit2_;
    QCheckBox* checkBox2_;
    QCheckBox* checkBox1_;
    QCheckBox* checkBox3_;
    QTableWidget* stringGrid1_;
    QPushButton* bitBtn4_;
    QPushButton* bitBtn5_;
    QPlainTextEdit* memo2_;
};

}  // namespace tessomar::app
