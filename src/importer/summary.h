#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tessomar::dbf {
class TDbfTable;
}

namespace tessomar::importer {

struct TImportPlan {
    std::string ConnectionName;  // the connection's description
    std::string Database;
    std::string SourceFile;  // full path of the table file
    std::string Table;       // destination table name as typed
    bool CreateTable = true;
    bool EmptyTable = false;
    std::string Filter;  // the dBase expression the records must satisfy; empty: none
    // How the connection reaches the server (type, host, port, user); empty: not told.
    std::string Server;
    std::string Order;            // the index whose key order the records follow; empty: none
    std::string CodePage;         // the code page the user chose for the text; empty: the file's
    std::string MissingMemoFile;  // the memo file the table lacks, whose memos go empty
};

// The lines that tell the user what the import will do, one per step.
std::vector<std::string> SummaryLines(const TImportPlan& plan);

// " (2 record esclusi dal filtro, 1 record cancellato nel file non importato)", told after
// the count of an import that left records of the file out, so they do not read as
// records lost; empty when it left none out. The counts are written by `countText`
// (plain digits by default).
using TCountText = std::function<std::string(int)>;
std::string SkippedRecordsNote(int filteredOut, int deleted, const TCountText& countText = {});

struct TSkippedRecords {
    int FilteredOut = 0;  // not deleted, refused by the filter
    int Deleted = 0;      // marked deleted in the file
};

// The records of the copy's walk, `walked` in all (see RecordsWalked), that a copy of
// `copied` records, with or without a filter, did not send: without a filter each is a
// deleted one, with one a walk in the same order counts those.
TSkippedRecords SkippedRecords(dbf::TDbfTable& source, int walked, int copied, bool filtered);

}  // namespace tessomar::importer
