#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace tessomar::dataset {

// One field value as a dataset hands it over: no value, text or bytes (memo, blob),
// an integer, a floating-point number (also dates and date-times, as days since
// 1899-12-30) or a Boolean.
using TFieldValue = std::variant<std::monostate, std::string, std::int64_t, double, bool>;

inline bool IsNullValue(const TFieldValue& value)
{
    return std::holds_alternative<std::monostate>(value);
}

// The plain text of a value: text as is, integers in decimal, floats in their
// general form, Booleans as "True"/"False", no value as the empty text.
std::string ValueToText(const TFieldValue& value);

// Reads a whole decimal number (optional sign, digits, nothing else) as a 32-bit
// integer; anything else fails with EConvertError `"text" is an invalid integer`.
std::int32_t StrToInt(const std::string& text);
// The same for a 64-bit integer.
std::int64_t StrToInt64(const std::string& text);

}  // namespace tessomar::dataset
