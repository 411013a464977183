#include "core/float_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

namespace tessomar::core {

namespace {

// More than a double holds; keeps every text inside the buffers below.
constexpr int kMaxDigits = 40;

std::string_view WithoutTrailingZeros(std::string_view digits)
{
    while (!digits.empty() && digits.back() == '0') digits.remove_suffix(1);
    return digits;
}

// Any decimal of up to this many significant digits reads back from a double unchanged.
constexpr int kDigitsKeptByDouble = std::numeric_limits<double>::digits10;

// The shortest scientific text that reads back as the value, when it has at most `digits`
// significant digits and `digits` is within what a double keeps: it is then exactly the
// value rounded to `digits` digits, and much cheaper to find. Null otherwise.
char* ShortestWithin(double value, int digits, char* text, std::size_t size)
{
    if (digits > kDigitsKeptByDouble) return nullptr;
    char* end = std::to_chars(text, text + size, value, std::chars_format::scientific).ptr;
    const char* e = static_cast<const char*>(std::memchr(text, 'e', end - text));
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const auto significant = std::count_if(static_cast<const char*>(text), e, isDigit);
    return significant <= digits ? end : nullptr;
}

}  // namespace

// Works in fixed buffers and builds the result once: this runs for every float value
// an import or a dump writes.
std::string FormatFloatGeneral(double value, int digits)
{
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";

    // Rounded to `digits` significant digits: d.ddde±xx
    digits = std::clamp(digits, 1, kMaxDigits);
    char scientific[64];
    char* end = ShortestWithin(value, digits, scientific, sizeof scientific - 1);
    if (end == nullptr) {
        end = std::to_chars(scientific, scientific + sizeof scientific - 1, value,
                            std::chars_format::scientific, digits - 1)
                  .ptr;
    }
    *end = '\0';
    const bool negative = scientific[0] == '-';
    const char* mantissa = scientific + (negative ? 1 : 0);
    const char* e = static_cast<const char*>(std::memchr(mantissa, 'e', end - mantissa));
    const int exponent = std::atoi(e + 1);
    // The significant digits without the point.
    char significantBuffer[64];
    std::size_t length = 0;
    for (const char* p = mantissa; p < e; ++p) {
        if (*p != '.') significantBuffer[length++] = *p;
    }
    // The shortest text may have fewer digits than asked for: the rest are zeros.
    while (length < static_cast<std::size_t>(digits)) significantBuffer[length++] = '0';
    const std::string_view significant(significantBuffer, length);

    char text[128];
    char* out = text;
    if (negative) *out++ = '-';
    const auto append = [&out](std::string_view part) {
        std::memcpy(out, part.data(), part.size());
        out += part.size();
    };
    if (exponent >= -5 && exponent <= digits - 1) {
        std::string_view fraction;
        if (exponent < 0) {
            append("0");
            fraction = WithoutTrailingZeros(significant);
            if (fraction.empty()) return "0";
            append(".");
            for (int i = 0; i < -exponent - 1; ++i) *out++ = '0';
        } else {
            const auto intDigits = static_cast<std::size_t>(exponent) + 1;
            append(significant.substr(0, intDigits));
            fraction = WithoutTrailingZeros(significant.substr(intDigits));
            if (fraction.empty() && significant.substr(0, intDigits) == "0") return "0";
            if (!fraction.empty()) append(".");
        }
        append(fraction);
        return std::string(text, out);
    }

    append(significant.substr(0, 1));
    const std::string_view fraction = WithoutTrailingZeros(significant.substr(1));
    if (!fraction.empty()) {
        append(".");
        append(fraction);
    }
    append("E");
    out = std::to_chars(out, text + sizeof text, exponent).ptr;
    return std::string(text, out);
}

}  // namespace tessomar::core
