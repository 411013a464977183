#pragma once

#include <QTableView>

namespace tessomar::app {

class TDataSetModel;

// A table view over a dataset model whose selected row is the dataset's current record,
// both ways: selecting a row moves the dataset, moving the dataset selects the row.
class TDBGrid : public QTableView {
    Q_OBJECT
public:
    explicit TDBGrid(const char* name, QWidget* parent = nullptr);

    // The model stays owned by the caller.
    void SetDataModel(TDataSetModel* model);
    // Sizes the columns to the contents shown, none wider than `maximum` pixels.
    void FitColumns(int maximum);

private:
    void SelectRow(int row);

    TDataSetModel* model_ = nullptr;
    bool selecting_ = false;
};

}  // namespace tessomar::app
