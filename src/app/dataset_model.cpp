/*
 * Presents a data set as a Qt table by keeping a copy of the records' texts, each with its
 * bookmark, read in chunks as views scroll. The data set has a single cursor, so ReadRows borrows
 * it for its walk and then puts it back, with reading_ silencing the model's own notifications.
 * Other changes arrive through DataEvent, which refreshes the current row, shows a new record or
 * reloads everything. LocateCurrent then matches the cursor to a row and emits CurrentRowChanged.
 * Edits go the other way: setData moves the cursor to the row before changing the field.
 */
#include "app/dataset_model.h"

#include "app/application.h"

namespace tessomar::app {

namespace {

// Records read at a time; a view asks for more as it scrolls.
constexpr int kChunk = 256;

}  // namespace

TDataSetModel::TDataSetModel(dataset::TDataSet& dataset, std::vector<TColumn> columns,
                             QObject* parent)
    : QAbstractTableModel(parent), dataset_(dataset), columns_(std::move(columns))
{
    dataset_.AddObserver(this);
    Reload();
}

// The destructor still calls the data set, which must therefore outlive the model.
TDataSetModel::~TDataSetModel() { dataset_.RemoveObserver(this); }

int TDataSetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TDataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(fields_.size());
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    return rows_.at(index.row()).Texts.value(index.column());
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return titles_.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // A column may name a field the data set lacks; it then shows empty texts and cannot be
    // edited.
    const dataset::TField* field =
        index.isValid() ? dataset_.FindField(fields_.at(index.column())) : nullptr;
    if (editable_ && dataset_.CanModify() && field && !field->ReadOnly())
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool TDataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole) return false;
    bool stored = false;
    // Edit works on the current record, so the cursor has to move first. If any step throws,
    // Guarded shows the error and stored stays false, which tells the view that the value was not
    // taken.
    Guarded([&] {
        SetCurrentRow(index.row());
        dataset_.Edit();
        dataset_.FieldByName(fields_.at(index.column()))
            .SetAsString(value.toString().toStdString());
        stored = true;
    });
    return stored;
}

// Fetching also waits while a new record is shown: its row has no bookmark, and ReadRows resumes
// from the last row's bookmark.
bool TDataSetModel::canFetchMore(const QModelIndex& parent) const
{
    // While controls are disabled someone else walks the records (the import's copy).
    return !parent.isValid() && !atEnd_ && insertRow_ < 0 &&
           dataset_.State() == dataset::dsBrowse && !dataset_.ControlsDisabled();
}

void TDataSetModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent)) return;
    std::vector<TRow> more = ReadRows(kChunk);
    if (more.empty()) return;
    const int first = rowCount();
    // Qt wants the last index inclusive: 256 rows added to 256 are announced as 256 to 511. The
    // records are read beforehand because their number must be known here.
    beginInsertRows({}, first, first + static_cast<int>(more.size()) - 1);
    for (TRow& row : more) rows_.push_back(std::move(row));
    endInsertRows();
}

void TDataSetModel::SetCurrentRow(int row)
{
    // currentRow_ is left alone here; LocateCurrent updates it when the data set reports the move.
    // A new record's row has no bookmark and causes no move.
    if (row == currentRow_ || row < 0 || row >= rowCount()) return;
    const dataset::TBookmark bookmark = rows_[row].Bookmark;  // rows may be re-read
    if (bookmark) dataset_.GotoBookmark(bookmark);
}

void TDataSetModel::DataEvent(dataset::TDataEvent event, const dataset::TField*)
{
    if (reading_) return;  // our own walk over the records
    switch (event) {
        case dataset::deFieldChange:
            UpdateCurrentRow();
            break;
        case dataset::deScroll:
            LocateCurrent();
            break;
        case dataset::deActiveChanged:
        case dataset::deDataSetChange:
            // The first notification in insert state adds the row and later ones refresh it. Once
            // the state is neither insert nor edit, Reload drops that row and reads the records
            // afresh.
            if (dataset_.State() == dataset::dsInsert)
                insertRow_ < 0 ? ShowNewRecord() : UpdateCurrentRow();
            else if (dataset_.State() == dataset::dsEdit)
                UpdateCurrentRow();
            else
                Reload();
            break;
        case dataset::deStateChange:
        case dataset::deUpdateRecord:
            break;
    }
}

