#pragma once

// Rows in the binary format of PostgreSQL's COPY. The server stores binary values without
// parsing text, which takes it about a third less time than the text format: numbers,
// dates and times are turned into the server's own forms here, from the text the import
// gives them in.

#include <cstdint>
#include <span>
#include <string>

#include "sql/sql_value.h"

namespace tessomar::sql {

// Whether values of the type (a pg_type OID) can travel in binary form from here.
bool HasBinaryCopyForm(std::uint32_t type);

void AppendBinaryCopyHeader(std::string& out);
void AppendBinaryCopyTrailer(std::string& out);

// Appends the row, each value in the binary form of its column's type (`types`, one per
// value, each one HasBinaryCopyForm accepts). False, with `out` as it was, when a value's
// text is not in a form read here (the server may still read it as text), or text holds the
// character NUL, which no PostgreSQL text can hold.
bool AppendBinaryCopyRow(std::string& out, std::span<const TSqlValue> values,
                         std::span<const std::uint32_t> types);

}  // namespace tessomar::sql
