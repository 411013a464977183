#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <variant>

namespace tessomar::dataset {

// An exact decimal number as a table stores it in digits: an optional minus, digits, and a
// full stop with the stored decimals when there are any ("-12.50"). Every stored digit is
// kept, beyond what a double holds.
struct TDecimal {
    std::string Text;
    bool operator==(const TDecimal&) const = default;
};
std::ostream& operator<<(std::ostream& out, const TDecimal& value);

// One field value as a dataset hands it over: no value, text or bytes (memo, blob),
// an integer, a floating-point number (also dates and date-times, as days since
// 1899-12-30), a Boolean, or an exact decimal.
using TFieldValue = std::variant<std::monostate, std::string, std::int64_t, double, bool, TDecimal>;

inline bool IsNullValue(const TFieldValue& value)
{
    return std::holds_alternative<std::monostate>(value);
}

// The plain text of a value: text as is, integers in decimal, floats in their
// general form, decimals as stored, Booleans as "True"/"False", no value as the empty text.
std::string ValueToText(const TFieldValue& value);

// Reads a whole decimal number (optional sign, digits, nothing else) as a 32-bit
// integer; anything else fails with EConvertError `"text" is an invalid integer`.
std::int32_t StrToInt(const std::string& text);
// The same for a 64-bit integer.
std::int64_t StrToInt64(const std::string& text);
// A decimal's value as a double (the nearest one).
double DecimalToFloat(const TDecimal& value);

}  // namespace tessomar::dataset
