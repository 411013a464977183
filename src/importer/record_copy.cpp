#include "importer/record_copy.h"

#include <charconv>

#include "core/text.h"
#include "importer/insert_statement.h"
#include "sql/column_type.h"
#include "sql/sql_error.h"

namespace tessomar::importer {

namespace {

// The clock is read every few records only: reading it costs as much as a field.
constexpr int kClockEvery = 64;
// The surrogate key of an imported table.
constexpr char kKeyName[] = "idkey";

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

// Where an import resumes from: the first record of the file not in the table.
std::string FirstMissing(int record)
{
    return record > 0
               ? "il primo record del file che non è nella tabella è il " + std::to_string(record)
               : "tutti i record del file sono nella tabella";
}

}  // namespace

TRecordCopy::TRecordCopy(dataset::TDataSet& source, std::vector<TImportColumn> columns,
                         sql::TSqlDriver& driver, TValueConverter& converter)
    : source_(source),
      columns_(std::move(columns)),
      values_(columns_.size()),
      driver_(driver),
      converter_(converter)
{
    for (const auto& column : columns_) fields_.push_back(&source_.FieldByName(column.SourceName));
}

int TRecordCopy::Run(const TCopyOptions& options)
{
    committed_ = 0;
    uncommitted_ = 0;
    try {
        Prepare(options);
    } catch (const sql::ESqlError& e) {
        throw EImportError(e.what(), 0);
    }
    TControlsDisabled quiet(source_);
    try {
        source_.First();
        uncommitted_ = CurrentRecord();
        while (!source_.Eof()) {
            std::exception_ptr readError;
            TBatch batch = ReadBatch(options, readError);
            CommitBatch(options, batch);
            if (readError) std::rethrow_exception(readError);
            if (StopRequested && !source_.Eof() && StopRequested())
                throw EImportStopped(committed_, uncommitted_);
        }
        RunPending(options);
    } catch (const EImportError& e) {
        AddKeyAfterFailure(options);
        throw;
    } catch (const std::exception& e) {
        // A record the source cannot read ends the copy after the records before it.
        AddKeyAfterFailure(options);
        throw EImportError(e.what(), committed_, uncommitted_);
    }
    try {
        AddKey(options);
    } catch (const sql::ESqlError& e) {
        throw EImportKeyMissing("Tutti i " + std::to_string(committed_) +
                                    " record sono nella tabella \"" + options.Table +
                                    "\"; manca solo la sua chiave primaria " + kKeyName +
                                    ", che non si è potuta aggiungere: " + e.what() +
                                    "\nLa prossima importazione nella tabella la aggiunge; "
                                    "oppure la aggiungono queste istruzioni:\n" +
                                    AddKeyByHand(options),
                                committed_);
    }
    return committed_;
}

void TRecordCopy::Prepare(const TCopyOptions& options)
{
    const sql::TDialect dialect = driver_.Dialect();
    const bool creating = options.Create && !driver_.TableExists(options.Table);
    // Creating and emptying the table go with the first batch, so that a batch refused
    // whole leaves the table as it was.
    pending_ = {};
    if (creating) {
        pending_.Statements.push_back(core::JoinLines(options.CreateTable));
        pending_.NewTable = true;
    } else if (const std::string query = sql::MissingKeyQuery(dialect, options.Table);
               !query.empty() && driver_.QueryValue(query)) {
        AddMissingKey(options);
    }
    if (options.Empty) {
        pending_.Statements.push_back("delete from " +
                                      sql::QuoteIdentifier(dialect, options.Table));
    }
    // A table the copy creates is numbered by the copy where its key is added afterwards.
    supplyKeys_ = creating && sql::KeyAddedAfterLoad(dialect);
    names_.clear();
    if (supplyKeys_) names_.push_back(kKeyName);
    for (const auto& column : columns_) names_.push_back(column.Name);
}

void TRecordCopy::RunPending(const TCopyOptions& options)
{
    for (std::size_t i = 0; i < pending_.Statements.size(); ++i) {
        try {
            driver_.Execute(pending_.Statements[i]);
        } catch (const sql::ESqlError& e) {
            // Creating comes first, emptying after it.
            const bool creating = i == 0 && pending_.NewTable;
            throw EImportError("La tabella \"" + options.Table + "\" non si può " +
                                   (creating ? "creare: " : "svuotare: ") + e.what(),
                               committed_);
        }
    }
    pending_ = {};
}

void TRecordCopy::AddKey(const TCopyOptions& options)
{
    if (!supplyKeys_ || !pending_.Statements.empty()) return;
    for (const std::string& statement : sql::AddKeyStatements(driver_.Dialect(), options.Table))
        driver_.Execute(statement);
}

std::string TRecordCopy::AddKeyByHand(const TCopyOptions& options) const
{
    std::string statements;
    for (const std::string& statement : sql::AddKeyStatements(driver_.Dialect(), options.Table))
        statements += statement + ";\n";
    if (!statements.empty()) statements.pop_back();
    return statements;
}

void TRecordCopy::AddMissingKey(const TCopyOptions& options)
{
    // An earlier import stopped before it added the key: all or some of its rows are there.
    for (const std::string& statement : sql::AddKeyStatements(driver_.Dialect(), options.Table))
        driver_.Execute(statement);
    if (options.Empty || !OnWarning) return;
    const auto rows = driver_.QueryValue("SELECT count(*) FROM " +
                                         sql::QuoteIdentifier(driver_.Dialect(), options.Table));
    if (!rows || *rows == "0") return;
    OnWarning("la tabella \"" + options.Table + "\" contiene già " + *rows +
              " record di un'importazione precedente che si è fermata prima di aggiungere la "
              "chiave primaria: se venivano da questo stesso file, i record importati ora ci "
              "sono due volte; per sostituirli, importa di nuovo svuotando prima la tabella");
}

void TRecordCopy::AddKeyAfterFailure(const TCopyOptions& options)
{
    try {
        AddKey(options);
    } catch (const sql::ESqlError&) {
        // The copy's own failure is the one to report (a lost connection fails both); the
        // next import into the table adds the key it finds missing.
    }
}

void TRecordCopy::ReadRow(TRow& row, int key)
{
    row.resize(names_.size());
    std::size_t at = 0;
    if (supplyKeys_) {
        char digits[16];
        row[at].Kind = sql::TSqlValue::TKind::vkText;
        row[at++].Data.assign(digits, std::to_chars(digits, digits + sizeof digits, key).ptr);
    }
    for (std::size_t i = 0; i < columns_.size(); ++i, ++at) {
        fields_[i]->ReadValue(values_[i]);
        if (columns_[i].Spec.DataType == core::ftMemo) CheckText(values_[i], columns_[i]);
        converter_.Convert(values_[i], columns_[i], row[at]);
    }
}

void TRecordCopy::CheckText(const dataset::TFieldValue& value, const TImportColumn& column) const
{
    const auto* text = std::get_if<std::string>(&value);
    if (!text || text->find('\0') == std::string::npos) return;
    throw std::runtime_error(
        "Il memo del campo \"" + column.Name + "\" nel record " + std::to_string(source_.RecNo()) +
        " contiene dati binari (byte NUL), che una colonna di testo non può accogliere: "
        "importa il campo come binario in una tabella nuova (--binary " +
        column.Name + ").");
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
    ReadRow(row, committed_ + batch.Count + 1);
    ++batch.Count;
    reading_ ^= 1;
    if (batch.Count % kClockEvery == 0) ReportProgressInTime(committed_ + batch.Count);
    if (!batch.Refused && !names_.empty()) {
        try {
            if (!batch.Writer) batch.Writer = driver_.BeginBulk(options.Table, names_, pending_);
            batch.Writer->AddRow(row);
        } catch (const sql::ESqlError& e) {
            // The writer has rolled the batch back; the replay finds the refused record.
            batch.Refused = true;
            batch.Failure = e.what();
            batch.Writer.reset();
        }
    }
    // The record read is in the batch before the next one is looked for: a next record
    // that cannot be read ends the batch after it.
    source_.Next();
}

void TRecordCopy::SendRow(const TCopyOptions& options, const TRow& row)
{
    if (names_.empty()) {
        // A table without fields still gives one row per record, numbered by the server.
        driver_.Execute("INSERT INTO " + sql::QuoteIdentifier(driver_.Dialect(), options.Table) +
                        " DEFAULT VALUES");
    } else {
        driver_.InsertRow(options.Table, names_, row);
    }
}

void TRecordCopy::CommitBatch(const TCopyOptions& options, TBatch& batch)
{
    if (batch.Count == 0 || TryCommit(options, batch)) return;
    if (driver_.ConnectionLost()) {
        // The batch was read whole: the record after it is the current one.
        throw ConnectionLostError(options, batch.Failure, batch.CommitSent ? batch.Count : 0,
                                  CurrentRecord());
    }
    Replay(options, batch.Start, batch.Count);
}

bool TRecordCopy::TryCommit(const TCopyOptions& options, TBatch& batch)
{
    if (batch.Refused) return false;
    const TRow& last = rows_[reading_ ^ 1];
    batch.CommitSent = true;
    try {
        if (names_.empty()) {
            driver_.BeginTransaction();
            try {
                for (const std::string& statement : pending_.Statements) driver_.Execute(statement);
                for (int i = 0; i < batch.Count; ++i) SendRow(options, last);
                driver_.Commit();
            } catch (...) {
                driver_.Rollback();
                throw;
            }
        } else {
            batch.Writer->Commit();
        }
    } catch (const sql::ESqlError& e) {
        batch.Failure = e.what();
        return false;
    }
    pending_ = {};
    committed_ += batch.Count;
    uncommitted_ = CurrentRecord();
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
        CommitBatch(options, half);
    }
}

