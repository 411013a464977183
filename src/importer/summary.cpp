#include "importer/summary.h"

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
    return lines;
}

std::string DeletedRecordsNote(int deleted)
{
    if (deleted <= 0) return {};
    return " (" + std::to_string(deleted) +
           (deleted == 1 ? " record cancellato nel file non importato)"
                         : " record cancellati nel file non importati)");
}

}  // namespace tessomar::importer
