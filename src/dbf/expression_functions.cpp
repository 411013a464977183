// The functions of the expression language: text, number and date conversions as dBase
// has them.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "core/date_time.h"
#include "dbf/expression_builtins.h"

namespace tessomar::dbf {

namespace {

using core::TDate;
using expression_format::kDateTextLength;
using expression_format::kDefaultStrWidth;
using expression_format::kStrFloatPrecision;

// Widths and decimals beyond these are taken as these: no key or filter needs more, and
// a text result must not grow without bound.
constexpr std::int64_t kMaxStrWidth = 255;
// Rounded() applies this limit in both directions, so changing it also changes how far ROUND can
// go.
constexpr std::int64_t kMaxStrDecimals = 18;
// Two-digit years of CTOD are years of this century.
constexpr int kCtodCentury = 1900;

void SetText(TExprStep& step, std::string_view text) { step.Result.SetText(text); }

// The lower bound is 0, so a negative width or number of decimals becomes 0 before the callers
// cast it to std::size_t, where it would turn into a huge size. A width of -5 gives 0 and one of
// 300 gives 255.
std::int64_t Clamp(std::int64_t value, std::int64_t high)
{
    return std::clamp<std::int64_t>(value, 0, high);
}

// Right-aligns `text` in `width` characters, cutting it to its first `width` when longer.
void RightAligned(TExprStep& step, std::string_view text, std::size_t width)
{
    char* out = step.Result.PrepareText(width);
    // When the text is longer than the field, used equals width, so the blank fill below is empty
    // and only the start is copied: "123.45" gives "123." in 4 places, and two blanks before it in
    // 8.
    const std::size_t used = std::min(text.size(), width);
    std::memset(out, ' ', width - used);
    std::memcpy(out + width - used, text.data(), used);
    step.Result.FinishText(width);
}

// A whole number right-aligned in `width`: digits that do not fit are cut from the left,
// the sign stays before them and, when it does not fit beside them, takes the first place.
void IntegerText(TExprStep& step, std::int64_t value, std::size_t width, std::size_t decimals)
{
    // An unsigned 64-bit number has at most 20 digits and to_chars adds no terminator, so the
    // conversion cannot run out of room and its error code needs no check.
    char digits[24];
    // Negated as unsigned, because the smallest 64-bit value has no positive counterpart and
    // negating it as signed would be undefined.
    const std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    const auto end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
    std::string_view text(digits, static_cast<std::size_t>(end - digits));
    const bool negative = value < 0;
    // A negative number gives up one place to its sign, and a width of 0 has none to give. For
    // -12345 in width 4 the room is 3, the digits become "345" and the result is "-345".
    const std::size_t room = negative ? (width == 0 ? 0 : width - 1) : width;
    if (text.size() > room) text.remove_prefix(text.size() - room);
    // The decimals come after the width, not inside it: 5 with width 3 and 2 decimals gives "
    // 5.00", six characters.
    const std::size_t total = width + (decimals > 0 ? decimals + 1 : 0);
    char* out = step.Result.PrepareText(total);
    std::memset(out, ' ', width);
    std::memcpy(out + width - text.size(), text.data(), text.size());
    // The index cannot fall below zero: with a sign, the digits were cut to at most width - 1
    // above.
    if (negative && width > 0) out[width - text.size() - 1] = '-';
    if (decimals > 0) {
        out[width] = '.';
        std::memset(out + width + 1, '0', decimals);
    }
    step.Result.FinishText(total);
}

// STR may be called with the number alone, so ArgCount has to be checked before the width is read.
std::size_t StrWidth(const TExprStep& step)
{
    return static_cast<std::size_t>(step.ArgCount > 1 ? Clamp(step.Integer(1), kMaxStrWidth)
                                                      : kDefaultStrWidth);
}

std::size_t StrDecimals(const TExprStep& step)
{
    return static_cast<std::size_t>(step.ArgCount > 2 ? Clamp(step.Integer(2), kMaxStrDecimals)
                                                      : 0);
}

// Serves both the 32-bit and the 64-bit overload, since Integer() yields either as a 64-bit value.
void StrInteger(TExprStep& step)
{
    IntegerText(step, step.Integer(0), StrWidth(step), StrDecimals(step));
}

// Digits beyond the significant ones a float is written with are zeros.
void ZeroBeyondPrecision(char* text, std::size_t size)
{
    // Counts digits from the first non-zero one. If the limit were 3, "0.012345" would become
    // "0.012300": the leading zeros do not count, while a zero after the 1 would.
    int significant = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (text[i] < '0' || text[i] > '9' || (significant == 0 && text[i] == '0')) continue;
        // Later digits are overwritten, not rounded, and the length stays the same, so the point
        // and the alignment do not move.
        if (++significant > kStrFloatPrecision) text[i] = '0';
    }
}

void StrFloat(TExprStep& step)
{
    // Room for the longest fixed form of a double with the most decimals.
    char text[400];
    // Fixed notation keeps exponents out of the text even for very large numbers, and to_chars
    // does not depend on the locale, so the point is always '.'.
    const auto written =
        std::to_chars(text, text + sizeof text, step.Float(0), std::chars_format::fixed,
                      static_cast<int>(StrDecimals(step)));
    const auto size = static_cast<std::size_t>(written.ptr - text);
    // Must come before the text is copied into the result. The width then covers sign, point and
    // decimals together: 3.14159 with width 6 and 2 decimals gives "  3.14".
    ZeroBeyondPrecision(text, size);
    RightAligned(step, std::string_view(text, size), StrWidth(step));
}

// Dates are computed with as floating numbers, so they are read with Float(). On false, the
// callers write their empty form and leave `date` unread.
bool DecodeDateArg(const TExprStep& step, TDate& date)
{
    return core::DecodeDate(step.Float(0), date);
}

// Writes the last `count` decimal digits of a non-negative value.
void PutDigits(char* out, int value, int count)
{
    // Fills from the right, so short values get leading zeros and digits beyond `count` are
    // dropped: 7 in two places gives "07".
    for (int i = count - 1; i >= 0; --i, value /= 10) out[i] = static_cast<char>('0' + value % 10);
}

// A date field stored as the digits of a valid date carries them as its text.
void Dtos(TExprStep& step)
{
    TDate date;
    char* out = step.Result.PrepareText(kDateTextLength);
    // Length alone tells the two kinds of date apart: an argument with exactly this length must
    // have its digits in Chars, and any other date is decoded from its number.
    if (step.Args[0]->Length == kDateTextLength) {
        std::memcpy(out, step.Args[0]->Chars, kDateTextLength);
    } else if (DecodeDateArg(step, date)) {
        PutDigits(out, date.Year, 4);
        PutDigits(out + 4, date.Month, 2);
        PutDigits(out + 6, date.Day, 2);
    } else {
        // A date that cannot be decoded becomes blanks of the full length, so the result is
        // equally long for every date.
        std::memset(out, ' ', kDateTextLength);
    }
    step.Result.FinishText(kDateTextLength);
}

// mm/dd/yy, as dBase writes dates by default.
void Dtoc(TExprStep& step)
{
    TDate date;
    char* out = step.Result.PrepareText(kDateTextLength);
    // The separators are written first and the digits put around them, so a date that cannot be
    // decoded leaves "  /  /  ".
    std::memcpy(out, "  /  /  ", kDateTextLength);
    if (DecodeDateArg(step, date)) {
        PutDigits(out, date.Month, 2);
        PutDigits(out + 3, date.Day, 2);
        // The century is lost here: 2024 is written as "24", which Ctod reads back as 1924.
        PutDigits(out + 6, date.Year % 100, 2);
    }
    step.Result.FinishText(kDateTextLength);
}

// mm/dd/yy or mm/dd/yyyy (any non-digit separates); an invalid date is the empty date.
void Ctod(TExprStep& step)
{
    const std::string_view text = step.Text(0);
    // Filled in the order month, day, year. `digits` counts the digits seen in each part, which
    // tells a missing part from a zero and a short year from a long one.
    int parts[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int part = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            // Only the first four digits enter the number, which keeps it from overflowing on long
            // digit runs, but all of them are counted.
            if (digits[part] < 4) parts[part] = parts[part] * 10 + (c - '0');
            ++digits[part];
        } else if (digits[part] > 0 && part < 2) {
            // A separator ends a part only once that part has a digit, so leading blanks and
            // doubled separators are passed over: " 3//4/99" is read as 3, 4 and 99.
            ++part;
        }
    }
    int year = parts[2];
    // The number of digits decides, not the value: "99" means 1999, while "0099" stays the year
    // 99.
    if (digits[2] <= 2) year += kCtodCentury;
    double value = 0;
    // All three parts must be there: "12/31" stops at the second part and gives the empty date.
    // The digit count also catches "12/31/", whose missing year has just become 1900.
    if (part < 2 || digits[2] == 0 || !core::TryEncodeDate(year, parts[0], parts[1], value)) {
        value = 0;
    }
    step.Result.Number = value;
}

