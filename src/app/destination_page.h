#pragma once

#include <QWidget>
#include <vector>

#include "importer/import_column.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tessomar::sql {
class TZQuery;
}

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

    // Builds the CREATE TABLE statement of the named table with these columns into the
    // query, in the dialect of the query's connection, and copies it into `Memo2`. A
    // connection type without a dialect gets no statement: the query is emptied, so no
    // earlier statement can run in its place.
    void Button2Click(sql::TZQuery& query, const std::vector<importer::TImportColumn>& columns);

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
