#include "importer/record_copy.h"

#include "importer/insert_statement.h"
#include "sql/sql_error.h"

namespace tessomar::importer {

namespace {

std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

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
    source_.First();
    while (!source_.Eof()) {
        std::exception_ptr readError;
        CopyBatch(options, readError);
        if (readError) {
            try {
                std::rethrow_exception(readError);
            } catch (const std::exception& e) {
                throw EImportError(e.what(), committed_);
            }
        }
    }
    return committed_;
}

void TRecordCopy::Prepare(const TCopyOptions& options)
{
    if (options.Create && !driver_.TableExists(options.Table)) {
        driver_.Execute(JoinLines(options.CreateTable));
    }
    if (options.Empty) {
        driver_.Execute("delete from " + sql::QuoteIdentifier(driver_.Dialect(), options.Table));
    }
}

TRecordCopy::TRow TRecordCopy::CurrentRow()
{
    TRow row;
    row.reserve(columns_.size());
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        row.push_back(converter_.Convert(fields_[i]->Value(), columns_[i]));
    }
    return row;
}

std::vector<TRecordCopy::TRow> TRecordCopy::ReadBatch(
    const TCopyOptions& options, std::exception_ptr& readError,
    const std::function<void(const TRow&)>& onRow)
{
    const auto deadline = std::chrono::steady_clock::now() + options.BatchTime;
    std::vector<TRow> rows;
    try {
        while (!source_.Eof() && static_cast<int>(rows.size()) < std::max(1, options.BatchSize) &&
               std::chrono::steady_clock::now() < deadline) {
            rows.push_back(CurrentRow());
            source_.Next();
            onRow(rows.back());
        }
    } catch (...) {
        readError = std::current_exception();
    }
    return rows;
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

void TRecordCopy::CopyBatch(const TCopyOptions& options, std::exception_ptr& readError)
{
    std::unique_ptr<sql::TBulkWriter> writer;
    bool refused = false;
    const auto send = [&](const TRow& row) {
        if (refused || columns_.empty()) return;
        try {
            if (!writer) writer = driver_.BeginBulk(options.Table, names_);
            writer->AddRow(row);
        } catch (const sql::ESqlError&) {
            // The writer has rolled the batch back; the replay finds the refused record.
            refused = true;
            writer.reset();
        }
    };
    const auto rows = ReadBatch(options, readError, send);
    SendBatch(options, rows, std::move(writer), refused);
}

void TRecordCopy::SendBatch(const TCopyOptions& options, const std::vector<TRow>& rows,
                            std::unique_ptr<sql::TBulkWriter> writer, bool refused)
{
    if (rows.empty()) return;
    if (refused) {
        SendOneByOne(options, rows);
        return;
    }
    try {
        if (columns_.empty()) {
            driver_.BeginTransaction();
            try {
                for (const auto& row : rows) SendRow(options, row);
                driver_.Commit();
            } catch (...) {
                driver_.Rollback();
                throw;
            }
        } else {
            writer->Commit();
        }
    } catch (const sql::ESqlError&) {
        SendOneByOne(options, rows);
        return;
    }
    committed_ += static_cast<int>(rows.size());
    if (OnStatement) OnStatement(InsertStatementLines(driver_.Dialect(), options.Table, names_,
                                                      rows.back()));
    if (OnProgress) OnProgress(committed_);
}

void TRecordCopy::SendOneByOne(const TCopyOptions& options, const std::vector<TRow>& rows)
{
    for (const auto& row : rows) {
        if (OnStatement) OnStatement(InsertStatementLines(driver_.Dialect(), options.Table,
                                                          names_, row));
        try {
            SendRow(options, row);
        } catch (const sql::ESqlError& e) {
            if (OnProgress) OnProgress(committed_);
            throw EImportError(e.what(), committed_);
        }
        ++committed_;
    }
    if (OnProgress) OnProgress(committed_);
}

}  // namespace tessomar::importer