// One routine for YEAR, MONTH and DAY, with the member to read as template argument. A date that
// cannot be decoded gives 0.
template <int TDate::*Part>
void DatePart(TExprStep& step)
{
    TDate date;
    step.Result.Integer = DecodeDateArg(step, date) ? date.*Part : 0;
}

void Substr(TExprStep& step)
{
    const std::string_view text = step.Text(0);
    // Turns the 1-based position into an offset. Positions below 1 mean the first character and do
    // not shorten the count, so SUBSTR("abcdef", -1, 2) is "ab".
    const std::int64_t start = std::max<std::int64_t>(step.Integer(1), 1) - 1;
    const std::int64_t count = std::max<std::int64_t>(step.Integer(2), 0);
    // Needed because string_view::substr throws when the start lies beyond the end.
    if (start >= static_cast<std::int64_t>(text.size())) {
        SetText(step, {});
        return;
    }
    // A count reaching past the end is cut by substr: from position 5 of "abcdef", 10 characters
    // give "ef".
    SetText(step, text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(count)));
}

void Left(TExprStep& step)
{
    // Without the lower bound a negative count would become a huge std::size_t and return the
    // whole text instead of none.
    const std::int64_t count = std::max<std::int64_t>(step.Integer(1), 0);
    SetText(step, step.Text(0).substr(0, static_cast<std::size_t>(count)));
}

