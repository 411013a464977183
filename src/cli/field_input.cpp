/*
 * Turns typed text into the value a field takes, choosing the conversion by the field's data type.
 * FieldInputText settles what an empty text means and passes the rest to FieldInput, which maps
 * null to no value and calls the converter for bytes, text, logicals, dates or numbers. A
 * converter accepts the whole text or ends in Refuse, which throws EFieldInput, so no partly read
 * value is returned.
 */
#include "cli/field_input.h"

#include <charconv>
#include <cstdio>

#include "core/code_page.h"
#include "core/date_time.h"
#include "core/field_type.h"

namespace tessomar::cli {

using namespace core;
using dataset::TFieldValue;

namespace {

bool IsTextType(TFieldType type)
{
    return type == ftString || type == ftFixedChar || type == ftWideString || type == ftMemo;
}

[[noreturn]] void Refuse(const dataset::TField& field, const std::string& text,
                         const std::string& wanted)
{
    throw EFieldInput("field " + field.FieldName() + ": \"" + text + "\" is not " + wanted);
}

std::string TableText(const dbf::TDbfTable& table, const dataset::TField& field,
                      const std::string& utf8)
{
    // Converting back and comparing shows a loss: with code page 1252 an "è" returns unchanged,
    // while a Chinese character does not and is refused.
    const std::string bytes = FromUtf8(table.TextCodePage(), utf8);
    if (ToUtf8(table.TextCodePage(), bytes) != utf8) {
        Refuse(field, utf8,
               "text the table's code page " + std::to_string(table.TextCodePage()) + " can hold");
    }
    return bytes;
}

std::string HexBytes(const dataset::TField& field, const std::string& hex)
{
    std::string bytes;
    // An even length lets the loop read two digits at each step: "4A6F" gives two bytes, "4A6" is
    // refused, and an empty text gives no bytes.
    if (hex.size() % 2 != 0) Refuse(field, hex, "hexadecimal bytes");
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        const auto [end, error] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
        // The test on the end refuses a pair such as "4G", where from_chars succeeds on the first
        // digit alone.
        if (error != std::errc() || end != hex.data() + i + 2) {
            Refuse(field, hex, "hexadecimal bytes");
        }
        bytes += static_cast<char>(value);
    }
    return bytes;
}

bool AllDigits(std::string_view text)
{
    // Empty text is not all digits, so Number leaves ".5" and "5." to its floating-point branch.
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Whole numbers as integers, decimals with a point as they are written (every digit kept),
// other forms (1e6) as floating point.
TFieldValue Number(const dataset::TField& field, const std::string& text)
{
    // The sign is set aside only to test the form; the conversions read the full text. For
    // "-12.50" the digits on both sides of the point pass, and the decimal keeps "-12.50" with its
    // last zero.
    const std::string_view digits = std::string_view(text).substr(text.starts_with('-') ? 1 : 0);
    const std::size_t point = digits.find('.');
    if (point == std::string_view::npos && AllDigits(digits)) {
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // A whole number beyond 64 bits does not return here but goes on to floating point, as
        // 9223372036854775808 does, one above the largest value.
        if (error == std::errc() && end == text.data() + text.size()) return value;
    } else if (point != std::string_view::npos && AllDigits(digits.substr(0, point)) &&
               AllDigits(digits.substr(point + 1))) {
        return dataset::TDecimal{text};
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars skips no blanks and takes no plus sign, so " 5" and "+5" are refused, as is text
    // left over after the number.
    if (error != std::errc() || end != text.data() + text.size()) Refuse(field, text, "a number");
    return value;
}

bool Logical(const dataset::TField& field, const std::string& text)
{
    // Only these exact spellings match; "yes", "1" and the empty text are refused.
    for (const char* yes : {"true", "True", "TRUE", "T", "t", "Y", "y"}) {
        if (text == yes) return true;
    }
    for (const char* no : {"false", "False", "FALSE", "F", "f", "N", "n"}) {
        if (text == no) return false;
    }
    Refuse(field, text, "true or false");
}

TDateTime DateTime(const dataset::TField& field, const std::string& text)
{
    const bool withTime = field.DataType() == ftDateTime;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, consumed = 0;
    TDateTime date = 0;
    TDateTime time = 0;
    // Each %n stores the length read so far, so consumed keeps the end of the last complete form.
    // "2013-07-05" gives 3 parts and 10, "2013-07-05 14:03:09" gives 6 and 19. "2013-07-05 14:03"
    // gives 5 parts but still 10, which is not its size of 16, so it is refused.
    const int parts = std::sscanf(text.c_str(), "%4d-%2d-%2d%n %2d:%2d:%2d%n", &year, &month, &day,
                                  &consumed, &hour, &minute, &second, &consumed);
    const bool whole = static_cast<std::size_t>(consumed) == text.size();
    // A date-time field also takes a date alone, with the time left at 0:00:00; a date field
    // refuses a time. Values the encoders reject count as bad input too.
    if (!whole || (parts != 3 && !(withTime && parts == 6)) ||
        !TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, second, 0, time)) {
        Refuse(field, text, withTime ? "a date-time (2013-07-05 14:03:09)" : "a date (2013-07-05)");
    }
    return ComposeDateTime(date, time);
}

}  // namespace

TFieldValue FieldInput(const dbf::TDbfTable& table, const dataset::TField& field,
                       const TJsonValue& value)
{
    const TFieldType type = field.DataType();
    const std::string& text = value.Text;
    // Tested before the types, so that null gives no value for text and binary fields as well.
    if (value.Kind == TJsonKind::jkNull) return std::monostate{};
    if (IsBinaryType(type)) return HexBytes(field, text);
    if (IsTextType(type)) return TableText(table, field, text);
    switch (type) {
        case ftBoolean:
            return Logical(field, text);
        case ftDate:
        case ftDateTime:
            return DateTime(field, text);
        default:
            return Number(field, text);
    }
}

TFieldValue FieldInputText(const dbf::TDbfTable& table, const dataset::TField& field,
                           const std::string& text)
{
    // Without this test an empty text would be refused as a number, date or logical, and would
    // become a value of no bytes in a binary field.
    if (text.empty() && !IsTextType(field.DataType())) return std::monostate{};
    return FieldInput(table, field, {TJsonKind::jkString, text});
}

}  // namespace tessomar::cli
