#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "dataset/data_observer.h"
#include "dataset/dataset.h"

namespace tessomar::app {

// Shows a dataset's records as table rows: one row per record, one column per listed
// field, or per field of the dataset when none are listed. It follows the dataset through
// its observer interface and reads the records in chunks with the views' notifications
// held, coming back to the current record each time. The dataset must outlive the model.
class TDataSetModel : public QAbstractTableModel, public dataset::TDataObserver {
    Q_OBJECT
public:
    struct TColumn {
        std::string Field;
        QString Title;
    };

    TDataSetModel(dataset::TDataSet& dataset, std::vector<TColumn> columns,
                  QObject* parent = nullptr);
    ~TDataSetModel() override;

    // How a field's value of the current record is shown; by default its plain text.
    using TTextOf = std::function<QString(const dataset::TField&)>;

    // Whether cells may be edited (only when the dataset can be modified, too).
    void SetEditable(bool editable) { editable_ = editable; }
    // Takes effect at the next Reload.
    void SetTextOf(TTextOf textOf) { textOf_ = std::move(textOf); }
    // How the title of a field's column reads when no columns are listed; by default the
    // field's name. Takes effect at the next Reload.
    void SetTitleOf(TTextOf titleOf) { titleOf_ = std::move(titleOf); }
    // Forgets the rows read and reads them again from the first record.
    void Reload();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // The row of the dataset's current record, -1 when there is none.
    int CurrentRow() const { return currentRow_; }
    // Makes the record of the row the dataset's current record.
    void SetCurrentRow(int row);

    void DataEvent(dataset::TDataEvent event, const dataset::TField* field) override;

signals:
    void CurrentRowChanged(int row);

private:
    struct TRow {
        dataset::TBookmark Bookmark;
        QStringList Texts;
    };

    QStringList CurrentTexts() const;
    // Reads up to `count` records after the last row read, then returns to the current one.
    std::vector<TRow> ReadRows(int count);
    void LocateCurrent();
    void ShowNewRecord();
    void UpdateCurrentRow();

    dataset::TDataSet& dataset_;
    std::vector<TColumn> columns_;  // as listed; empty: every field
    std::vector<std::string> fields_;
    QStringList titles_;
    std::vector<TRow> rows_;
    bool atEnd_ = true;   // every record has been read
    int insertRow_ = -1;  // the row of a record being inserted, -1 when none
    int currentRow_ = -1;
    bool editable_ = true;
    TTextOf textOf_;
    TTextOf titleOf_;
    bool reading_ = false;
};

}  // namespace tessomar::app
