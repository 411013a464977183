#include "importer/record_copy.h"

#include "core/text.h"
#include "importer/insert_statement.h"
#include "sql/sql_error.h"

namespace tessomar::importer {

namespace {

// The clock is read every few records only: reading it costs as much as a field.
constexpr int kClockEvery = 64;

// Keeps the views bound to the source from redrawing during the walk, and lets them
// redraw again however the walk ends.
class TControlsDisabled {
public:
    explicit TControlsDisabled(dataset::TDataSet& dataset) : dataset_(dataset)
    {
        dataset_.DisableControls();
    }
    ~TControlsDisabled() { dataset_.EnableControls(); }
    TControlsDisabled(const TControlsDisabled&) = delete;
    TControlsDisabled& operator=(const TControlsDisabled&) = delete;

private:
    dataset::TDataSet& dataset_;
};

}  // namespace

TRecordCopy::TRecordCopy(dataset::TDataSet& source, std::vector<TImportColumn> columns,
                         sql::TSqlDriver& driver, TValueConverter& converter)
    : source_(source), columns_(std::move(columns)), driver_(driver), converter_(converter)
{
    for (const auto& column : columns_) {
        names_.push_back(column.Name);
        fields_.push_back(&source_.FieldByName(column.Name));
    }
}

int TRecordCopy::Run(const TCopyOptions& options)
{
    committed_ = 0;
    try {
        Prepare(options);
    } catch (const sql::ESqlError& e) {
        throw EImportError(e.what(), 0);
    }
    TControlsDisabled quiet(source_);
    try {
        source_.First();
        while (!source_.Eof()) {
            std::exception_ptr readError;
            TBatch batch = ReadBatch(options, readError);
            CommitBatch(options, batch);
            if (readError) std::rethrow_exception(readError);
        }
    } catch (const EImportError&) {
        throw;
    } catch (const std::exception& e) {
        // A record the source cannot read ends the copy after the records before it.
        throw EImportError(e.what(), committed_);
    }
    return committed_;
}

void TRecordCopy::Prepare(const TCopyOptions& options)
{
    if (options.Create && !driver_.TableExists(options.Table)) {
        driver_.Execute(core::JoinLines(options.CreateTable));
    }
    if (options.Empty) {
        driver_.Execute("delete from " + sql::QuoteIdentifier(driver_.Dialect(), options.Table));
    }
}

void TRecordCopy::ReadRow(TRow& row)
{
    row.resize(columns_.size());
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        converter_.Convert(fields_[i]->Value(), columns_[i], row[i]);
    }
}

TRecordCopy::TBatch TRecordCopy::ReadBatch(const TCopyOptions& options,
                                           std::exception_ptr& readError)
{
    const auto deadline = std::chrono::steady_clock::now() + options.BatchTime;
    const int limit = std::max(1, options.BatchSize);
    TBatch batch;
    batch.Start = source_.GetBookmark();
    try {
        while (!source_.Eof() && batch.Count < limit) {
            if (batch.Count % kClockEvery == 0 && std::chrono::steady_clock::now() >= deadline) {
                break;
            }
            ReadAndSend(options, batch);
        }
    } catch (...) {
        readError = std::current_exception();
    }
    return batch;
}

void TRecordCopy::ReadAndSend(const TCopyOptions& options, TBatch& batch)
{
    TRow& row = rows_[reading_];
    ReadRow(row);
    source_.Next();
    ++batch.Count;
    reading_ ^= 1;
    if (batch.Count % kClockEvery == 0) ReportProgressInTime(committed_ + batch.Count);
    if (batch.Refused || columns_.empty()) return;
    try {
        if (!batch.Writer) batch.Writer = driver_.BeginBulk(options.Table, names_);
        batch.Writer->AddRow(row);
    } catch (const sql::ESqlError&) {
        // The writer has rolled the batch back; the replay finds the refused record.
        batch.Refused = true;
        batch.Writer.reset();
    }
}

void TRecordCopy::SendRow(const TCopyOptions& options, const TRow& row)
{
    if (columns_.empty()) {
        // A table without fields still gives one row per record, numbered by the server.
        driver_.Execute("INSERT INTO " + sql::QuoteIdentifier(driver_.Dialect(), options.Table) +
                        " DEFAULT VALUES");
    } else {
        driver_.InsertRow(options.Table, names_, row);
    }
}

void TRecordCopy::CommitBatch(const TCopyOptions& options, TBatch& batch)
{
    if (batch.Count > 0 && !TryCommit(options, batch)) Replay(options, batch.Start, batch.Count);
}

bool TRecordCopy::TryCommit(const TCopyOptions& options, TBatch& batch)
{
    if (batch.Refused) return false;
    const TRow& last = rows_[reading_ ^ 1];
    try {
        if (columns_.empty()) {
            driver_.BeginTransaction();
            try {
                for (int i = 0; i < batch.Count; ++i) SendRow(options, last);
                driver_.Commit();
            } catch (...) {
                driver_.Rollback();
                throw;
            }
        } else {
            batch.Writer->Commit();
        }
    } catch (const sql::ESqlError&) {
        return false;
    }
    committed_ += batch.Count;
    ReportStatement(options, last);
    ReportProgress(committed_);
    return true;
}

void TRecordCopy::Replay(const TCopyOptions& options, const dataset::TBookmark& start, int count)
{
    // Below this many records the refused one is looked for one record at a time.
    constexpr int kOneByOne = 32;
    source_.GotoBookmark(start);
    if (count <= kOneByOne) {
        SendOneByOne(options, count);
        return;
    }
    const int firstHalf = count / 2;
    for (const int part : {firstHalf, count - firstHalf}) {
        TBatch half;
        half.Start = source_.GetBookmark();
        while (half.Count < part) ReadAndSend(options, half);
        if (!TryCommit(options, half)) Replay(options, half.Start, half.Count);
    }
}

void TRecordCopy::SendOneByOne(const TCopyOptions& options, int count)
{
    TRow& row = rows_[reading_];
    for (int i = 0; i < count; ++i) {
        ReadRow(row);
        source_.Next();
        ReportStatement(options, row);
        try {
            SendRow(options, row);
        } catch (const sql::ESqlError& e) {
            ReportProgress(committed_);
            throw EImportError(e.what(), committed_);
        }
        ++committed_;
        ReportProgressInTime(committed_);
    }
    ReportProgress(committed_);
}

void TRecordCopy::ReportStatement(const TCopyOptions& options, const TRow& row)
{
    if (OnStatement) {
        OnStatement(InsertStatementLines(driver_.Dialect(), options.Table, names_, row));
    }
}

void TRecordCopy::ReportProgressInTime(int copied)
{
    if (std::chrono::steady_clock::now() >= nextProgress_) ReportProgress(copied);
}

void TRecordCopy::ReportProgress(int copied)
{
    constexpr std::chrono::milliseconds kProgressEvery{100};
    nextProgress_ = std::chrono::steady_clock::now() + kProgressEvery;
    if (OnProgress) OnProgress(copied);
}

}  // namespace tessomar::importer
