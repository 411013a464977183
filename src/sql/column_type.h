#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/field_type.h"
#include "sql/dialect.h"

namespace tessomar::sql {

// What a column type is chosen from: the source field's dataset type, its length and
// decimals in the source file, and whether a floating-point field is stored in binary
// (B/O) rather than as decimal digits (N/F).
struct TColumnSpec {
    core::TFieldType DataType = core::ftUnknown;
    int Length = 0;
    int Decimals = 0;
    bool BinaryFloat = false;
};

// The dialect's column type for a source field, so that every value of the field fits.
std::string ColumnType(TDialect dialect, const TColumnSpec& spec);

// The surrogate key column's definition ("idkey" numbered by the server). Where the key
// is added after the load, the column is only numbered here; AddKeyStatements make it the
// primary key.
std::string KeyColumnDefinition(TDialect dialect);

// Whether a table the import creates gets its primary key after the rows are in, the
// import numbering the rows itself: PostgreSQL loads several times faster without
// keeping an index up to date row by row.
bool KeyAddedAfterLoad(TDialect dialect);

// The statements that make "idkey" of the table its primary key and let the server's
// numbering go on after the highest key.
std::vector<std::string> AddKeyStatements(TDialect dialect, std::string_view table);

// A query that answers 1 when the table has an "idkey" column but no primary key: an
// import into it stopped before adding its key.
std::string MissingKeyQuery(TDialect dialect, std::string_view table);

}  // namespace tessomar::sql
