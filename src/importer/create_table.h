#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "importer/import_column.h"
#include "sql/dialect.h"

namespace tessomar::importer {

// The CREATE TABLE statement for the destination, one line per column after a comment
// line naming the dialect, with the surrogate key "idkey" first and every name quoted.
std::vector<std::string> CreateTableLines(sql::TDialect dialect, std::string_view table,
                                          const std::vector<TImportColumn>& columns);

}  // namespace tessomar::importer
