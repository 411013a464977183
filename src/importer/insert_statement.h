#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sql/dialect.h"
#include "sql/sql_value.h"

namespace tessomar::importer {

// The INSERT statement of one record as the user may read it: the quoted column names one
// per line, then the values as literals one per line (text quoted, binary in the dialect's
// hex form, no value as NULL). The import itself sends values as data, not this text.
std::vector<std::string> InsertStatementLines(sql::TDialect dialect, std::string_view table,
                                              const std::vector<std::string>& columns,
                                              std::span<const sql::TSqlValue> values);

// One value as a literal of the dialect.
std::string ValueLiteral(sql::TDialect dialect, const sql::TSqlValue& value);

}  // namespace tessomar::importer
