/*
 * Builds the byte stream of a binary COPY by appending to the caller's string: the header once,
 * then the rows, then the trailer. For a row, AppendValue picks a reader by the column's type OID,
 * and the result goes out as a length word and big-endian bytes. The readers return an empty
 * optional for text they don't take, which travels up as false. A value that fails may leave some
 * bytes behind, and AppendBinaryCopyRow cuts the string back to where the row began. Apart from
 * one digit buffer per thread, nothing is kept between calls.
 */
#include "sql/pg_binary_copy.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>

#include "core/text.h"

namespace tessomar::sql {

namespace {

// Type OIDs of pg_type, fixed in every server.
enum : std::uint32_t {
    kOidBool = 16,
    kOidBytea = 17,
    kOidInt8 = 20,
    kOidInt2 = 21,
    kOidInt4 = 23,
    kOidText = 25,
    kOidFloat4 = 700,
    kOidFloat8 = 701,
    kOidBpchar = 1042,
    kOidVarchar = 1043,
    kOidDate = 1082,
    kOidTimestamp = 1114,
    kOidNumeric = 1700,
};

constexpr char kSignature[] = "PGCOPY\n\377\r\n";  // with its final NUL, 11 bytes
// The signs of numeric's header, and its largest scale; its digits are base 10000.
constexpr std::uint16_t kNumericPositive = 0x0000;
constexpr std::uint16_t kNumericNegative = 0x4000;
constexpr int kNumericMaxScale = 0x3fff;
// The LL keeps the product in 64 bits: 86,400,000,000 doesn't fit in 32.
constexpr std::int64_t kMicrosecondsPerDay = 86400LL * 1000000;

// The value's bytes, most significant first.
template <typename T>
std::array<char, sizeof(T)> BigEndianBytes(T value)
{
    // Negative values keep their two's complement pattern, and the unsigned shift brings in zeros.
    // The low byte is stored last, so a 16-bit 258 becomes 01 02 whatever the machine's own byte
    // order is.
    auto bits = static_cast<std::make_unsigned_t<T>>(value);
    std::array<char, sizeof(T)> bytes;
    for (std::size_t i = sizeof(T); i-- > 0; bits >>= 8) bytes[i] = static_cast<char>(bits & 0xff);
    return bytes;
}

template <typename T>
void PutBigEndian(std::string& out, T value)
{
    const auto bytes = BigEndianBytes(value);
    out.append(bytes.data(), bytes.size());
}

// Writes the value over bytes PutBigEndian wrote at `at`.
template <typename T>
void PutBigEndianAt(std::string& out, std::size_t at, T value)
{
    // Nothing is inserted or grown here: the bytes from `at` on must already exist, and T must be
    // as wide as the value first written there.
    const auto bytes = BigEndianBytes(value);
    std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
}

// The whole text as a number of the type, or nothing.
template <typename T>
std::optional<T> ParseWhole(std::string_view text)
{
    T value{};
    // from_chars skips no spaces, takes no leading plus and reports a number out of the type's
    // range, so " 5", "+5" and, for a 16-bit type, "40000" all give nothing. It stops quietly at
    // the first character it can't use, so the end is compared too, or "12abc" would pass as 12.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<bool> ParseBool(std::string_view text)
{
    for (const std::string_view word : {"TRUE", "T", "1"}) {
        if (core::AsciiEqualIgnoringCase(text, word)) return true;
    }
    for (const std::string_view word : {"FALSE", "F", "0"}) {
        if (core::AsciiEqualIgnoringCase(text, word)) return false;
    }
    // Any other word, "yes" for example, counts as unreadable rather than as false.
    return std::nullopt;
}

// Days since 2000-01-01 of a civil date (Howard Hinnant's days_from_civil).
std::int64_t DaysSinceServerEpoch(std::int64_t year, unsigned month, unsigned day)
{
    // January and February count as the last months of the year before, which puts the leap day at
    // the end of the shifted year. 2000-01-01 becomes year 1999, so era 4, year 399 of the era and
    // day 306 of the year; that makes day 146037 of the era, and 4 * 146097 + 146037 - 719468 -
    // 10957 = 0.
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // The days from 1970-01-01 to 2000-01-01, moving the count from the Unix epoch to the
    // server's.
    constexpr std::int64_t kUnixDaysOf2000 = 10957;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468 - kUnixDaysOf2000;
}

bool IsLeapYear(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// A fixed-width run of digits at `at`, advancing it.
std::optional<unsigned> Digits(std::string_view text, std::size_t& at, std::size_t width)
{
    // Too short a text or a character that isn't a digit gives nothing and leaves `at` where it
    // was. The callers ask for at most six digits, so `value` can't overflow.
    if (at + width > text.size()) return std::nullopt;
    unsigned value = 0;
    for (const char c : text.substr(at, width)) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    at += width;
    return value;
}

// "YYYY-MM-DD" of the years 1 to 9999 as days since 2000-01-01; `at` is left after it.
// Other years are left to the server's text input.
std::optional<std::int64_t> ParseDate(std::string_view text, std::size_t& at)
{
    // Reading starts at the front whatever the caller passed in. After a failure `at` may stand in
    // mid-text, so it means something only when a date is returned.
    at = 0;
    const auto year = Digits(text, at, 4);
    if (!year || at >= text.size() || text[at++] != '-') return std::nullopt;
    const auto month = Digits(text, at, 2);
    if (!month || at >= text.size() || text[at++] != '-') return std::nullopt;
    const auto day = Digits(text, at, 2);
    static constexpr std::array<unsigned, 12> kMonthDays = {31, 28, 31, 30, 31, 30,
                                                            31, 31, 30, 31, 30, 31};
    // The month must be checked before it indexes kMonthDays below.
    if (!day || *year == 0 || *month < 1 || *month > 12 || *day < 1) return std::nullopt;
    // The leap-year test adds 1 to February's 28: 2024-02-29 is taken, 2023-02-29 and 1900-02-29
    // are refused.
    const unsigned monthDays = kMonthDays[*month - 1] + (*month == 2 && IsLeapYear(*year));
    if (*day > monthDays) return std::nullopt;
    return DaysSinceServerEpoch(*year, *month, *day);
}

std::optional<std::int64_t> ParseDateOnly(std::string_view text)
{
    std::size_t at = 0;
    const auto days = ParseDate(text, at);
    // A date followed by anything, even by a time of midnight, is refused rather than cut short.
    if (!days || at != text.size()) return std::nullopt;
    return days;
}

// "YYYY-MM-DD[ HH:MM:SS[.ffffff]]" as microseconds since 2000-01-01 00:00:00.
std::optional<std::int64_t> ParseTimestamp(std::string_view text)
{
    std::size_t at = 0;
    const auto days = ParseDate(text, at);
    if (!days) return std::nullopt;
    // Year 9999 comes to about 2.5e17 microseconds, well inside 64 bits. Before 2000 the day count
    // is negative and the time of day is still added forward: 1999-12-31 23:59:59 is
    // -86,400,000,000 + 86,399,000,000 = -1,000,000.
    std::int64_t micros = *days * kMicrosecondsPerDay;
    if (at == text.size()) return micros;
    if (text[at] != ' ' && text[at] != 'T') return std::nullopt;
    ++at;
    const auto hours = Digits(text, at, 2);
    if (!hours || at >= text.size() || text[at++] != ':') return std::nullopt;
    const auto minutes = Digits(text, at, 2);
    if (!minutes || at >= text.size() || text[at++] != ':') return std::nullopt;
    const auto seconds = Digits(text, at, 2);
    if (!seconds || *hours > 23 || *minutes > 59 || *seconds > 59) return std::nullopt;
    micros += ((*hours * 60LL + *minutes) * 60 + *seconds) * 1000000;
    if (at == text.size()) return micros;
    // A point with no digit after it is refused, and so are more than six places, which would
    // otherwise have to be rounded.
    if (text[at++] != '.' || at == text.size() || text.size() - at > 6) return std::nullopt;
    const std::size_t places = text.size() - at;
    const auto fraction = Digits(text, at, places);
    if (!fraction) return std::nullopt;
    std::int64_t scaled = *fraction;
    // Scales the fraction up to microseconds: ".5" has one place, so 5 is multiplied by ten five
    // times and gives 500000.
    for (std::size_t i = places; i < 6; ++i) scaled *= 10;
    return micros + scaled;
}

// A decimal number "[+-]digits[.digits][e[+-]digits]" in numeric's binary form.
bool AppendNumeric(std::string& out, std::string_view text)
{
    // The form is four 16-bit words (group count, weight, sign, scale) and then the groups.
    // "-123.45" collects the digits 12345 with the point after 3 and two decimals. One zero in
    // front and two behind make 0123 4500, so it writes count 2, weight 0, the negative sign,
    // scale 2, and the groups 123 and 4500.
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    // Every digit, leading zeros dropped; one buffer per thread, so a number costs no
    // allocation.
    thread_local std::string digits;
    // The buffer still holds the digits of this thread's previous number.
    digits.clear();
    // The value is 0.digits times ten to the power `point`. Zeros dropped right after the decimal
    // point push it below zero: "0.05" keeps the digit 5 with `point` at -1.
    long point = 0;  // where the point stands among `digits`
    int fractionDigits = 0;
    bool seen = false, inFraction = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '.' && !inFraction) {
            inFraction = true;
        } else if (c >= '0' && c <= '9') {
            seen = true;
            if (inFraction) ++fractionDigits;
            if (digits.empty() && c == '0') {
                if (inFraction) --point;
            } else {
                digits += c;
                if (!inFraction) ++point;
            }
        } else {
            break;
        }
    }
    // An empty text, a lone sign or a lone point has no digit; "5." and ".5" do and are taken.
    if (!seen) return false;
    long exponent = 0;
    if (at < text.size()) {
        if (text[at] != 'e' && text[at] != 'E') return false;
        std::string_view power = text.substr(at + 1);
        // ParseWhole refuses a leading plus, which is legal in an exponent.
        if (!power.empty() && power.front() == '+') power.remove_prefix(1);
        const auto parsed = ParseWhole<long>(power);
        if (!parsed || *parsed > 1000 || *parsed < -1000) return false;
        exponent = *parsed;
    }
    point += exponent;
    // The exponent uses up decimals before it adds any: "1.5e3" has one decimal and exponent 3, so
    // its scale is 0 and `point` moves from 1 to 4, giving the single group 1500.
    const long scale = std::max(0L, fractionDigits - exponent);
    if (scale > kNumericMaxScale) return false;
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    // Groups of four digits aligned on the point.
    const long lead = ((point % 4) + 4) % 4 == 0 ? 0 : 4 - ((point % 4) + 4) % 4;
    // Zeros in front bring `point` to a multiple of four without changing the value; those
    // appended below fill up the last group.
    digits.insert(0, static_cast<std::size_t>(lead), '0');
    point += lead;
    digits.append((4 - digits.size() % 4) % 4, '0');
    const std::size_t groups = digits.size() / 4;
    PutBigEndian(out, static_cast<std::int16_t>(groups));
    // The weight is the power of 10000 the first group stands for: 0 when it holds the units, -1
    // for 0.05, whose one group is 500. With no groups, as for "0" or "-0", weight and sign are
    // written as zero and positive.
    PutBigEndian(out, static_cast<std::int16_t>(groups == 0 ? 0 : point / 4 - 1));
    PutBigEndian(out, groups != 0 && negative ? kNumericNegative : kNumericPositive);
    PutBigEndian(out, static_cast<std::int16_t>(scale));
    for (std::size_t i = 0; i < groups; ++i) {
        const char* group = digits.data() + i * 4;
        PutBigEndian(out,
                     static_cast<std::int16_t>((group[0] - '0') * 1000 + (group[1] - '0') * 100 +
                                               (group[2] - '0') * 10 + (group[3] - '0')));
    }
    return true;
}

// The length word comes from sizeof(T), so T must be exactly as wide as the server's type: 8 bytes
// for a timestamp, 1 for a boolean. An empty optional writes nothing.
template <typename T>
bool AppendParsed(std::string& out, std::optional<T> value)
{
    if (!value) return false;
    PutBigEndian(out, static_cast<std::int32_t>(sizeof(T)));
    PutBigEndian(out, *value);
    return true;
}

// The float's bit pattern is copied into an integer of the same size so that it can be written
// big-endian: 1.0 as a float goes out as 3F 80 00 00.
template <typename TFloat, typename TBits>
bool AppendFloat(std::string& out, std::string_view text)
{
    const auto value = ParseWhole<TFloat>(text);
    if (!value) return false;
    TBits bits;
    std::memcpy(&bits, &*value, sizeof bits);
    return AppendParsed(out, std::optional<TBits>(bits));
}

// The value's length word, then the value.
bool AppendValue(std::string& out, const TSqlValue& value, std::uint32_t type)
{
    // NULL is a length of -1 with no bytes after it, whatever the column's type.
    if (value.IsNull()) {
        PutBigEndian(out, std::int32_t{-1});
        return true;
    }
    const std::string_view text = value.Data;
    const bool textual = value.Kind == TSqlValue::TKind::vkText;
    switch (type) {
        case kOidBytea:
            PutBigEndian(out, static_cast<std::int32_t>(text.size()));
            out += text;
            return true;
        case kOidText:
        case kOidVarchar:
        case kOidBpchar:
            // The length goes ahead of the digits, so it is worked out first: 3 bytes give 2 + 6 =
            // 8.
            if (!textual) {
                // Bytes in a text column read as the server writes bytea: \x and hex digits.
                PutBigEndian(out, static_cast<std::int32_t>(2 + 2 * text.size()));
                out += "\\x";
                core::AppendHex(text, out);
                return true;
            }
            if (text.find('\0') != std::string_view::npos) return false;
            PutBigEndian(out, static_cast<std::int32_t>(text.size()));
            out += text;
            return true;
        default:
            break;
    }
    // Past the first switch the types are read from text, so raw bytes have no form for them.
    if (!textual) return false;
    switch (type) {
        case kOidBool: {
            const auto flag = ParseBool(text);
            return AppendParsed(out,
                                flag ? std::optional<std::uint8_t>(*flag ? 1 : 0) : std::nullopt);
        }
        case kOidInt2:
            return AppendParsed(out, ParseWhole<std::int16_t>(text));
        case kOidInt4:
            return AppendParsed(out, ParseWhole<std::int32_t>(text));
        case kOidInt8:
            return AppendParsed(out, ParseWhole<std::int64_t>(text));
        case kOidFloat4:
            return AppendFloat<float, std::uint32_t>(out, text);
        case kOidFloat8:
            return AppendFloat<double, std::uint64_t>(out, text);
        // The narrowing is exact: years 1 to 9999 lie between -730119 and 2921939 days.
        case kOidDate: {
            const auto days = ParseDateOnly(text);
            return AppendParsed(out,
                                days ? std::optional<std::int32_t>(static_cast<std::int32_t>(*days))
                                     : std::nullopt);
        }
        case kOidTimestamp:
            return AppendParsed(out, ParseTimestamp(text));
        case kOidNumeric: {
            // The length isn't known until the digits are grouped, so a zero holds its place and
            // is overwritten afterwards; the 4 taken off is the length word itself. "-123.45" ends
            // up with 8 + 2 * 2 = 12. An offset is kept rather than a pointer, since appending may
            // move the string's storage.
            const std::size_t lengthAt = out.size();
            PutBigEndian(out, std::int32_t{0});
            if (!AppendNumeric(out, text)) return false;
            PutBigEndianAt(out, lengthAt, static_cast<std::int32_t>(out.size() - lengthAt - 4));
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

// Keep this list in step with AppendValue: a type accepted here without a case there would fail on
// its first value that isn't NULL. The driver asks this for every column before it chooses the
// binary format.
bool HasBinaryCopyForm(std::uint32_t type)
{
    switch (type) {
        case kOidBool:
        case kOidBytea:
        case kOidInt8:
        case kOidInt2:
        case kOidInt4:
        case kOidText:
        case kOidFloat4:
        case kOidFloat8:
        case kOidBpchar:
        case kOidVarchar:
        case kOidDate:
        case kOidTimestamp:
        case kOidNumeric:
            return true;
        default:
            return false;
    }
}

void AppendBinaryCopyHeader(std::string& out)
{
    // The explicit size carries the closing NUL, which an append of a plain C string would drop.
    out.append(kSignature, sizeof kSignature);
    PutBigEndian(out, std::int32_t{0});  // flags: no OIDs
    PutBigEndian(out, std::int32_t{0});  // no header extension
}

// Stands where the next row's field count would, and -1 can't be a count.
void AppendBinaryCopyTrailer(std::string& out) { PutBigEndian(out, std::int16_t{-1}); }

bool AppendBinaryCopyRow(std::string& out, std::span<const TSqlValue> values,
                         std::span<const std::uint32_t> types)
{
    const std::size_t start = out.size();
    // `types` is indexed without a check, so it must be at least as long as `values`.
    PutBigEndian(out, static_cast<std::int16_t>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!AppendValue(out, values[i], types[i])) {
            // Drops the row's count and the values already written, so the rows before it stay
            // whole.
            out.resize(start);
            return false;
        }
    }
    return true;
}

}  // namespace tessomar::sql
