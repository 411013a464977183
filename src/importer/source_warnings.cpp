/*
 * Gathers the warnings a DBF table raises while it is read, filed by kind through the handler
 * Listen installs, and turns those gathered so far into Italian text, which Lines builds afresh on
 * each call and Print writes out.
 */
#include "importer/source_warnings.h"

#include <ostream>
#include <sstream>

namespace tessomar::importer {

namespace {

// Memos named one by one before the rest are only counted.
constexpr std::size_t kMemosNamed = 5;

}  // namespace

void TSourceWarnings::Listen(dbf::TDbfTable& table)
{
    // The handler holds a pointer to this object, which must stay alive and in place while the
    // table can raise warnings.
    table.OnWarning = [this](const dbf::TDbfWarning& warning) {
        switch (warning.Kind) {
            case dbf::dwMemoCut:
                // A record read twice, as when a batch is replayed, may warn twice; the set keeps
                // each record and field pair once.
                memosCut_.insert({warning.RecNo, warning.FieldName});
                break;
            case dbf::dwStrayDeletionFlag:
                strayFlags_.insert(warning.RecNo);
                break;
            case dbf::dwRecordsEnd:
                recordsEnd_ = warning.RecNo;
                break;
        }
    };
}

std::vector<std::string> TSourceWarnings::Lines() const
{
    std::vector<std::string> lines;
    if (!memosCut_.empty()) {
        std::ostringstream line;
        line << "avviso: " << memosCut_.size()
             << " memo finiscono con il file memo e sono importati fin dove arrivano:";
        std::size_t named = 0;
        for (const auto& [record, field] : memosCut_) {
            // With 7 memos, five are named and the sixth pass writes "e altri 2"; with exactly
            // five the loop ends first.
            if (named++ == kMemosNamed) {
                line << " e altri " << memosCut_.size() - kMemosNamed;
                break;
            }
            line << (named > 1 ? "," : "") << " campo " << field << " del record " << record;
        }
        lines.push_back(line.str());
    }
    if (!strayFlags_.empty()) {
        // The set is sorted, so its first element is the lowest record number.
        lines.push_back("avviso: " + std::to_string(strayFlags_.size()) +
                        " record hanno un segno di cancellazione che non è né spazio né '*' e "
                        "sono importati come record validi (il primo è il " +
                        std::to_string(*strayFlags_.begin()) + ")");
    }
    if (recordsEnd_ != 0) {
        lines.push_back("avviso: i record finiscono prima del record " +
                        std::to_string(recordsEnd_) +
                        ", che un altro programma sta forse ancora scrivendo");
    }
    return lines;
}

void TSourceWarnings::Print(std::ostream& out, const std::string& prefix) const
{
    for (const std::string& line : Lines()) out << prefix << line << "\n";
}

}  // namespace tessomar::importer
