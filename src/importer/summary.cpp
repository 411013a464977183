#include "importer/summary.h"

namespace tessomar::importer {

std::string QuoteLiteral(std::string_view text)
{
    std::string quoted = "'";
    for (char c : text) {
        quoted += c;
        if (c == '\'') quoted += c;
    }
    return quoted + "'";
}

std::vector<std::string> SummaryLines(const TImportPlan& plan)
{
    std::vector<std::string> lines;
    lines.push_back("Connessione al server " + QuoteLiteral(plan.ConnectionName));
    lines.push_back("Apertura del database " + QuoteLiteral(plan.Database));
    if (plan.CreateTable) {
        lines.push_back("Creazione della tabella di destinazione " + QuoteLiteral(plan.Table) +
                        " nel caso non esista già");
    }
    if (plan.EmptyTable) {
        lines.push_back("Svuotamento tabella destinazione " + QuoteLiteral(plan.Table) +
                        " se esiste già e contiene records");
    }
    lines.push_back("Copia records dal file " + QuoteLiteral(plan.SourceFile) + " alla tabella " +
                    QuoteLiteral(plan.Table));
    return lines;
}

}  // namespace tessomar::importer
