/*
 * Converts between the characters of a record field and numbers or dates, in both directions. The
 * parsers take text without surrounding blanks, because a stray character makes the conversion
 * fail. They build on one another: ParseInt32 narrows the result of ParseInt64, and ParseDate
 * reads its parts through ParseInt32. The writers fill the whole field they are given;
 * PutFixedPoint and PutDateText compose their text in a local buffer first, so a rejected value
 * leaves the field as it was. No state is kept between calls.
 */
#include "dbf/field_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace tessomar::dbf::field_text {

namespace {

// A double carries 15 decimal digits faithfully, so rounding starts from these and not from binary
// noise: 0.1 + 0.2 counts as 0.300000000000000.
constexpr int kSignificantDigits = 15;
// More than any field can show; keeps the text buffer below bounded.
constexpr int kMaxDecimals = 64;
constexpr std::uint8_t kPad = ' ';

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Copies text right-aligned into the field, cut to its first field-length characters.
void PutRightText(std::span<std::uint8_t> field, std::string_view text)
{
    const std::size_t n = std::min(text.size(), field.size());
    std::fill(field.begin(), field.end() - static_cast<std::ptrdiff_t>(n), kPad);
    std::memcpy(field.data() + field.size() - n, text.data(), n);
}

// The date part at [from, from + length) of the text, 1 when missing or not a number.
int DatePart(std::string_view text, std::size_t from, std::size_t length)
{
    // substr throws when its start lies past the end, so short text has to be caught before the
    // call.
    if (from >= text.size()) {
        return 1;
    }
    std::int32_t value = 0;
    return ParseInt32(text.substr(from, length), value) ? value : 1;
}

}  // namespace

bool ParseInt64(std::string_view text, std::int64_t& value)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // The one permitted sign is gone by now, so "", "-" and "+-5" all fail here.
    if (text.empty() || !IsDigit(text.front())) {
        return false;
    }
    // Read as unsigned because the magnitude of the lowest value, 9223372036854775808, does not
    // fit std::int64_t.
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    // from_chars stops at the first character that is no digit; requiring the end of the text
    // turns "12 " and "12a" into failures.
    if (error != std::errc() || end != text.data() + text.size()) {
        return false;
    }
    const std::uint64_t limit =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
    if (magnitude > limit) {
        return false;
    }
    // The subtraction is done unsigned, where it wraps, so the lowest value converts without
    // signed overflow.
    value =
        negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

bool ParseInt32(std::string_view text, std::int32_t& value)
{
    std::int64_t wide = 0;
    if (!ParseInt64(text, wide) || wide < std::numeric_limits<std::int32_t>::min() ||
        wide > std::numeric_limits<std::int32_t>::max()) {
        return false;
    }
    value = static_cast<std::int32_t>(wide);
    return true;
}

bool ParseFloat(std::string_view text, double& value)
{
    // from_chars accepts a leading minus but no plus.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    const std::size_t first = !text.empty() && text.front() == '-' ? 1 : 0;
    // Digits or a point must follow the sign: no "inf", "nan" or doubled signs.
    if (first >= text.size() || !(IsDigit(text[first]) || text[first] == '.')) {
        return false;
    }
    // Kept apart from `value`, since "1.5x" converts to 1.5 before the leftover character is
    // noticed.
    double parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size()) {
        return false;
    }
    value = parsed;
    return true;
}

// `text` must not view the contents of `out`, which is cleared before the digits are copied from
// `text`. As an example, "-007.50" becomes "-7.50", ".5" becomes "0.5" and "1234." becomes "1234".
bool NormalizeDecimal(std::string_view text, std::string& out)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // One pass: every character a digit but one full stop, and whether a digit is not 0.
    std::size_t point = std::string_view::npos;
    bool nonZero = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A second full stop fails this test, is no digit either, and so ends in the rejecting
        // branch.
        if (c == '.' && point == std::string_view::npos) {
            point = i;
        } else if (IsDigit(c)) {
            nonZero = nonZero || c != '0';
        } else {
            return false;
        }
    }
    std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    // Catches the texts the loop lets through without a digit: an empty one, a lone sign and a
    // lone full stop.
    if (whole.empty() && fraction.empty()) return false;
    while (whole.size() > 1 && whole.front() == '0') whole.remove_prefix(1);
    out.clear();
    if (negative && nonZero) out += '-';
    out += whole.empty() ? std::string_view("0") : whole;
    if (!fraction.empty()) {
        out += '.';
        out += fraction;
    }
    return true;
}

// "202403" has no day part and reads as 1 March 2024; blank text reaches TryEncodeDate as year 1,
// month 1, day 1.
core::TDateTime ParseDate(std::string_view text)
{
    core::TDateTime value = 0;
    core::TryEncodeDate(DatePart(text, 0, 4), DatePart(text, 4, 2), DatePart(text, 6, 2), value);
    return value;
}

void PutRightAligned(std::span<std::uint8_t> field, std::int64_t value, char pad)
{
    const auto width = static_cast<std::ptrdiff_t>(field.size());
    // The loop below writes a digit before it tests the position, so an empty field must leave
    // here.
    if (width == 0) {
        return;
    }
    std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::fill(field.begin(), field.end(), static_cast<std::uint8_t>(pad));
    std::ptrdiff_t position = width;
    // Runs at least once so that 0 yields a digit. 12345 in three bytes leaves "345".
    do {
        field[static_cast<std::size_t>(--position)] =
            static_cast<std::uint8_t>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0 && position > 0);
    if (value < 0) {
        // -42 in five bytes gives "-0042" with pad '0' and "  -42" with blanks; -123 in three
        // bytes gives "-23".
        const bool first = pad == '0' || position == 0;
        field[static_cast<std::size_t>(first ? 0 : position - 1)] = '-';
    }
}

