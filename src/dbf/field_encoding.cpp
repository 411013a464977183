/*
 * Converts single field values between the bytes of a table record and the fixed in-memory forms
 * of the dataset types. A decoder checks the field length, rejects the patterns that stand for no
 * value, rebuilds the number or text and passes it to PutInteger, PutFloat or PutDate, or stores
 * it itself, in the form the target requests. An encoder goes the other way: it reads the caller's
 * buffer through TValueSource, whose size check throws, and writes the field or its empty form.
 * Decoder and encoder of one family must agree on byte order and on the empty pattern. No state is
 * kept between calls.
 */
#include "dbf/field_encoding.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "dbf/byte_order.h"
#include "dbf/dbf_format.h"
#include "dbf/field_text.h"

namespace tessomar::dbf::field_encoding {

using namespace core;
using namespace byte_order;
namespace fmt = dbf_format;

namespace {

// Flipping the sign bit moves negative numbers below positive ones when the big-endian bytes are
// compared as unsigned; the sortable encodings rest on this.
constexpr std::uint32_t kSignBit32 = 0x80000000u;
constexpr std::uint64_t kSignBit64 = 0x8000000000000000u;
constexpr std::size_t kDoubleSize = 8;
constexpr std::size_t kIntegerSize = 4;

// Writes exactly sizeof(T) bytes, so the cast at the call decides how much of the destination is
// touched. Copying with memcpy means the destination needs no particular alignment.
template <typename T>
void Store(void* dest, T value)
{
    std::memcpy(dest, &value, sizeof value);
}

// True for an empty span as well. The decoders test the length before they call it, because
// first(n) requires at least n bytes.
bool AllZero(std::span<const std::uint8_t> bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// Truncates toward zero; values beyond the 64-bit range saturate, NaN gives 0.
std::int64_t SaturatedInt64(double value)
{
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    // NaN compares false with both limits below and would reach the cast, where its conversion is
    // undefined, so it has to be caught first.
    if (std::isnan(value)) return 0;
    // The largest 64-bit integer, 2^63 - 1, has no exact double, hence the test against 2^63
    // itself with >=. The lower limit -2^63 is exact and may go through the cast.
    if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
    if (value < -kLimit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// An integer result in the requested type's form; other types receive nothing.
void PutInteger(const TValueTarget& target, std::int64_t value)
{
    switch (target.Type) {
        case ftSmallint:
            Store(target.Dest, static_cast<std::int16_t>(value));
            break;
        case ftInteger:
        case ftAutoInc:
            Store(target.Dest, static_cast<std::int32_t>(value));
            break;
        case ftLargeint:
            Store(target.Dest, value);
            break;
        case ftFloat:
        case ftCurrency:
            Store(target.Dest, static_cast<double>(value));
            break;
        default:
            break;
    }
}

// The float types keep the fraction; for the integer types the value is cut toward zero first, so
// -2.7 arrives in an ftInteger target as -2.
void PutFloat(const TValueTarget& target, double value)
{
    if (target.Type == ftFloat || target.Type == ftCurrency) {
        Store(target.Dest, value);
    } else {
        PutInteger(target, SaturatedInt64(value));
    }
}

// A date result: for ftDate the day number with the native-format flag, else the
// date-time value; other requested types receive nothing. False when the value has no
// day number.
bool PutDate(const TValueTarget& target, TDateTime value)
{
    // A mere question whether there is a value ends here, before the day number is computed.
    if (target.Dest == nullptr) return true;
    if (target.Type == ftDate && target.NativeFormat) {
        std::int32_t dayNumber = 0;
        // The conversion comes before the store, so a value without a day number leaves the
        // destination untouched.
        if (!DateTimeToDayNumber(value, dayNumber)) return false;
        Store(target.Dest, dayNumber);
    } else if (target.Type == ftDate || target.Type == ftDateTime) {
        Store(target.Dest, value);
    }
    return true;
}

// Integer text of a numeric field; 0 when it does not convert or does not fit. Some
// writers put a decimal point into fields without decimals ("1234."): such a number
// is taken without its fraction rather than lost.
std::int64_t IntegerText(std::string_view text, bool wide)
{
    std::int64_t value = 0;
    // Whole numbers take this exact path, since a double would lose digits beyond 2^53. With wide
    // false, "3000000000" parses but exceeds 32 bits and gives 0.
    if (field_text::ParseInt64(text, value)) {
        return wide || (value >= std::numeric_limits<std::int32_t>::min() &&
                        value <= std::numeric_limits<std::int32_t>::max())
                   ? value
                   : 0;
    }
    double number = 0;
    if (!field_text::ParseFloat(text, number)) return 0;
    const double limit = wide ? 9223372036854775808.0 : 2147483648.0;
    // The fraction is dropped before the range test: "2147483647.9" truncates to 2147483647 and is
    // accepted, while "2147483648.0" gives 0. NaN fails the comparison and gives 0 too.
    return std::trunc(number) < limit && std::trunc(number) >= -limit ? SaturatedInt64(number) : 0;
}

}  // namespace

// The text must already be trimmed by Characters and not be empty: front() needs a character, and
// onlyOf would be true for an empty text. "****" in a number field and "00000000" in a date field
// are markers, while "0" in a number field is a real zero.
bool IsUnsetMarker(std::string_view text, TFieldType type)
{
    auto onlyOf = [text](char c) { return text.find_first_not_of(c) == std::string_view::npos; };
    switch (type) {
        case ftBoolean:
            return text.front() == '?';
        case ftSmallint:
        case ftInteger:
        case ftAutoInc:
        case ftLargeint:
        case ftFloat:
        case ftCurrency:
            return onlyOf('*');
        case ftDate:
        case ftDateTime:
            return onlyOf('0');
        default:
            return false;
    }
}

namespace {

// The date-time of a caller's value and its day number and time; false, for a field to be
// left empty, when there is no value or its date is outside the calendar.
bool SourceStamp(const TValueSource* source, TFieldType type, bool nativeFormat, TDateTime& date,
                 TTimeStamp& stamp)
{
    // This test must come first, as an encoder passes a null source to ask for the empty form.
    if (source == nullptr) return false;
    date = source->Date(type, nativeFormat);
    return DateTimeToTimeStamp(date, stamp);
}

void Blank(std::span<std::uint8_t> bytes) { std::fill(bytes.begin(), bytes.end(), fmt::kBlank); }

}  // namespace

// Returns a view into the given bytes, not a copy, so it is valid only as long as they are. For
// ftString, leading blanks and NUL bytes stay part of the value. For other types the bytes "  12 "
// followed by two NULs give "12", and a mix of blanks and NULs shrinks to an empty text.
std::string_view Characters(std::span<const std::uint8_t> bytes, TFieldType type)
{
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (type == ftString) {
        while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
        return text;
    }
    // A field of nothing but NUL bytes is no padding: it reads as the unconvertible text it is.
    if (!text.empty() && text.back() == '\0' &&
        text.find_first_not_of('\0') == std::string_view::npos) {
        return text;
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    return text;
}

// Each read below calls this before its memcpy, so a short buffer raises an exception instead of
// being read past its end.
void TValueSource::Need(std::size_t size) const
{
    if (size_ < size) throw std::invalid_argument("field value buffer too small");
}

std::uint16_t TValueSource::UInt16() const
{
    Need(sizeof(std::uint16_t));
    std::uint16_t value;
    // Copied rather than read through a cast pointer, because the caller's buffer may have any
    // alignment.
    std::memcpy(&value, data_, sizeof value);
    return value;
}

std::int64_t TValueSource::Int64() const
{
    Need(sizeof(std::int64_t));
    std::int64_t value;
    std::memcpy(&value, data_, sizeof value);
    return value;
}

double TValueSource::Double() const
{
    Need(sizeof(double));
    double value;
    std::memcpy(&value, data_, sizeof value);
    return value;
}

// The type decides how many bytes are read: two for ftSmallint and ftBoolean, eight for
// ftLargeint, ftBCD and the float types, four for the rest. A wrong type therefore either throws
// in Need or reads a different number. Floats are truncated and saturated.
std::int64_t TValueSource::Integer(TFieldType type) const
{
    switch (type) {
        case ftSmallint:
        case ftBoolean: {
            Need(sizeof(std::int16_t));
            std::int16_t value;
            std::memcpy(&value, data_, sizeof value);
            return value;
        }
        case ftLargeint:
        case ftBCD:
            return Int64();
        case ftFloat:
        case ftCurrency:
            return SaturatedInt64(Double());
        default: {
            Need(sizeof(std::int32_t));
            std::int32_t value;
            std::memcpy(&value, data_, sizeof value);
            return value;
        }
    }
}

// The date types are held as doubles and read directly. Integer types go through Integer, so a
// 64-bit value beyond 2^53 may be rounded.
double TValueSource::Float(TFieldType type) const
{
    switch (type) {
        case ftFloat:
        case ftCurrency:
        case ftDate:
        case ftDateTime:
            return Double();
        default:
            return static_cast<double>(Integer(type));
    }
}

TDateTime TValueSource::Date(TFieldType type, bool nativeFormat) const
{
    if (type == ftDate && nativeFormat) {
        // Asking for ftInteger makes Integer read four bytes, the size of a day number; without
        // the flag the same ftDate type is an eight-byte double.
        return DayNumberToDateTime(static_cast<std::int32_t>(Integer(ftInteger)));
    }
    return Double();
}

// Four zero bytes are the number 0 here, not a missing value, so only a field that is too short
// gives false.
bool DecodeInteger(std::span<const std::uint8_t> bytes, const TValueTarget& target)
{
    if (bytes.size() < kIntegerSize) return false;
    if (target.Dest != nullptr) {
        // The cast to a signed 32-bit number comes before the widening to 64 bits; without it FF
        // FF FF FF would become 4294967295 instead of -1.
        PutInteger(target, static_cast<std::int32_t>(GetLE32(bytes.data())));
    }
    return true;
}

// Stored big-endian with the sign bit flipped: 80 00 00 05 is 5, 80 00 00 00 is 0 and 7F FF FF FF
// is -1. Four zero bytes, the place of the lowest 32-bit number, mean no value.
bool DecodeSortableInteger(std::span<const std::uint8_t> bytes, const TValueTarget& target)
{
    if (bytes.size() < kIntegerSize || AllZero(bytes.first(kIntegerSize))) return false;
    if (target.Dest != nullptr) {
        PutInteger(target, static_cast<std::int32_t>(GetBE32(bytes.data()) ^ kSignBit32));
    }
    return true;
}

bool DecodeDouble(std::span<const std::uint8_t> bytes, const TValueTarget& target)
{
    // 0.0 is eight zero bytes: like the other binary numbers of these dialects the value
    // is always there (nulls are in the null flags).
    if (bytes.size() < kDoubleSize) return false;
    if (target.Dest != nullptr) PutFloat(target, BitsToDouble(GetLE64(bytes.data())));
    return true;
}

bool DecodeSortableDouble(std::span<const std::uint8_t> bytes, const TValueTarget& target)
{
    if (bytes.size() < kDoubleSize || AllZero(bytes.first(kDoubleSize))) return false;
    std::uint64_t pattern = GetBE64(bytes.data());
    // Undoes EncodeSortableDouble. A set top bit marks a number stored with its sign bit flipped,
    // so BF F0 and six zero bytes give 1.0. A clear one marks a negative number stored with its
    // bits inverted: 40 0F followed by six FF bytes gives -1.0.
    pattern = (pattern & kSignBit64) != 0 ? pattern ^ kSignBit64 : ~pattern;
    if (target.Dest != nullptr) PutFloat(target, BitsToDouble(pattern));
    return true;
}

bool DecodeTimeStamp(std::span<const std::uint8_t> bytes, bool milliseconds,
                     const TValueTarget& target)
{
    if (bytes.size() < kDoubleSize || AllZero(bytes.first(kDoubleSize))) return false;
    const double stored = BitsToDouble(GetBE64(bytes.data()));
    // Without the flag the stored double already is the date-time value and needs no splitting.
    if (!milliseconds) return PutDate(target, stored);
    // Beyond the 32-bit day numbers (or not a number at all) there is no date to give.
    const double msecs = std::round(stored);
    // Rounding down keeps the time part from going negative: a count of -1 gives day -1 with a
    // time of kMSecsPerDay - 1.
    const double days = std::floor(msecs / kMSecsPerDay);
    // The range must be checked before the casts below, as converting a double outside the 32-bit
    // range is undefined. NaN would pass both comparisons, which is why isfinite is asked as well.
    if (!std::isfinite(msecs) || days < std::numeric_limits<std::int32_t>::min() ||
        days > std::numeric_limits<std::int32_t>::max()) {
        return false;
    }
    return PutDate(target,
                   TimeStampToDateTime({static_cast<std::int32_t>(msecs - days * kMSecsPerDay),
                                        static_cast<std::int32_t>(days)}));
}

// Two little-endian 32-bit numbers: the Julian day in the first four bytes, the milliseconds of
// the day in the last four. Eight zero bytes mean no value.
bool DecodeJulianDateTime(std::span<const std::uint8_t> bytes, const TValueTarget& target)
{
    if (bytes.size() < kDoubleSize || AllZero(bytes.first(kDoubleSize))) return false;
    // Subtracted in 64 bits, so that a very low stored day cannot wrap round before the range test
    // below sees it.
    const std::int64_t dayNumber =
        std::int64_t{static_cast<std::int32_t>(GetLE32(bytes.data()))} - kJulianDayDelta;
    const auto msecs = static_cast<std::int32_t>(GetLE32(bytes.data() + 4));
    if (dayNumber < std::numeric_limits<std::int32_t>::min()) return false;
    return PutDate(target, TimeStampToDateTime({msecs, static_cast<std::int32_t>(dayNumber)}));
}

// The field holds a 64-bit count of 1/kCurrencyScale units. Float targets get it divided by the
// scale, ftBCD and ftLargeint targets get the raw count. Zero is a value here.
bool DecodeCurrency(std::span<const std::uint8_t> bytes, const TValueTarget& target)
{
    if (bytes.size() < kDoubleSize) return false;
    const auto amount = static_cast<std::int64_t>(GetLE64(bytes.data()));
    if (target.Dest == nullptr) return true;
    if (target.Type == ftCurrency || target.Type == ftFloat) {
        Store(target.Dest, static_cast<double>(amount) / fmt::kCurrencyScale);
    } else if (target.Type == ftBCD || target.Type == ftLargeint) {
        Store(target.Dest, amount);
    }
    return true;
}

// The number is written before its presence is judged, so for block 0 the destination receives 0
// although the result is false.
bool DecodeBinaryBlock(std::span<const std::uint8_t> bytes, const TValueTarget& target)
{
    if (bytes.size() < kIntegerSize) return false;
    if (target.Dest != nullptr) {
        PutInteger(target, static_cast<std::int32_t>(GetLE32(bytes.data())));
    }
    return !AllZero(bytes.first(kIntegerSize));
}

bool DecodeRawBytes(std::span<const std::uint8_t> bytes, const TValueTarget& target)
{
    if (target.Dest != nullptr) {
        // Clearing the whole destination first gives a short field a zero tail: three field bytes
        // in a target of five leave two zeros.
        std::memset(target.Dest, 0, target.Size);
        std::memcpy(target.Dest, bytes.data(), std::min(bytes.size(), target.Size));
    }
    return true;
}

// The order of the steps matters: trimming, then the empty test that IsUnsetMarker relies on, then
// the unset markers, and only then the answer to a query without destination. Digits that do not
// convert still count as a value and are delivered as 0.
bool DecodeCharacters(std::span<const std::uint8_t> bytes, const TValueTarget& target)
{
    const std::string_view text = Characters(bytes, target.Type);
    if (text.empty()) {
        // An empty string still gets its terminator, so the caller's buffer reads as "" although
        // the result is false.
        if (target.Type == ftString && target.Dest != nullptr) {
            static_cast<char*>(target.Dest)[0] = '\0';
        }
        return false;
    }
    if (IsUnsetMarker(text, target.Type)) return false;
    if (target.Dest == nullptr) return true;
    switch (target.Type) {
        case ftString:
            // Needs room for the trimmed text and one byte more for the terminator; target.Size is
            // not consulted here.
            std::memcpy(target.Dest, text.data(), text.size());
            static_cast<char*>(target.Dest)[text.size()] = '\0';
            break;
        case ftSmallint:
        case ftInteger:
        case ftAutoInc:
        case ftLargeint:
            PutInteger(target, IntegerText(text, target.Type == ftLargeint));
            break;
        case ftFloat:
        case ftCurrency: {
            double value = 0;
            Store(target.Dest, field_text::ParseFloat(text, value) ? value : 0.0);
            break;
        }
        case ftBoolean:
            // Only the first character counts: T, t, Y and y give 1, others 0. The '?' of an unset
            // logical has already been sorted out above.
            Store(target.Dest,
                  static_cast<std::int16_t>(std::string_view("TtYy").find(text.front()) !=
                                            std::string_view::npos));
            break;
        case ftDate:
        case ftDateTime:
            return PutDate(target, field_text::ParseDate(text));
        default:
            break;
    }
    return true;
}

// With no source the field gets four zero bytes, which DecodeInteger reads as the number 0. A
// field shorter than four bytes is left as it was.
void EncodeInteger(std::span<std::uint8_t> bytes, const TValueSource* source, TFieldType type)
{
    if (bytes.size() < kIntegerSize) return;
    PutLE32(bytes.data(), static_cast<std::uint32_t>(source ? source->Integer(type) : 0));
}

void EncodeSortableInteger(std::span<std::uint8_t> bytes, const TValueSource* source,
                           TFieldType type)
{
    if (bytes.size() < kIntegerSize) return;
    const auto number = static_cast<std::uint32_t>(source ? source->Integer(type) : 0);
    // The flip is applied to real values only: a stored 0 becomes 80 00 00 00, while a missing
    // value stays four zero bytes, which DecodeSortableInteger reports as no value.
    PutBE32(bytes.data(), source ? number ^ kSignBit32 : 0);
}

void EncodeDouble(std::span<std::uint8_t> bytes, const TValueSource* source, TFieldType type)
{
    if (bytes.size() < kDoubleSize) return;
    // A missing value and 0.0 produce the same eight zero bytes, so the bytes alone cannot tell
    // them apart.
    PutLE64(bytes.data(), source ? DoubleToBits(source->Float(type)) : 0);
}

void EncodeSortableDouble(std::span<std::uint8_t> bytes, const TValueSource* source,
                          TFieldType type)
{
    if (bytes.size() < kDoubleSize) return;
    std::uint64_t pattern = 0;
    if (source != nullptr) {
        // Decided by the sign bit rather than by value >= 0, so that -0.0 does not come
        // out as eight zero bytes, which read as no value.
        pattern = DoubleToBits(source->Float(type));
        // Positive numbers get the top bit set, negative ones have their bits inverted, because a
        // larger magnitude must sort lower. Thus -2.0 starts with 3F FF, -1.0 with 40 0F and 1.0
        // with BF F0, in ascending order.
        pattern = (pattern & kSignBit64) == 0 ? pattern | kSignBit64 : ~pattern;
    }
    PutBE64(bytes.data(), pattern);
}

void EncodeTimeStamp(std::span<std::uint8_t> bytes, const TValueSource* source, TFieldType type,
                     bool nativeFormat, bool milliseconds)
{
    if (bytes.size() < kDoubleSize) return;
    TDateTime date = 0;
    TTimeStamp stamp;
    if (!SourceStamp(source, type, nativeFormat, date, stamp)) {
        // Zero has the same bytes in either byte order, so the little-endian call also serves this
        // big-endian field.
        PutLE64(bytes.data(), 0);
        return;
    }
    // The day is made a double before the multiplication, as the product would overflow 32 bits.
    // Day 2 with a time of 500 is stored as 2 * kMSecsPerDay + 500, which DecodeTimeStamp splits
    // again.
    const double stored =
        milliseconds ? static_cast<double>(stamp.Date) * kMSecsPerDay + stamp.Time : date;
    PutBE64(bytes.data(), DoubleToBits(stored));
}

void EncodeJulianDateTime(std::span<std::uint8_t> bytes, const TValueSource* source,
                          TFieldType type, bool nativeFormat)
{
    if (bytes.size() < kDoubleSize) return;
    TDateTime date = 0;
    TTimeStamp stamp;
    if (!SourceStamp(source, type, nativeFormat, date, stamp)) {
        PutLE64(bytes.data(), 0);
        return;
    }
    // Adds the delta that DecodeJulianDateTime subtracts; unsigned arithmetic keeps the sum
    // defined for negative day numbers.
    PutLE32(bytes.data(), static_cast<std::uint32_t>(stamp.Date) + kJulianDayDelta);
    PutLE32(bytes.data() + 4, static_cast<std::uint32_t>(stamp.Time));
}

void EncodeCurrency(std::span<std::uint8_t> bytes, const TValueSource* source, TFieldType type)
{
    if (bytes.size() < kDoubleSize) return;
    if (source == nullptr) {
        PutLE64(bytes.data(), 0);
    } else if (type == ftCurrency || type == ftFloat) {
        const double amount = source->Double() * fmt::kCurrencyScale;
        PutLE64(bytes.data(), static_cast<std::uint64_t>(SaturatedInt64(amount)));
    } else if (type == ftBCD || type == ftLargeint) {
        // These two forms already hold the scaled count, so it is stored without multiplying, the
        // counterpart of DecodeCurrency.
        PutLE64(bytes.data(), static_cast<std::uint64_t>(source->Int64()));
    }
}

// With no source it writes block 0, which DecodeBinaryBlock reports as no memo.
void EncodeBinaryBlock(std::span<std::uint8_t> bytes, const TValueSource* source, TFieldType type)
{
    if (bytes.size() < kIntegerSize) return;
    PutLE32(bytes.data(), static_cast<std::uint32_t>(source ? source->Integer(type) : 0));
}

void EncodeRawBytes(std::span<std::uint8_t> bytes, const TValueSource& source)
{
    // The smaller of the two sizes keeps the copy inside both buffers.
    const std::size_t n = std::min(bytes.size(), source.Size());
    std::memcpy(bytes.data(), source.Data(), n);
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(n), bytes.end(), std::uint8_t{0});
}

void EncodeCharacters(std::span<std::uint8_t> bytes, const TValueSource* source, TFieldType type,
                      bool nativeFormat, int decimals, bool zeroPadded)
{
    if (source == nullptr) {
        Blank(bytes);
        return;
    }
    switch (type) {
        case ftString: {
            // Stops at the first NUL or at the smaller of the two sizes, so the source needs no
            // terminator when it fills its buffer. "ab" in a field of five is followed by three
            // blanks.
            const std::size_t n = ::strnlen(static_cast<const char*>(source->Data()),
                                            std::min(bytes.size(), source->Size()));
            std::memcpy(bytes.data(), source->Data(), n);
            std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(n), bytes.end(), fmt::kBlank);
            break;
        }
        case ftSmallint:
        case ftLargeint:
        case ftInteger:
        case ftAutoInc:
            field_text::PutRightAligned(bytes, source->Integer(type), zeroPadded ? '0' : ' ');
            break;
        case ftFloat:
        case ftCurrency:
            // A number that PutFixedPoint cannot place leaves a blank field rather than part of
            // its digits.
            if (!field_text::PutFixedPoint(bytes, source->Double(), decimals)) Blank(bytes);
            break;
        case ftBoolean:
            // Blanked first, so that a field wider than one byte carries nothing old behind the
            // letter.
            Blank(bytes);
            if (!bytes.empty()) bytes[0] = source->Integer(ftBoolean) != 0 ? 'T' : 'F';
            break;
        case ftDate:
        case ftDateTime:
            if (!field_text::PutDateText(bytes, source->Date(type, nativeFormat),
                                         type == ftDateTime)) {
                Blank(bytes);
            }
            break;
        default:
            break;
    }
}

}  // namespace tessomar::dbf::field_encoding