void Right(TExprStep& step)
{
    const std::string_view text = step.Text(0);
    // Limited at both ends, because the subtraction below would wrap around if the count exceeded
    // the length. RIGHT("abc", 5) gives the whole text.
    const auto count = static_cast<std::size_t>(std::min<std::int64_t>(
        std::max<std::int64_t>(step.Integer(1), 0), static_cast<std::int64_t>(text.size())));
    SetText(step, text.substr(text.size() - count));
}

// The case mapping comes from the context, not from the C library, so the result depends on the
// text's code page. That is why both words are registered with SetUsesTextOrder().
void Upper(TExprStep& step) { step.Context->TextCase->ToUpper(step.Text(0), step.Result); }
void Lower(TExprStep& step) { step.Context->TextCase->ToLower(step.Text(0), step.Result); }

// Only the blank itself is removed; tabs and other white space stay.
void RightTrim(TExprStep& step)
{
    std::string_view text = step.Text(0);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    SetText(step, text);
}

void LeftTrim(TExprStep& step)
{
    std::string_view text = step.Text(0);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    SetText(step, text);
}

void Len(TExprStep& step) { step.Result.Integer = step.Args[0]->Length; }

// The 1-based position of the first text in the second, 0 when it is not there.
void At(TExprStep& step)
{
    const std::string_view part = step.Text(0);
    // find() would report an empty part at offset 0, that is position 1, so it is treated as not
    // found.
    const std::size_t found = part.empty() ? std::string_view::npos : step.Text(1).find(part);
    step.Result.Integer =
        found == std::string_view::npos ? 0 : static_cast<std::int64_t>(found) + 1;
}

// The number at the start of the text (after blanks), 0 when there is none.
void Val(TExprStep& step)
{
    std::string_view text = step.Text(0);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    // from_chars accepts a minus sign but no plus.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    // Reading stops at the first character that does not belong to the number: "12abc" gives 12,
    // and "1e3" gives 1 because fixed format takes no exponent.
    const auto result =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    // The error code also covers numbers out of range for a double, which give 0 as well.
    step.Result.Number = result.ec == std::errc() ? value : 0;
}

// This only selects: both values were computed by earlier steps, so an error in the one not
// chosen, such as a division by zero, is still raised.
void IifText(TExprStep& step) { SetText(step, step.Text(step.Integer(0) != 0 ? 1 : 2)); }
// Also used for 64-bit and Boolean values, which are held in Integer too.
void IifInteger(TExprStep& step)
{
    step.Result.Integer = step.Integer(step.Integer(0) != 0 ? 1 : 2);
}
void IifFloat(TExprStep& step) { step.Result.Number = step.Float(step.Integer(0) != 0 ? 1 : 2); }