// Rounds on the decimal digit string, not by scaling the double, which would add binary error. The
// value must be finite: "inf" and "nan" have no exponent part for the parsing below, which is why
// PutFixedPoint tests first.
std::size_t FormatFixedPoint(double value, int decimals, std::span<char, kFixedPointCapacity> text)
{
    decimals = std::clamp(decimals, 0, kMaxDecimals);
    // d.dddddddddddddde+XX: the value's 15 significant digits and its exponent.
    char scientific[32];
    const auto converted = std::to_chars(scientific, scientific + sizeof scientific, value,
                                         std::chars_format::scientific, kSignificantDigits - 1);
    const std::string_view sci(scientific, static_cast<std::size_t>(converted.ptr - scientific));
    const bool negative = sci.front() == '-';
    char digits[kSignificantDigits + 1] = {};
    int count = 0;
    std::size_t i = negative ? 1 : 0;
    for (; i < sci.size() && sci[i] != 'e'; ++i) {
        if (IsDigit(sci[i])) {
            digits[count++] = sci[i];
        }
    }
    int exponent = 0;
    // The plus of "e+01" is skipped because from_chars refuses it; a minus is read as part of the
    // number.
    std::from_chars(sci.data() + i + 1 + (sci[i + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                    exponent);
    // Where the full stop falls among the digits: 12.345 has exponent 1, so 2 digits precede it.
    // For 0.05 the result is -1, meaning one zero stands between the full stop and the first
    // digit.
    int intDigits = exponent + 1;
    // Round half away from zero to the wanted decimals.
    const int keep = intDigits + decimals;
    // Even the first digit lies beyond the place that decides the rounding, as for 0.001 with 1
    // decimal, so the result is zero.
    if (keep < 0) {
        std::fill(digits, digits + count, '0');
        count = 0;
    } else if (keep < count) {
        // `keep` may be 0, when the first digit alone decides: 0.05 with 1 decimal carries into an
        // empty number and gives "0.1".
        bool carry = digits[keep] >= '5';
        count = keep;
        for (int k = count - 1; carry && k >= 0; --k) {
            carry = digits[k] == '9';
            digits[k] = carry ? '0' : static_cast<char>(digits[k] + 1);
        }
        // The carry ran out of the top digit: 9.995 with 2 decimals turns 999 into 000, then 1000
        // with two integer digits, "10.00".
        if (carry) {
            std::memmove(digits + 1, digits, static_cast<std::size_t>(count));
            digits[0] = '1';
            ++count;
            ++intDigits;
        }
    }
    // Supplies zeros on both sides of the known digits: after the full stop of small values, and
    // past the 15th digit of large ones.
    auto digitAt = [&](int k) { return k >= 0 && k < count ? digits[k] : '0'; };

    std::size_t length = 0;
    // Also true when no digits are left, so -0.001 with 1 decimal is written "0.0".
    const bool allZero = std::all_of(digits, digits + count, [](char c) { return c == '0'; });
    if (negative && !allZero) {
        text[length++] = '-';
    }
    for (int k = 0; k < std::max(intDigits, 1); ++k) {
        text[length++] = intDigits > 0 ? digitAt(k) : '0';
    }
    if (decimals > 0) {
        text[length++] = '.';
        for (int k = 0; k < decimals; ++k) {
            text[length++] = digitAt(intDigits + k);
        }
    }
    return length;
}

bool PutFixedPoint(std::span<std::uint8_t> field, double value, int decimals)
{
    if (!std::isfinite(value)) {
        return false;
    }
    std::array<char, kFixedPointCapacity> text;
    std::size_t length = FormatFixedPoint(value, decimals, text);
    const std::string_view fixed(text.data(), length);
    // find gives npos when there are no decimals, hence the min. Decimals do not count here:
    // 123.45 in five bytes keeps the fixed form and loses its tail, "123.4".
    const std::size_t intDigits =
        std::min(fixed.find('.'), fixed.size()) - (fixed.starts_with('-') ? 1 : 0);
    if (intDigits > field.size()) {
        const int precision = std::clamp(static_cast<int>(field.size()), 1, kSignificantDigits) - 1;
        const auto out = std::to_chars(text.data(), text.data() + text.size(), value,
                                       std::chars_format::scientific, precision);
        length = static_cast<std::size_t>(out.ptr - text.data());
        std::replace(text.data(), text.data() + length, 'e', 'E');
    }
    PutRightText(field, std::string_view(text.data(), std::min(length, field.size())));
    return true;
}

bool PutDateText(std::span<std::uint8_t> field, core::TDateTime value, bool withTime)
{
    core::TDate date;
    if (!core::DecodeDate(value, date)) {
        return false;
    }
    const core::TTime time = core::DecodeTime(value);
    char text[16];
    int parts[] = {date.Year, date.Month, date.Day, time.Hour, time.Minute, time.Second};
    int widths[] = {4, 2, 2, 2, 2, 2};
    std::size_t length = 0;
    for (int k = 0; k < (withTime ? 6 : 3); ++k) {
        // Fills each part from its last digit backwards, which gives the leading zeros: month 7
        // becomes "07".
        for (int w = widths[k] - 1, v = parts[k]; w >= 0; --w, v /= 10) {
            text[length + static_cast<std::size_t>(w)] = static_cast<char>('0' + v % 10);
        }
        length += static_cast<std::size_t>(widths[k]);
    }
    // An eight-byte field therefore keeps just the date, even when the time was asked for.
    const std::size_t n = std::min(length, field.size());
    std::memcpy(field.data(), text, n);
    std::fill(field.begin() + static_cast<std::ptrdiff_t>(n), field.end(), kPad);
    return true;
}

}  // namespace tessomar::dbf::field_text
