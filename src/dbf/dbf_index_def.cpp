/*
 * Stores an index's file name and key expression trimmed and upper-cased, not as given.
 */
#include "dbf/dbf_index_def.h"

#include "dbf/text_case.h"

namespace tessomar::dbf {

void TDbfIndexDef::SetIndexFile(std::string_view name) { indexFile_ = AnsiUpperTrimmed(name); }

void TDbfIndexDef::SetSortField(std::string_view expression)
{
    // The whole expression is folded, quoted literals included.
    sortField_ = AnsiUpperTrimmed(expression);
}

}  // namespace tessomar::dbf
