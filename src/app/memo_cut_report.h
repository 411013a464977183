#pragma once

#include <QString>
#include <set>
#include <string>
#include <utility>

#include "dbf/dbf_warning.h"

namespace tessomar::app {

// The memos an import found cut short by the end of their memo file, each named once by
// its record and field however often it was read, summed up in one text for the user.
class TMemoCutReport {
public:
    // Keeps a memo the warning tells was cut; other warnings are not its business.
    void Add(const dbf::TDbfWarning& warning);
    bool Empty() const { return cuts_.empty(); }
    // The memos cut, in record order, the first few named.
    QString Text() const;

private:
    std::set<std::pair<int, std::string>> cuts_;  // record number, field name
};

}  // namespace tessomar::app
