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

// The copy failed: carries the server's (or the source's) message, how many records are
// in the destination table, committed, when it stopped, and the number in the file of the
// first record the walk reached that is not in the table (the refused one, or the first
// one a lost connection left out): an import resumed from it repeats and skips nothing.
// 0 when the copy stopped before any record, or after every one.
class EImportError : public std::runtime_error {
public:
    EImportError(const std::string& message, int committed, int record = 0)
        : std::runtime_error(message), committed_(committed), record_(record)
    {
    }
    int Committed() const { return committed_; }
    int Record() const { return record_; }

private:
    int committed_;
    int record_;
};

// The copy was asked to stop: the batches committed before the request stay in the table.
class EImportStopped : public EImportError {
public:
    EImportStopped(int committed, int record)
        : EImportError(
              "Importazione annullata dall'utente dopo " + std::to_string(committed) + " record.",
              committed, record)
    {
    }
};

// Every record is in the table the copy created, but its primary key could not be added
// afterwards (the connection was lost, the server stopped): the message says so and how
// the key is added, by the next import into the table or by hand.
class EImportKeyMissing : public EImportError {
public:
    using EImportError::EImportError;
};

// Every transaction costs the server a few milliseconds beyond its rows, so batches are
// large; a refused batch is replayed record by record, which bounds them.
inline constexpr int kDefaultBatchSize = 250000;

struct TCopyOptions {
    std::string Table;                     // destination name as typed (already checked)
    std::vector<std::string> CreateTable;  // statement lines, run when asked and missing
    bool Create = true;
    bool Empty = false;
    int BatchSize = kDefaultBatchSize;
    // A batch is also closed when it has been open this long.
    std::chrono::milliseconds BatchTime{1000};
};

// Copies every visible record of a source dataset into a destination table: creates the
// table when asked and missing, empties it when asked, then sends the records in batches,
// each inside one transaction. A batch that fails is rolled back and sent again in halves,
// each in one transaction, a refused half being halved again until a few records are left,
// which go one at a time, each committed: exactly the records before the failing one stay in
// the table and the failing record's own message is reported, as if every record had been
// sent alone, at the cost of a few transactions. The batches are read again from the source
// for this, so none is kept in memory. The source and the driver must outlive the copy.
class TRecordCopy {
public:
    TRecordCopy(dataset::TDataSet& source, std::vector<TImportColumn> columns,
                sql::TSqlDriver& driver, TValueConverter& converter);

    // Told at least every 100 ms how many records have gone to the server, and after each
    // committed batch, and when the copy stops, how many are in the table.
    std::function<void(int copied)> OnProgress;
    // Told the INSERT text of the last record of each committed batch.
    std::function<void(const std::vector<std::string>& lines)> OnStatement;
    // Asked after each committed batch; true stops the copy there with EImportStopped.
    std::function<bool()> StopRequested;
    // Told, before any record is sent, what the user should know of the destination.
    std::function<void(const std::string& warning)> OnWarning;
    // The number in the file of the source's current record, for the errors; RecNo when
    // not set.
    std::function<int()> RecordNumber;

    // Returns the number of records copied; raises EImportError when the copy stops.
    int Run(const TCopyOptions& options);

private:
    using TRow = std::vector<sql::TSqlValue>;

    // The records of one batch, from the bookmark of its first one.
    struct TBatch {
        dataset::TBookmark Start;
        int Count = 0;
        std::unique_ptr<sql::TBulkWriter> Writer;
        bool Refused = false;
        // The server's message when the batch failed, and whether its commit had been sent.
        std::string Failure;
        bool CommitSent = false;
    };

    // Decides what goes before the first batch (creating, emptying the table) and whether
    // the copy numbers the rows; adds the key an earlier import left missing.
    void Prepare(const TCopyOptions& options);
    // Runs what goes before the rows when no batch has taken it; a failure says the table
    // could not be created or emptied.
    void RunPending(const TCopyOptions& options);
    // Makes the key of a table the copy created and numbered its primary key.
    void AddKey(const TCopyOptions& options);
    void AddKeyAfterFailure(const TCopyOptions& options);
    // The statements that add the key by hand, for messages.
    std::string AddKeyByHand(const TCopyOptions& options) const;
    // Adds the key an earlier import left missing; when the copy adds its records to those
    // rows, warns that they may be there twice.
    void AddMissingKey(const TCopyOptions& options);
    // Reads up to a batch of records and sends each as soon as it is read, so reading and
    // loading overlap; the error of a record that cannot be read is kept for after the
    // records before it are committed.
    TBatch ReadBatch(const TCopyOptions& options, std::exception_ptr& readError);
    // Reads the current record, moves on, and adds the record to the batch's writer.
    void ReadAndSend(const TCopyOptions& options, TBatch& batch);
    // Commits the batch, or finds the refused record by replaying it; stops the copy when
    // the connection is lost.
    void CommitBatch(const TCopyOptions& options, TBatch& batch);
    // Commits the batch the writer carries (or, without columns, sends it in one
    // transaction); false when it is refused, which rolls it back.
    bool TryCommit(const TCopyOptions& options, TBatch& batch);
    // The error that ends a copy whose connection was lost: the server's message, then what
    // the table holds, found out after connecting again where the copy numbered the rows, or
    // else the records whose fate is unknown (`inDoubt`, sent with a commit never answered).
    // `afterDoubt` is the number of the first record after those in doubt (0: none).
    EImportError ConnectionLostError(const TCopyOptions& options, const std::string& failure,
                                     int inDoubt, int afterDoubt);
    // The number in the file of the current record, 0 at the end.
    int CurrentRecord() const;
    // Sends again the `count` records from `start` that were refused together.
    void Replay(const TCopyOptions& options, const dataset::TBookmark& start, int count);
    // The next `count` records, each in its own statement, stopping at a refused one.
    void SendOneByOne(const TCopyOptions& options, int count);
    void SendRow(const TCopyOptions& options, const TRow& row);
    // Converts the current record into `row`, reusing the room of its values; `key` is its
    // number when the copy numbers the rows.
    void ReadRow(TRow& row, int key);
    // Raises an error naming the record and the field when a memo going to a text column
    // holds bytes that are no text.
    void CheckText(const dataset::TFieldValue& value, const TImportColumn& column) const;
    void ReportStatement(const TCopyOptions& options, const TRow& row);
    // Tells OnProgress the count when the last report is 100 ms old.
    void ReportProgressInTime(int copied);
    void ReportProgress(int copied);

    dataset::TDataSet& source_;
    std::vector<TImportColumn> columns_;
    std::vector<dataset::TFieldValue> values_;  // one per column, their room reused
    std::vector<std::string> names_;            // the destination's columns, in row order
    std::vector<dataset::TField*> fields_;
    // Statements still to run with the first batch that commits.
    sql::TBulkStart pending_;
    bool supplyKeys_ = false;
    sql::TSqlDriver& driver_;
    TValueConverter& converter_;
    // The last two records read, their values' room reused: rows_[reading_] takes the next
    // record while the other keeps the last one sent.
    TRow rows_[2];
    int reading_ = 0;
    std::chrono::steady_clock::time_point nextProgress_;
    int committed_ = 0;
    // The number in the file of the first record not committed; 0 when none is left.
    int uncommitted_ = 0;
};

}  // namespace tessomar::importer
