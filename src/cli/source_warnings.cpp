/*
 * Gathers the warnings a DBF table raises through its callback and later prints at most one
 * Italian line for each kind. Listen has to be called before the work that raises warnings, and
 * Print after it, since the two meet only in the members the callback fills.
 */
#include "cli/source_warnings.h"

#include <ostream>

namespace tessomar::cli {

namespace {

// Memos named one by one before the rest are only counted.
constexpr std::size_t kMemosNamed = 5;

}  // namespace

void TSourceWarnings::Listen(dbf::TDbfTable& table)
{
    // The callback keeps a bare pointer to this object, which must therefore stay alive and in
    // place while the table can still call it.
    table.OnWarning = [this](const dbf::TDbfWarning& warning) {
        switch (warning.Kind) {
            case dbf::dwMemoCut:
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

void TSourceWarnings::Print(std::ostream& out, const std::string& prefix) const
{
    if (!memosCut_.empty()) {
        out << prefix << "avviso: " << memosCut_.size()
            << " memo finiscono con il file memo e sono importati fin dove arrivano:";
        std::size_t named = 0;
        for (const auto& [record, field] : memosCut_) {
            // With seven cut memos, five are named and the sixth pass prints " e altri 2"; with
            // exactly five the loop ends first and no remainder is printed.
            if (named++ == kMemosNamed) {
                out << " e altri " << memosCut_.size() - kMemosNamed;
                break;
            }
            out << (named > 1 ? "," : "") << " campo " << field << " del record " << record;
        }
        out << "\n";
    }
    if (!strayFlags_.empty()) {
        out << prefix << "avviso: " << strayFlags_.size()
            << " record hanno un segno di cancellazione che non è né spazio né '*' e sono "
               "importati come record validi (il primo è il "
            << *strayFlags_.begin() << ")\n";
    }
    // Zero stands for no such warning.
    if (recordsEnd_ != 0) {
        out << prefix << "avviso: i record finiscono prima del record " << recordsEnd_
            << ", che un altro programma sta forse ancora scrivendo\n";
    }
}

}  // namespace tessomar::cli
