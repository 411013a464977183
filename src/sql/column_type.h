#pragma once

#include <string>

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

// The surrogate key column's definition ("idkey" numbered by the server).
std::string KeyColumnDefinition(TDialect dialect);

}  // namespace tessomar::sql
