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
    // How the connection reaches the server (type, host, port, user); empty: not told.
    std::string Server;
};

// The lines that tell the user what the import will do, one per step.
std::vector<std::string> SummaryLines(const TImportPlan& plan);

// " (1 record cancellato nel file non importato)", or the plural, told after the count of
// an import whose file holds deleted records, so they do not read as records lost; empty
// when there are none.
std::string DeletedRecordsNote(int deleted);

}  // namespace tessomar::importer
