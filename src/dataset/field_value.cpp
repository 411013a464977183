/*
 * Converts field values to plain text and reads numbers back from text. Both integer readers share
 * one parser, the 32-bit one adding a range check, so bad input gives the same message from
 * either. Parsing relies on from_chars, which ignores the locale and skips no leading spaces.
 */
#include "dataset/field_value.h"

#include <charconv>
#include <cstdint>
#include <ostream>

#include "core/float_format.h"
#include "dataset/errors.h"

namespace tessomar::dataset {

std::string ValueToText(const TFieldValue& value)
{
    struct Visitor {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(const std::string& text) const { return text; }
        std::string operator()(std::int64_t number) const { return std::to_string(number); }
        std::string operator()(double number) const { return core::FormatFloatGeneral(number); }
        std::string operator()(bool flag) const { return flag ? "True" : "False"; }
        std::string operator()(const TDecimal& decimal) const { return decimal.Text; }
    };
    return std::visit(Visitor{}, value);
}

std::int64_t StrToInt64(const std::string& text)
{
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars takes a minus sign but not a plus sign.
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-') ++first;
    std::int64_t result = 0;
    auto [end, error] = std::from_chars(first, last, result);
    // Characters left over fail just like a missing number: "12a" stops at the a. "+-5" keeps its
    // plus and fails too.
    if (first == last || error != std::errc() || end != last)
        throw EConvertError("\"" + text + "\" is an invalid integer");
    return result;
}

double DecimalToFloat(const TDecimal& value)
{
    double result = 0;
    // When the text does not parse, from_chars leaves result alone and 0 is returned.
    std::from_chars(value.Text.data(), value.Text.data() + value.Text.size(), result);
    return result;
}

std::ostream& operator<<(std::ostream& out, const TDecimal& value) { return out << value.Text; }

std::int32_t StrToInt(const std::string& text)
{
    std::int64_t result = StrToInt64(text);
    // The range is checked before narrowing: 2147483648 fits 64 bits but fails here.
    if (result < INT32_MIN || result > INT32_MAX)
        throw EConvertError("\"" + text + "\" is an invalid integer");
    return static_cast<std::int32_t>(result);
}

}  // namespace tessomar::dataset