void AbsInteger(TExprStep& step)
{
    const std::int64_t value = step.Integer(0);
    // The smallest 32-bit value has no positive counterpart and stays as it is.
    step.Result.Integer =
        value == std::numeric_limits<std::int32_t>::min() ? value : std::llabs(value);
}
// Separate from AbsInteger because the limits differ: -2147483648 has a positive counterpart in 64
// bits, while std::llabs of the smallest 64-bit value would be undefined.
void AbsLarge(TExprStep& step)
{
    const std::int64_t value = step.Integer(0);
    step.Result.Integer =
        value == std::numeric_limits<std::int64_t>::min() ? value : std::llabs(value);
}
void AbsFloat(TExprStep& step) { step.Result.Number = std::fabs(step.Float(0)); }

// Cuts toward zero, so -2.7 gives -2. The result stays a float, so large numbers need no range
// check.
void IntFloat(TExprStep& step) { step.Result.Number = std::trunc(step.Float(0)); }
void Same(TExprStep& step) { step.Result.Integer = step.Integer(0); }

// Half away from zero, to `decimals` places (negative: to tens, hundreds ...).
double Rounded(double value, std::int64_t decimals)
{
    decimals = std::clamp<std::int64_t>(decimals, -kMaxStrDecimals, kMaxStrDecimals);
    // The value is scaled, rounded to a whole number and scaled back: 2.346 to 2 places goes
    // through 234.6 and 235 to 2.35, and 1234 to -2 places through 12.34 and 12 to 1200.
    const double scale = std::pow(10.0, static_cast<double>(decimals));
    const double result = std::round(value * scale) / scale;
    // Scaling can overflow: 1e300 to 18 places becomes infinite, and the value is then returned as
    // it was.
    return std::isfinite(result) ? result : value;
}

void RoundFloat(TExprStep& step) { step.Result.Number = Rounded(step.Float(0), step.Integer(1)); }

template <bool Large>
void RoundInteger(TExprStep& step)
{
    const std::int64_t value = step.Integer(0);
    // A whole number has no decimals to round. Returning early also avoids the double, which
    // cannot hold every 64-bit value exactly.
    if (step.Integer(1) >= 0) {
        step.Result.Integer = value;
        return;
    }
    const double rounded = Rounded(static_cast<double>(value), step.Integer(1));
    // Casting a double outside the integer's range is undefined, so the 64-bit limit stays a
    // little below 2^63. A result beyond the limit leaves the value unrounded: 2147483647 to tens
    // would be 2147483650, which does not fit 32 bits.
    const double limit = Large ? 9.2e18 : 2147483647.0;
    step.Result.Integer = std::fabs(rounded) <= limit ? static_cast<std::int64_t>(rounded) : value;
}

void RecNo(TExprStep& step) { step.Result.Integer = step.Context->RecNo; }
void Deleted(TExprStep& step) { step.Result.Integer = step.Context->Deleted ? 1 : 0; }

}  // namespace

