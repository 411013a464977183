#pragma once

#include <chrono>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "dataset/dataset.h"
#include "importer/import_column.h"
#include "importer/value_conversion.h"
#include "sql/driver.h"

namespace tessomar::importer {

// The copy failed: carries the server's (or the source's) message and how many records
// are in the destination table, committed, when it stopped.
class EImportError : public std::runtime_error {
public:
    EImportError(const std::string& message, int committed)
        : std::runtime_error(message), committed_(committed) {}
    int Committed() const { return committed_; }

private:
    int committed_;
};

struct TCopyOptions {
    std::string Table;                     // destination name as typed (already checked)
    std::vector<std::string> CreateTable;  // statement lines, run when asked and missing
    bool Create = true;
    bool Empty = false;
    int BatchSize = 1000;
    // A batch is also closed when it has been open this long, so progress moves on.
    std::chrono::milliseconds BatchTime{100};
};

// Copies every visible record of a source dataset into a destination table: creates the
// table when asked and missing, empties it when asked, then sends the records in batches,
// each inside one transaction. A batch that fails is rolled back and replayed one record at
// a time, each committed, so that exactly the records before the failing one stay in the
// table and the failing record's own message is reported. The source and the driver must
// outlive the copy.
class TRecordCopy {
public:
    TRecordCopy(dataset::TDataSet& source, std::vector<TImportColumn> columns,
                sql::TSqlDriver& driver, TValueConverter& converter);

    // Told the number of records in the table after each committed batch.
    std::function<void(int copied)> OnProgress;
    // Told the INSERT text of the last record of each committed batch.
    std::function<void(const std::vector<std::string>& lines)> OnStatement;

    // Returns the number of records copied; raises EImportError when the copy stops.
    int Run(const TCopyOptions& options);

private:
    using TRow = std::vector<sql::TSqlValue>;

    void Prepare(const TCopyOptions& options);
    // Reads up to a batch of records from the source and hands each to `onRow` as it is
    // read; the error of a record that cannot be read is kept for after the records before
    // it are sent.
    std::vector<TRow> ReadBatch(const TCopyOptions& options, std::exception_ptr& readError,
                                const std::function<void(const TRow&)>& onRow);
    // One batch: its rows travel to the server while the next ones are read, so reading
    // and loading overlap; the rows stay at hand for a replay.
    void CopyBatch(const TCopyOptions& options, std::exception_ptr& readError);
    // Commits the batch the writer carries (or, without columns, sends it in one
    // transaction); a refused batch is replayed one record at a time.
    void SendBatch(const TCopyOptions& options, const std::vector<TRow>& rows,
                   std::unique_ptr<sql::TBulkWriter> writer, bool refused);
    void SendOneByOne(const TCopyOptions& options, const std::vector<TRow>& rows);
    void SendRow(const TCopyOptions& options, const TRow& row);
    TRow CurrentRow();

    dataset::TDataSet& source_;
    std::vector<TImportColumn> columns_;
    std::vector<std::string> names_;
    std::vector<dataset::TField*> fields_;
    sql::TSqlDriver& driver_;
    TValueConverter& converter_;
    int committed_ = 0;
};

}  // namespace tessomar::importer
