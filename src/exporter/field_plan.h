#pragma once

// Which dBase field each column of a server's table becomes.

#include <string>
#include <vector>

#include "core/code_page.h"
#include "dataset/field_def.h"
#include "sql/table_reader.h"

namespace tessomar::exporter {

// A column and the field it is written to. Timestamps go to text where the level has no
// date-time field, so that no time of day is lost.
struct TExportField {
    sql::TTableColumn Column;
    dataset::TFieldDef Def;
    bool TimestampAsText = false;
};

// The fields for the columns at a table level (3, 4, 7, 25, 30) and code page: names made
// valid dBase names (A-Z, 0-9 and _, starting with a letter, at most 10 characters, 31 at
// level 7) and unique; text wider than a character field can hold, or without any value
// to measure, goes to a memo; numbers keep the digits and decimals they need.
std::vector<TExportField> PlanFields(const std::vector<sql::TTableColumn>& columns, int level,
                                     core::TCodePage codePage);

// The dBase name for a column's name (not yet unique).
std::string FieldNameFor(const std::string& column, std::size_t maxLength);

}  // namespace tessomar::exporter
