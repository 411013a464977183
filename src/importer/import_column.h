#pragma once

#include <string>

#include "sql/column_type.h"

namespace tessomar::importer {

// One source field as the import sees it: its name (already checked as an identifier)
// and what its destination column type is chosen from.
struct TImportColumn {
    std::string Name;
    sql::TColumnSpec Spec;
};

}  // namespace tessomar::importer
