/*
 * Keeps a table view's selection and a dataset model's current record in step. A row the user
 * selects goes to the model, whose own signal comes back to SelectRow; selecting_ breaks that loop
 * by marking selection changes made here.
 */
#include "app/db_grid.h"

#include <QHeaderView>

#include "app/application.h"
#include "app/dataset_model.h"

namespace tessomar::app {

TDBGrid::TDBGrid(const char* name, QWidget* parent) : QTableView(parent)
{
    setObjectName(name);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    // Tab goes on to the next control; the arrow keys move between the records.
    setTabKeyNavigation(false);
}

void TDBGrid::SetDataModel(TDataSetModel* model)
{
    model_ = model;
    // setModel gives the view a new selection model, so the connection to it must come afterwards.
    setModel(model);
    connect(model, &TDataSetModel::CurrentRowChanged, this, &TDBGrid::SelectRow);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (selecting_ || !current.isValid()) return;
                Guarded([&] { model_->SetCurrentRow(current.row()); });
                // Moving may have failed or been refused: show the record that is current.
                SelectRow(model_->CurrentRow());
            });
    SelectRow(model->CurrentRow());
}

void TDBGrid::FitColumns(int maximum)
{
    resizeColumnsToContents();
    for (int column = 0; column < horizontalHeader()->count(); ++column)
        if (columnWidth(column) > maximum) setColumnWidth(column, maximum);
}

void TDBGrid::SelectRow(int row)
{
    selecting_ = true;
    // A negative row means there is no current record.
    if (row < 0) {
        selectionModel()->clearSelection();
    } else {
        // Keeps the user's column while the row changes; with no current cell the column is -1 and
        // becomes 0.
        const QModelIndex index = model_->index(row, std::max(currentIndex().column(), 0));
        selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(index);
    }
    selecting_ = false;
}

}  // namespace tessomar::app
