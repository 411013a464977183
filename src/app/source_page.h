#pragma once

#include <QWidget>
#include <memory>
#include <vector>

#include "core/code_page.h"
#include "importer/import_column.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tessomar::dataset {
class TField;
}
namespace tessomar::dbf {
class TDbfTable;
}
namespace tessomar::importer {
class TValueConverter;
}

namespace tessomar::app {

class TDataSetModel;
class TDBGrid;
class TMessageBox;
class TOpenDialog;

// The "Sorgente" page (`TabSheet2`): the choice of the dBase table to import
// (`sdfdataset1`, opened read-only) and its preview, which shows each value as the import
// will send it, text and field names read in the chosen code page ("Codifica"), in the
// chosen key order ("Ordine"), the records the filter ("Filtro") keeps, and how many
// records the file holds and the filter keeps. "Avanti" (`BitBtn3`) is enabled while a
// table with records is chosen (one whose memo file is missing only when the user accepts
// empty memos) and the filter typed can be used.
class TSourcePage : public QWidget {
    Q_OBJECT
public:
    explicit TSourcePage(TMessageBox& messages, QWidget* parent = nullptr);
    ~TSourcePage() override;

    QPushButton* Button1() const { return button1_; }
    QPushButton* BitBtn2() const { return bitBtn2_; }
    QPushButton* BitBtn3() const { return bitBtn3_; }
    QLabel* Label12() const { return label12_; }
    QLabel* Label14() const { return label14_; }
    QLabel* Label17() const { return label17_; }
    TDBGrid* DBGrid1() const { return dbGrid1_; }
    QComboBox* ComboBox1() const { return comboBox1_; }
    QComboBox* ComboBox2() const { return comboBox2_; }
    QLineEdit* Edit3() const { return edit3_; }
    TOpenDialog* OpenDialog1() const { return openDialog1_; }
    dbf::TDbfTable& sdfdataset1() const { return *sdfdataset1_; }

    // The chosen file's full path; empty before a choice and after Reset.
    QString FileName() const;
    // The code page the table's text is read in: the file's, unless the user chose another.
    core::TCodePage CodePage() const;
    // The index whose key order the records follow ("Ordine"): a tag of the production
    // index or a .ndx file; empty for the order they are stored in.
    std::string Order() const;
    // The code page chosen by hand, as "Codifica" names it; empty while the file's is used.
    QString HandChosenCodePage() const;
    // The dBase expression the records must satisfy ("Filtro"), as last applied to the
    // preview; empty: every record not marked deleted.
    const std::string& Filter() const { return filter_; }
    // Makes the text typed in "Filtro" the filter in force, unless it is already. One that
    // cannot be used leaves the filter before in force and is told under the field, which
    // stays marked, with "Avanti" disabled, until the text is mended or cleared.
    void ApplyFilter();
    // Why the text typed in "Filtro" cannot be used; empty when it can.
    const QString& FilterError() const { return filterError_; }
    // Whether a table with records is chosen for an import: the import spends it, "Nuovo"
    // forgets it.
    bool SourceChosen() const { return chosen_; }
    void SetSourceChosen(bool chosen);
    // The memo file the table lacks, whose memos go empty; empty when it lacks none.
    QString MissingMemoFile() const;
    // The control the keyboard starts from on this page: the filter while it cannot be
    // used, the preview once a table is chosen, else the file choice.
    QWidget* FirstControl() const;
    // The records the file held when it was opened, deleted ones included.
    int RecordCount() const { return recordCount_; }
    // The open table's fields as the import's columns.
    const std::vector<importer::TImportColumn>& Columns() const { return columns_; }

    void Button1Click();
    // Opens the table as a choice in the file dialog does (`fileName` a full path).
    void ChooseFile(const QString& fileName);
    // Forgets the chosen table, for a new import.
    void Reset();

signals:
    // A table was opened: its record count is the progress range of its copy.
    void RecordCountChanged(int count);

private:
    void OpenTable(const QString& fileName);
    // Asks whether to go on with a table whose memo file is missing; false closes it.
    bool AcceptMissingMemo();
    void FillCodePages();
    // Reads the field names in the code page chosen.
    void ReadColumns();
    void CodePageChosen();
    void FillOrderAndFilter();
    void OrderChosen();
    // Shows why the filter typed cannot be used, or clears the mark when it can.
    void ShowFilterError(const QString& error);
    // "Avanti" follows the source chosen and the filter.
    void UpdateForward();
    // The records in the file and, with a filter, those it keeps.
    void ShowCounts();
    bool eventFilter(QObject* watched, QEvent* event) override;
    QString PreviewText(const dataset::TField& field) const;

    TMessageBox& messages_;
    std::unique_ptr<dbf::TDbfTable> sdfdataset1_;
    std::unique_ptr<TDataSetModel> preview_;
    std::unique_ptr<importer::TValueConverter> converter_;
    std::vector<importer::TImportColumn> columns_;
    int recordCount_ = 0;
    TOpenDialog* openDialog1_;
    QPushButton* button1_;
    QLabel* label12_;
    QLabel* label14_;
    QComboBox* comboBox1_;
    QComboBox* comboBox2_;
    QLineEdit* edit3_;
    QLabel* label17_;
    std::string filter_;
    QString filterError_;
    bool chosen_ = false;
    TDBGrid* dbGrid1_;
    QPushButton* bitBtn2_;
    QPushButton* bitBtn3_;
};

}  // namespace tessomar::app