// The type text has one letter per argument and must match what the routine reads: "SII" goes with
// Text(0), Integer(1) and Integer(2), and "D" is read with Float(). A name listed several times is
// overloaded by these letters, so a changed spec needs a matching routine.
void AddFunctionWords(TBuiltinWords& w)
{
    TExpressList& g = w.General;
    w.Add(g, wkFunction, "STR", {}, "FII", 1, etString, StrFloat, "Number as text");
    w.Add(g, wkFunction, "STR", {}, "III", 1, etString, StrInteger, "Number as text");
    w.Add(g, wkFunction, "STR", {}, "LII", 1, etString, StrInteger, "Number as text");
    w.Add(g, wkFunction, "DTOS", {}, "D", -1, etString, Dtos, "Date as yyyymmdd");
    w.Add(g, wkFunction, "DTOC", {}, "D", -1, etString, Dtoc, "Date as mm/dd/yy");
    w.Add(g, wkFunction, "CTOD", {}, "S", -1, etDateTime, Ctod, "Text mm/dd/yy as a date");
    w.Add(g, wkFunction, "YEAR", {}, "D", -1, etInteger, DatePart<&TDate::Year>, "Year of a date");
    w.Add(g, wkFunction, "MONTH", {}, "D", -1, etInteger, DatePart<&TDate::Month>,
          "Month of a date");
    w.Add(g, wkFunction, "DAY", {}, "D", -1, etInteger, DatePart<&TDate::Day>, "Day of a date");
    // Substr reads all three arguments without checking ArgCount, so none of them can become
    // optional unless the routine changes too.
    w.Add(g, wkFunction, "SUBSTR", "SUBS", "SII", 3, etString, Substr, "Part of a text");
    w.Add(g, wkFunction, "LEFT", {}, "SI", -1, etString, Left, "First characters of a text");
    w.Add(g, wkFunction, "RIGHT", {}, "SI", -1, etString, Right, "Last characters of a text");
    w.Add(g, wkFunction, "UPPERCASE", "UPPER", "S", -1, etString, Upper, "Text in upper case")
        .SetUsesTextOrder();
    w.Add(g, wkFunction, "LOWERCASE", "LOWER", "S", -1, etString, Lower, "Text in lower case")
        .SetUsesTextOrder();
    w.Add(g, wkFunction, "TRIM", {}, "S", -1, etString, RightTrim, "Text without trailing blanks");
    w.Add(g, wkFunction, "RTRIM", {}, "S", -1, etString, RightTrim, "Text without trailing blanks");
    w.Add(g, wkFunction, "LTRIM", {}, "S", -1, etString, LeftTrim, "Text without leading blanks");
    w.Add(g, wkFunction, "LEN", {}, "S", -1, etInteger, Len, "Length of a text");
    w.Add(g, wkFunction, "AT", {}, "SS", -1, etInteger, At, "Position of a text in another");
    w.Add(g, wkFunction, "VAL", {}, "S", -1, etFloat, Val, "Number at the start of a text");
    // Both values share one type in each overload, and the routine is chosen by where that type is
    // stored.
    w.Add(g, wkFunction, "IIF", {}, "BSS", -1, etString, IifText, "One of two values");
    w.Add(g, wkFunction, "IIF", {}, "BII", -1, etInteger, IifInteger, "One of two values");
    w.Add(g, wkFunction, "IIF", {}, "BLL", -1, etLargeInt, IifInteger, "One of two values");
    w.Add(g, wkFunction, "IIF", {}, "BFF", -1, etFloat, IifFloat, "One of two values");
    // A date is kept in Number, so the float routine serves it.
    w.Add(g, wkFunction, "IIF", {}, "BDD", -1, etDateTime, IifFloat, "One of two values");
    w.Add(g, wkFunction, "IIF", {}, "BBB", -1, etBoolean, IifInteger, "One of two values");
    w.Add(g, wkFunction, "ABS", {}, "I", -1, etInteger, AbsInteger, "Absolute value");
    w.Add(g, wkFunction, "ABS", {}, "L", -1, etLargeInt, AbsLarge, "Absolute value");
    w.Add(g, wkFunction, "ABS", {}, "F", -1, etFloat, AbsFloat, "Absolute value");
    w.Add(g, wkFunction, "INT", {}, "F", -1, etFloat, IntFloat, "Whole part of a number");
    w.Add(g, wkFunction, "INT", {}, "I", -1, etInteger, Same, "Whole part of a number");
    w.Add(g, wkFunction, "INT", {}, "L", -1, etLargeInt, Same, "Whole part of a number");
    w.Add(g, wkFunction, "ROUND", {}, "FI", -1, etFloat, RoundFloat, "Number rounded");
    w.Add(g, wkFunction, "ROUND", {}, "II", -1, etInteger, RoundInteger<false>, "Number rounded");
    w.Add(g, wkFunction, "ROUND", {}, "LI", -1, etLargeInt, RoundInteger<true>, "Number rounded");
    // RECNO has no arguments, yet its value changes with the record, so it must not be taken for a
    // constant. The same holds for DELETED.
    w.Add(g, wkFunction, "RECNO", {}, "", -1, etInteger, RecNo, "Record number").SetCanVary();
    w.Add(g, wkFunction, "DELETED", {}, "", -1, etBoolean, Deleted, "Record marked deleted")
        .SetCanVary();
}

}  // namespace tessomar::dbf