void TRecordCopy::SendOneByOne(const TCopyOptions& options, int count)
{
    // Single statements commit on their own: what goes before the rows goes first.
    RunPending(options);
    TRow& row = rows_[reading_];
    for (int i = 0; i < count; ++i) {
        ReadRow(row, committed_ + 1);
        ReportStatement(options, row);
        try {
            SendRow(options, row);
        } catch (const sql::ESqlError& e) {
            if (driver_.ConnectionLost()) {
                source_.Next();
                throw ConnectionLostError(options, e.what(), 1, CurrentRecord());
            }
            ReportProgress(committed_);
            throw EImportError(e.what(), committed_, uncommitted_);
        }
        ++committed_;
        ReportProgressInTime(committed_);
        source_.Next();
        uncommitted_ = CurrentRecord();
    }
    ReportProgress(committed_);
}

EImportError TRecordCopy::ConnectionLostError(const TCopyOptions& options,
                                              const std::string& failure, int inDoubt,
                                              int afterDoubt)
{
    std::string message = "La connessione al server si è interrotta: " + failure;
    if (driver_.Reconnect() && supplyKeys_) {
        // The copy numbered the rows from 1 in the order it sent them, and a batch commits
        // whole: the highest number in the table is the count committed.
        try {
            const auto highest =
                driver_.TableExists(options.Table)
                    ? driver_.QueryValue(
                          "SELECT max(" + sql::QuoteIdentifier(driver_.Dialect(), kKeyName) +
                          ") FROM " + sql::QuoteIdentifier(driver_.Dialect(), options.Table))
                    : std::nullopt;
            const int counted = highest ? std::stoi(*highest) : 0;
            message +=
                "\nDopo essersi ricollegata, l'importazione ha contato i record salvati "
                "nella tabella: " +
                std::to_string(counted);
            if (inDoubt > 0 && counted == committed_ + inDoubt) uncommitted_ = afterDoubt;
            const bool known = counted == committed_ || counted == committed_ + inDoubt;
            committed_ = counted;
            if (!known) uncommitted_ = 0;
            ReportProgress(committed_);
            return EImportError(message + (known ? "; " + FirstMissing(uncommitted_) : "") + ".",
                                committed_, uncommitted_);
        } catch (const sql::ESqlError&) {
            // Lost again: what the table holds stays unknown, as below.
        }
    }
    ReportProgress(committed_);
    if (inDoubt > 0) {
        message += "\nNon si sa se il server abbia salvato l'ultimo blocco di " +
                   std::to_string(inDoubt) +
                   " record, inviato prima dell'interruzione: nella tabella ci sono " +
                   std::to_string(committed_) + " record importati, e " +
                   FirstMissing(uncommitted_) + ", oppure " + std::to_string(committed_ + inDoubt) +
                   ", e " + FirstMissing(afterDoubt) + ".";
    } else {
        message += "\nNella tabella ci sono " + std::to_string(committed_) + " record importati; " +
                   FirstMissing(uncommitted_) + ".";
    }
    return EImportError(message, committed_, uncommitted_);
}

int TRecordCopy::CurrentRecord() const
{
    if (source_.Eof()) return 0;
    return RecordNumber ? RecordNumber() : source_.RecNo();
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
