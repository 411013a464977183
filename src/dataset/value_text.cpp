/*
 * Appends locale-independent value text to a string the caller supplies. The variant's kind is
 * tested first, and the field type matters only for a double, which may stand for a date, an
 * amount or a plain number. A false result leaves the string untouched, so the caller can still
 * add its own text.
 */
#include "dataset/value_text.h"

#include <charconv>
#include <cmath>

#include "core/date_text.h"
#include "core/float_format.h"

namespace tessomar::dataset {

namespace {

using namespace core;

constexpr int kGeneralDigits = 15;
constexpr int kCurrencyDecimals = 4;

// An amount with at most four decimals, without trailing zeros or a trailing point.
void AppendAmount(double value, std::string& out)
{
    // Rounds to four decimals, then trims: 12.5 becomes 12.5000 and then 12.5, while 100 becomes
    // 100.0000 and then 100. The point stops the loop, so the zeros of 100 itself stay.
    char text[400];  // room for every finite double in fixed form
    char* end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, kCurrencyDecimals)
            .ptr;
    while (end[-1] == '0') --end;
    if (end[-1] == '.') --end;
    const std::string_view amount(text, static_cast<std::size_t>(end - text));
    // -0.00001 rounds to -0.0000 and trims to -0, which is written as 0.
    out += amount == "-0" ? "0" : amount;
}

bool AppendNumber(double value, TFieldType type, std::string& out)
{
    if (!std::isfinite(value)) return false;
    switch (type) {
        case ftDate:
        case ftDateTime: {
            const std::string text =
                type == ftDate ? FormatIsoDate(value) : FormatIsoDateTime(value);
            out += text;
            return !text.empty();
        }
        case ftCurrency:
        case ftBCD:
            AppendAmount(value, out);
            return true;
        default:
            out += FormatFloatGeneral(value, kGeneralDigits);
            return true;
    }
}

}  // namespace

bool AppendValueText(const TFieldValue& value, TFieldType type, std::string& out)
{
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        char digits[24];
        out.append(digits, std::to_chars(digits, digits + sizeof digits, *integer).ptr);
        return true;
    }
    if (const auto* number = std::get_if<double>(&value)) return AppendNumber(*number, type, out);
    if (const auto* decimal = std::get_if<TDecimal>(&value)) {
        out += decimal->Text;
        return true;
    }
    if (const auto* flag = std::get_if<bool>(&value)) {
        out += *flag ? "true" : "false";
        return true;
    }
    return false;
}

}  // namespace tessomar::dataset
