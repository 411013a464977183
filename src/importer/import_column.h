#pragma once

#include <string>

#include "sql/column_type.h"

namespace tessomar::importer {

// One source field as the import sees it: its destination column's name (the field's name
// in UTF-8), what the column's type is chosen from, the field's name in the table (in the
// table's code page), by which its values are read, and whether it is a memo field, whose
// contents may go as text or as bytes (Spec.DataType ftMemo or ftBlob).
struct TImportColumn {
    std::string Name;
    sql::TColumnSpec Spec;
    std::string SourceName = Name;
    bool Memo = false;
};

}  // namespace tessomar::importer
