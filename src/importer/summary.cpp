/*
 * Composes the Italian texts that describe an import: SummaryLines turns a plan into its steps,
 * and SkippedRecordsNote words the counts of records left out. SkippedRecords works out those
 * counts from the totals of the copy and returns them in the order the note takes them. Nothing is
 * kept between calls, and only SkippedRecords touches the source table.
 */
#include "importer/summary.h"

#include <algorithm>

#include "dbf/dbf_table.h"
#include "sql/dialect.h"

namespace tessomar::importer {

std::vector<std::string> SummaryLines(const TImportPlan& plan)
{
    std::vector<std::string> lines;
    lines.push_back("Connessione al server " + sql::QuoteLiteral(plan.ConnectionName) +
                    (plan.Server.empty() ? "" : " (" + plan.Server + ")"));
    lines.push_back("Apertura del database " + sql::QuoteLiteral(plan.Database));
    if (plan.CreateTable) {
        lines.push_back("Creazione della tabella di destinazione " + sql::QuoteLiteral(plan.Table) +
                        " nel caso non esista già");
    }
    if (plan.EmptyTable) {
        lines.push_back("Svuotamento tabella destinazione " + sql::QuoteLiteral(plan.Table) +
                        " se esiste già e contiene records");
    }
    lines.push_back("Copia records dal file " + sql::QuoteLiteral(plan.SourceFile) +
                    " alla tabella " + sql::QuoteLiteral(plan.Table));
    if (!plan.Order.empty()) {
        lines.push_back("Records nell'ordine dell'indice " + sql::QuoteLiteral(plan.Order));
    }
    if (!plan.Filter.empty()) {
        lines.push_back("Solo i record per cui vale il filtro " + sql::QuoteLiteral(plan.Filter));
    }
    if (!plan.CodePage.empty()) {
        lines.push_back("Testo letto nella codifica scelta a mano: " + plan.CodePage);
    }
    if (!plan.MissingMemoFile.empty()) {
        lines.push_back("Campi memo importati vuoti: manca il file dei memo " +
                        sql::QuoteLiteral(plan.MissingMemoFile));
    }
    return lines;
}

TSkippedRecords SkippedRecords(dbf::TDbfTable& source, int walked, int copied, bool filtered)
{
    // The floor of 0 keeps a copied count above the walked one from giving a negative number.
    const int others = std::max(walked - copied, 0);
    // Without a filter the whole difference is deleted records, so the source is asked to count
    // them only when a filter ran.
    const int deleted = filtered ? source.DeletedRecordCount() : others;
    // With a filter, 10 walked, 7 copied and 1 deleted leave 3 others, hence 2 filtered out and 1
    // deleted.
    return {std::max(others - deleted, 0), deleted};
}

std::string SkippedRecordsNote(int filteredOut, int deleted, const TCountText& countText)
{
    std::string note;
    // A count of zero or less adds nothing; the first part written opens the parenthesis and a
    // later one follows a comma.
    const auto add = [&](int count, const char* one, const char* many) {
        if (count <= 0) return;
        note += (note.empty() ? " (" : ", ") +
                (countText ? countText(count) : std::to_string(count)) + (count == 1 ? one : many);
    };
    add(filteredOut, " record escluso dal filtro", " record esclusi dal filtro");
    add(deleted, " record cancellato nel file non importato",
        " record cancellati nel file non importati");
    // The parenthesis is closed only if a part opened it, so two zero counts give an empty text.
    return note.empty() ? note : note + ")";
}

}  // namespace tessomar::importer
