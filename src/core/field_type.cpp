/*
 * Names a field's type tag for printing and sorts tags into blob, text and byte kinds.
 */
#include "core/field_type.h"

#include <array>

namespace tessomar::core {

std::string_view FieldTypeName(TFieldType type)
{
    // Indexed by the enum value, so the names must keep the order of TFieldType; a new last tag
    // needs the size changed too.
    static constexpr std::array<std::string_view, ftLargeint + 1> names = {
        "ftUnknown",   "ftString",     "ftSmallint", "ftInteger", "ftWord",     "ftBoolean",
        "ftFloat",     "ftCurrency",   "ftBCD",      "ftDate",    "ftDateTime", "ftBytes",
        "ftVarBytes",  "ftAutoInc",    "ftBlob",     "ftMemo",    "ftGraphic",  "ftDBaseOle",
        "ftFixedChar", "ftWideString", "ftLargeint",
    };
    return type >= ftUnknown && type <= ftLargeint ? names[type] : names[ftUnknown];
}

bool IsBlobType(TFieldType type)
{
    return type == ftBlob || type == ftMemo || type == ftGraphic || type == ftDBaseOle;
}

bool IsStringType(TFieldType type)
{
    return type == ftString || type == ftFixedChar || type == ftWideString;
}

bool IsBinaryType(TFieldType type)
{
    // A memo is stored as a blob but holds text.
    return (IsBlobType(type) && type != ftMemo) || type == ftBytes || type == ftVarBytes;
}

}  // namespace tessomar::core
