#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessomar::importer {

struct TImportPlan {
    std::string ConnectionName;  // the connection's description
    std::string Database;
    std::string SourceFile;  // full path of the table file
    std::string Table;       // destination table name as typed
    bool CreateTable = true;
    bool EmptyTable = false;
    std::string Filter;  // the dBase expression the records must satisfy; empty: none
};

// The lines that tell the user what the import will do, one per step.
std::vector<std::string> SummaryLines(const TImportPlan& plan);

}  // namespace tessomar::importer
