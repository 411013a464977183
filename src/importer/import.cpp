/*
 * Carries one dBase table into a SQL table. Construction opens or borrows the source, derives the
 * columns from its fields and applies the request's memo choices, order and filter. Run then goes
 * from checks on the names alone, to resolving the destination on the server, to taking its lock,
 * to planning the columns when the table is to be created, and ends by handing everything to
 * TRecordCopy. The column list is shared state: planning changes it, and the CREATE TABLE text and
 * the copy read it afterwards. A name, schema or filter that cannot be used raises EImportRefused.
 */
#include "importer/import.h"

#include "core/errors.h"
#include "dbf/dbf_parser.h"
#include "importer/column_plan.h"
#include "importer/create_table.h"
#include "importer/identifier.h"
#include "importer/import_lock.h"
#include "importer/source_table.h"
#include "importer/value_conversion.h"
#include "sql/sql_error.h"

namespace tessomar::importer {

// The order of the members matters: CodePage() runs inside the initializer list and reads request_
// and source_, which must therefore be declared, and so built, before columns_.
TImport::TImport(TImportRequest request)
    : request_(std::move(request)),
      ownTable_(OpenSourceTable(request_.SourceFile)),
      source_(*ownTable_),
      columns_(ImportColumns(source_, CodePage()))
{
    ApplyRequest();
}

// ownTable_ stays null here, so destroying the import leaves the table to the caller.
TImport::TImport(TImportRequest request, dbf::TDbfTable& source)
    : request_(std::move(request)), source_(source), columns_(ImportColumns(source_, CodePage()))
{
    ApplyRequest();
}

void TImport::ApplyRequest()
{
    ApplyMemoChoices(request_.BinaryFields, request_.TextFields, columns_);
    if (!request_.Order.empty()) source_.SetIndexOrder(request_.Order);
    // Runs for an empty filter too, which switches off one that a borrowed table may still have in
    // force.
    ApplySourceFilter(source_, request_.Filter);
}

TImport::~TImport() = default;

core::TCodePage TImport::CodePage() const
{
    return request_.CodePage.value_or(source_.TextCodePage());
}

int TImport::RecordCount() const
{
    // In the order they are stored the count is at hand, and a walk may since have found
    // where the records end; in key order it takes a walk of its own.
    if (request_.Order.empty()) return RecordsWalked(source_, request_.Order);
    // Kept after the first walk, so that Skipped and other callers can ask again without paying
    // for another.
    if (!walked_) walked_ = RecordsWalked(source_, request_.Order);
    return *walked_;
}

TSkippedRecords TImport::Skipped(int copied) const
{
    return SkippedRecords(source_, RecordCount(), copied, !request_.Filter.empty());
}

void TImport::CheckNames(std::optional<sql::TDialect> dialect) const
{
    if (!IsValidTableName(request_.Table)) {
        throw EImportRefused("Il nome della tabella \"" + request_.Table +
                             "\" non è valido: sono ammessi lettere, cifre e _, e il punto tra "
                             "schema e tabella.");
    }
    // Without a dialect this check is left out, because which schemas are temporary depends on the
    // kind of server.
    if (dialect && IsTemporaryTableName(*dialect, request_.Table)) RefuseTemporary();
    for (const TImportColumn& column : columns_) {
        if (!IsValidFieldName(column.Name)) {
            throw EImportRefused("Il nome del campo \"" + ReadableName(column.Name) +
                                 "\" del file non può essere il nome di una colonna: è vuoto, "
                                 "contiene caratteri di controllo o è più lungo di " +
                                 std::to_string(kMaxFieldNameBytes) + " byte.");
        }
    }
}

void TImport::RefuseTemporary() const
{
    throw EImportRefused("La tabella \"" + request_.Table +
                         "\" è in uno schema di tabelle temporanee: il server la cancella alla "
                         "fine della connessione e non resterebbe nulla dei record importati.");
}

sql::TResolvedTable TImport::CheckDestination(sql::TSqlDriver& driver) const
{
    sql::TResolvedTable destination;
    try {
        destination = driver.ResolveTable(request_.Table, request_.Create);
    } catch (const sql::ESqlError& e) {
        throw EImportRefused("La tabella \"" + request_.Table +
                             "\" non si può creare: " + e.what());
    }
    if (!destination.MissingSchema.empty()) {
        const std::string schema = "\"" + destination.MissingSchema + "\"";
        throw EImportRefused(
            driver.Dialect() == sql::TDialect::sdSQLite
                ? "Il database SQLite non ha uno schema " + schema +
                      ": ha main e temp, e gli schemi dei database collegati con ATTACH."
                : "Lo schema " + schema + " della tabella \"" + request_.Table +
                      "\" non esiste nel database.");
    }
    // The server's answer counts as well as the name: a name without a schema passes CheckNames
    // and can still resolve to a temporary table.
    if (destination.Temporary) RefuseTemporary();
    return destination;
}

void TImport::PlanColumns()
{
    // The flag is set only at the end, so a walk that throws leaves the planning to be done again.
    if (planned_) return;
    PlanColumnsFromData(source_, columns_);
    // Applied a second time after planning, so that the request's choices have the last word over
    // what the data suggested.
    ApplyMemoChoices(request_.BinaryFields, request_.TextFields, columns_);
    planned_ = true;
}

std::vector<std::pair<std::string, std::string>> TImport::ColumnTypes(sql::TDialect dialect) const
{
    std::vector<std::pair<std::string, std::string>> types;
    for (const TImportColumn& column : columns_)
        types.emplace_back(column.Name, sql::ColumnType(dialect, column.Spec));
    return types;
}

std::vector<std::string> TImport::CreateTableLines(sql::TDialect dialect) const
{
    return importer::CreateTableLines(dialect, request_.Table, columns_);
}

int TImport::Run(sql::TZConnection& connection, const TImportProgress& progress)
{
    const sql::TDialect dialect = ImportDialect(connection.Protocol);
    CheckNames(dialect);
    const sql::TResolvedTable destination = CheckDestination(connection.Driver());
    // Held until Run returns or throws. Taking it before TableExists matters: an import this one
    // waited for may have created the table meanwhile, and then there are no columns to plan.
    const TImportLock turn(connection.Driver(), destination.Key, request_.Table,
                           kImportLockPatience, progress.OnWait);
    if (request_.Create && !connection.Driver().TableExists(request_.Table)) PlanColumns();
    TCopyOptions options;
    options.Table = request_.Table;
    // Must follow PlanColumns, which may change the column types this text is made from.
    options.CreateTable = CreateTableLines(dialect);
    options.Create = request_.Create;
    options.Empty = request_.Empty;
    options.BatchSize = request_.BatchSize;
    TValueConverter converter(dialect, CodePage(), request_.BlankAsNull);
    TRecordCopy copy(source_, columns_, connection.Driver(), converter);
    copy.OnProgress = progress.OnProgress;
    copy.OnStatement = progress.OnStatement;
    copy.StopRequested = progress.StopRequested;
    copy.OnWarning = progress.OnWarning;
    copy.RecordNumber = [this] { return source_.PhysicalRecNo(); };
    return copy.Run(options);
}

// With the filter off, setting its text only compiles it: what fails is the expression.
void ApplySourceFilter(dbf::TDbfTable& table, const std::string& filter)
{
    // Remembered because the filter is switched off before compiling: both failure paths put the
    // switch back before they throw.
    const bool wasFiltered = table.Filtered();
    table.SetFiltered(false);
    const std::string refused = "Il filtro \"" + filter + "\" non è valido: ";
    try {
        table.SetFilter(dbf::ExpressionFromUtf8(filter));
    } catch (const core::EUnknownField& unknown) {
        table.SetFiltered(wasFiltered);
        throw EImportRefused(refused + "il campo \"" + unknown.FieldName() +
                             "\" non esiste nella tabella.");
    } catch (const std::exception& error) {
        table.SetFiltered(wasFiltered);
        throw EImportRefused(refused + error.what());
    }
    // An empty text ends with filtering off; any other turns it on only now that it has compiled.
    table.SetFiltered(!filter.empty());
}

sql::TDialect ImportDialect(const std::string& protocol)
{
    const auto dialect = sql::DialectOfProtocol(protocol);
    if (!dialect) {
        throw EImportRefused("Tipo di connessione non gestito per l'importazione: \"" + protocol +
                             "\"");
    }
    return *dialect;
}

}  // namespace tessomar::importer