// Reads the record under the cursor, so callers position it first. There is one text for each
// entry of fields_, even when a field is missing, to keep texts and columns aligned.
QStringList TDataSetModel::CurrentTexts() const
{
    QStringList texts;
    for (const std::string& name : fields_) {
        const dataset::TField* field = dataset_.FindField(name);
        if (!field || dataset_.IsEmpty())
            texts << QString();
        else
            texts << (textOf_ ? textOf_(*field) : QString::fromStdString(field->AsString()));
    }
    return texts;
}

void TDataSetModel::Reload()
{
    beginResetModel();
    rows_.clear();
    insertRow_ = -1;
    currentRow_ = -1;
    fields_.clear();
    titles_.clear();
    // Without columns given by the caller, the data set's own fields are used, looked up at each
    // reload because they can differ after it is reopened.
    if (columns_.empty() && dataset_.Active()) {
        for (int i = 0; i < dataset_.FieldCount(); ++i) {
            const dataset::TField& field = dataset_.Fields(i);
            fields_.push_back(field.FieldName());
            titles_ << (titleOf_ ? titleOf_(field) : QString::fromStdString(fields_.back()));
        }
    }
    for (const TColumn& column : columns_) {
        fields_.push_back(column.Field);
        titles_ << column.Title;
    }
    atEnd_ = !dataset_.Active() || dataset_.IsEmpty();
    // rows_ was cleared above, which makes ReadRows start from the first record.
    if (!atEnd_) rows_ = ReadRows(kChunk);
    endResetModel();
    LocateCurrent();
}

std::vector<TDataSetModel::TRow> TDataSetModel::ReadRows(int count)
{
    std::vector<TRow> rows;
    const dataset::TBookmark current = dataset_.GetBookmark();
    // The views are told nothing while the cursor walks; the notification that
    // EnableControls sends afterwards is ours and ignored as well.
    struct TQuiet {
        // The destructor restores both even when a read throws. EnableControls must come before
        // the flag is cleared, or its notification would start another reload.
        dataset::TDataSet& Dataset;
        bool& Reading;
        ~TQuiet()
        {
            Dataset.EnableControls();
            Reading = false;
        }
    } quiet{dataset_, reading_};
    reading_ = true;
    dataset_.DisableControls();

    if (rows_.empty()) {
        dataset_.First();
    } else {
        // Continues just after the last row held, wherever the user's cursor is.
        dataset_.GotoBookmark(rows_.back().Bookmark);
        dataset_.Next();
    }
    for (int n = 0; n < count && !dataset_.Eof(); ++n) {
        rows.push_back({dataset_.GetBookmark(), CurrentTexts()});
        dataset_.Next();
    }
    atEnd_ = dataset_.Eof();
    dataset_.GotoBookmark(current);
    return rows;
}

// Searches the rows from the top, fetching further chunks until the bookmark turns up. With 256
// rows held and the cursor on the 600th record, two fetches bring 768 rows and the match is at
// index 599. A new record's row is taken directly, and no match gives -1.
void TDataSetModel::LocateCurrent()
{
    int row = insertRow_;
    if (const dataset::TBookmark current = dataset_.GetBookmark(); row < 0 && current) {
        for (size_t i = 0;; ++i) {
            if (i == rows_.size()) {
                if (!canFetchMore({})) break;
                fetchMore({});
                // The fetch brought nothing, so the search must end here or it would read past the
                // rows.
                if (i == rows_.size()) break;
            }
            if (rows_[i].Bookmark == current) {
                row = static_cast<int>(i);
                break;
            }
        }
    }
    if (row == currentRow_) return;
    currentRow_ = row;
    emit CurrentRowChanged(row);
}

void TDataSetModel::ShowNewRecord()
{
    // The new record goes in at the current row, pushing that one down, or at the end when there
    // is none.
    const int row = currentRow_ >= 0 ? currentRow_ : rowCount();
    beginInsertRows({}, row, row);
    rows_.insert(rows_.begin() + row, TRow{std::nullopt, CurrentTexts()});
    endInsertRows();
    insertRow_ = row;
    // The new row often takes the index that was current. Without this reset LocateCurrent would
    // see no change and send no signal.
    currentRow_ = -1;
    LocateCurrent();
}

void TDataSetModel::UpdateCurrentRow()
{
    if (currentRow_ < 0 || currentRow_ >= rowCount()) return;
    rows_[currentRow_].Texts = CurrentTexts();
    emit dataChanged(index(currentRow_, 0), index(currentRow_, columnCount() - 1));
}

}  // namespace tessomar::app
