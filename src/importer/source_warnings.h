#pragma once

// What an import met in its source that is not quite right but was read past: memos cut
// short by the end of their file, records with a stray deletion flag, the records ending
// before the header's count. Gathered while the table is read, told once at the end.

#include <iosfwd>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dbf/dbf_table.h"

namespace tessomar::importer {

class TSourceWarnings {
public:
    // Listens to the table's warnings; the table must outlive the listening.
    void Listen(dbf::TDbfTable& table);
    // One line per kind of damage met, in Italian; none when all was well.
    std::vector<std::string> Lines() const;
    // The lines, each after `prefix`.
    void Print(std::ostream& out, const std::string& prefix) const;

private:
    std::set<std::pair<std::int32_t, std::string>> memosCut_;  // record, field
    std::set<std::int32_t> strayFlags_;
    std::int32_t recordsEnd_ = 0;
};

}  // namespace tessomar::importer
