#include "dbf/index_key.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dbf/byte_order.h"
#include "dbf/index_format.h"

namespace tessomar::dbf {

namespace fmt = index_format;

namespace {

// Room for a double in exponent form.
constexpr int kFloatTextSize = 64;
constexpr int kFloatSignificantDigits = 15;
constexpr int kFloatDecimals = 15;
constexpr int kDecimalBase = 10;

// Packs significant digits ('0' to '9', the first not zero) with the exponent that places
// the decimal point: the value is 0.d1d2... times ten to the exponent.
void PackDigits(std::string digits, int exponent, bool negative, std::uint8_t* key)
{
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    digits.resize(std::min<std::size_t>(digits.size(), 2 * fmt::kBcdDigitBytes));
    std::memset(key, 0, fmt::kBcdKeyLength);
    const int count = static_cast<int>(digits.size());
    key[fmt::kBcdExponentOffset] =
        static_cast<std::uint8_t>(fmt::kBcdExponentBias + (count == 0 ? 0 : exponent));
    key[fmt::kBcdLengthOffset] = static_cast<std::uint8_t>(
        fmt::kBcdLengthPerDigit * ((count + 1) / 2 * 2) + fmt::kBcdLengthBase);
    if (negative && count > 0) key[fmt::kBcdLengthOffset] |= fmt::kBcdNegativeFlag;
    for (int i = 0; i < count; ++i) {
        const auto digit = static_cast<std::uint8_t>(digits[static_cast<std::size_t>(i)] - '0');
        key[fmt::kBcdDigitsOffset + static_cast<std::size_t>(i / 2)] |=
            static_cast<std::uint8_t>(i % 2 == 0 ? digit << 4 : digit);
    }
}

// The significant digits of a non-negative float rounded to kFloatSignificantDigits, and
// their exponent; none for a value that rounds to zero at kFloatDecimals decimals. Fifteen
// digits are what a double holds exactly: more would carry the binary fraction's noise
// into the key (607.17 as 60716999...), and keys written from the field's digits hold none.
std::string FloatDigits(double value, int& exponent)
{
    // The shortest exact conversion: the same digits as printf's %.14e, without its cost,
    // which would dominate building a numeric index.
    char text[kFloatTextSize];
    const auto end = std::to_chars(text, text + sizeof text - 1, value,
                                   std::chars_format::scientific, kFloatSignificantDigits - 1);
    *end.ptr = '\0';
    std::string digits;
    const char* p = text;
    for (; *p != '\0' && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9') digits += *p;
    }
    exponent = (*p == 'e' ? std::atoi(p + 1) : 0) + 1;
    if (digits.find_first_not_of('0') == std::string::npos || exponent < -kFloatDecimals) {
        return {};
    }
    return digits;
}

bool IsZeroBcd(const std::uint8_t* key)
{
    return std::all_of(key + fmt::kBcdDigitsOffset, key + fmt::kBcdKeyLength,
                       [](std::uint8_t b) { return b == 0; });
}

// -1, 0 or 1. Zero is told by its missing digits, not by its first two bytes: writers
// store it both as 34 01 and as 01 34.
int BcdSign(const std::uint8_t* key)
{
    if (IsZeroBcd(key)) return 0;
    return (key[fmt::kBcdLengthOffset] & fmt::kBcdNegativeFlag) != 0 ? -1 : 1;
}

}  // namespace

void IntegerToBcdKey(std::int64_t value, std::uint8_t* key)
{
    const bool negative = value < 0;
    std::uint64_t magnitude =
        negative ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
    std::string digits;
    for (; magnitude > 0; magnitude /= kDecimalBase) {
        digits.insert(digits.begin(), static_cast<char>('0' + magnitude % kDecimalBase));
    }
    PackDigits(digits, static_cast<int>(digits.size()), negative, key);
}

void FloatToBcdKey(double value, std::uint8_t* key)
{
    int exponent = 0;
    std::string digits;
    if (std::isfinite(value)) {
        digits = FloatDigits(std::fabs(value), exponent);
    }
    PackDigits(digits, exponent, value < 0, key);
}

double BcdKeyToFloat(const std::uint8_t* key)
{
    if (IsZeroBcd(key)) return 0;
    double mantissa = 0;
    double scale = 1;
    for (int i = 0; i < fmt::kBcdDigitBytes; ++i) {
        const std::uint8_t pair = key[fmt::kBcdDigitsOffset + static_cast<std::size_t>(i)];
        for (const int digit : {pair >> 4, pair & 0x0F}) {
            scale /= kDecimalBase;
            mantissa += digit * scale;
        }
    }
    const int exponent = key[fmt::kBcdExponentOffset] - fmt::kBcdExponentBias;
    const double magnitude = mantissa * std::pow(double{kDecimalBase}, exponent);
    return BcdSign(key) < 0 ? -magnitude : magnitude;
}

int CompareBcdKeys(const std::uint8_t* key1, const std::uint8_t* key2)
{
    const int sign1 = BcdSign(key1);
    const int sign2 = BcdSign(key2);
    if (sign1 != sign2) return sign1 < sign2 ? -1 : 1;
    if (sign1 == 0) return 0;
    int result = key1[fmt::kBcdExponentOffset] - key2[fmt::kBcdExponentOffset];
    if (result == 0) {
        result = std::memcmp(key1 + fmt::kBcdDigitsOffset, key2 + fmt::kBcdDigitsOffset,
                             fmt::kBcdComparedBytes);
    }
    return sign1 < 0 ? -result : result;
}

int CompareDoubleKeys(const std::uint8_t* key1, const std::uint8_t* key2)
{
    const double a = byte_order::BitsToDouble(byte_order::GetLE64(key1));
    const double b = byte_order::BitsToDouble(byte_order::GetLE64(key2));
    return a > b ? 1 : (a < b ? -1 : 0);
}

int CompareCharacterKeys(PCollationTable collation, const std::uint8_t* key1,
                         const std::uint8_t* key2, int length)
{
    // In byte order the C library's comparison gives the same answer, and sooner.
    if (!HasWeightTable(collation)) {
        const int bytes = std::memcmp(key1, key2, static_cast<std::size_t>(std::max(length, 0)));
        return (bytes > 0) - (bytes < 0);
    }
    const int result = DbfCompareString(collation, key1, length, key2, length);
    return result <= 0 ? result : result - collation_format::kEqual;
}

}  // namespace tessomar::dbf
