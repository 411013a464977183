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

}  // namespace tessomar::importer
