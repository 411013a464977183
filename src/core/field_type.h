#pragma once

#include <string_view>

namespace tessomar::core {

// The dataset's type tag of a field: what kind of value it holds.
enum TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftDBaseOle,
    ftFixedChar,
    ftWideString,
    ftLargeint,
};

// The enum value's own name ("ftString"), as tools print it.
std::string_view FieldTypeName(TFieldType type);

// Memo and binary large objects, whose values live outside the record.
bool IsBlobType(TFieldType type);
// Character fields: ftString, ftFixedChar, ftWideString.
bool IsStringType(TFieldType type);
// Fields whose values are bytes, not text: binary large objects and byte fields.
bool IsBinaryType(TFieldType type);

}  // namespace tessomar::core
