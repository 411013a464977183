/*
 * Rewrites number text without an exponent and measures the digits of the result. PlainDecimalText
 * keeps the digits on each side of the point as strings and moves them across, so nothing is
 * rounded through floating point. ShapeOf expects text in that plain form and does not check it.
 */
#include "sql/number_text.h"

#include <charconv>
#include <cstdlib>

namespace tessomar::sql {

namespace {

// Exponents beyond this make numbers no field holds.
constexpr long kMaxExponent = 1000;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::string> PlainDecimalText(std::string_view number)
{
    std::size_t at = 0;
    const bool negative = at < number.size() && number[at] == '-';
    if (at < number.size() && (number[at] == '-' || number[at] == '+')) ++at;
    std::string integers, decimals;
    while (at < number.size() && IsDigit(number[at])) integers += number[at++];
    if (at < number.size() && number[at] == '.') {
        ++at;
        while (at < number.size() && IsDigit(number[at])) decimals += number[at++];
    }
    if (integers.empty() && decimals.empty()) return std::nullopt;
    long exponent = 0;
    if (at < number.size()) {
        if (number[at] != 'e' && number[at] != 'E') return std::nullopt;
        std::string_view power = number.substr(at + 1);
        // from_chars accepts a minus but not a plus, so the plus is taken off first.
        if (!power.empty() && power.front() == '+') power.remove_prefix(1);
        const auto [end, error] =
            std::from_chars(power.data(), power.data() + power.size(), exponent);
        // The end check rejects text left after the exponent; the error check catches one too
        // large for a long.
        if (power.empty() || error != std::errc() || end != power.data() + power.size() ||
            std::labs(exponent) > kMaxExponent)
            return std::nullopt;
    }
    // The point moves by the exponent; zeros fill in where digits run out.
    if (exponent > 0) {
        const auto moved = static_cast<std::size_t>(exponent);
        // For 1.5e3 the decimals 5 grow to 500, all three move over, and the result is 1500
        // without a point.
        if (decimals.size() < moved) decimals.append(moved - decimals.size(), '0');
        integers += decimals.substr(0, moved);
        decimals.erase(0, moved);
    } else if (exponent < 0) {
        const auto moved = static_cast<std::size_t>(-exponent);
        // For 1.5e-2 the integers 1 are padded to 01 and go before the 5, giving 0.015 once the
        // emptied integers become 0 below.
        if (integers.size() < moved) integers.insert(0, moved - integers.size(), '0');
        decimals.insert(0, integers.substr(integers.size() - moved));
        integers.erase(integers.size() - moved);
    }
    const std::size_t first = integers.find_first_not_of('0');
    integers = first == std::string::npos ? "0" : integers.substr(first);
    // A zero loses its minus: -0.00 gives 0.00.
    const bool zero = integers == "0" && decimals.find_first_not_of('0') == std::string::npos;
    return (negative && !zero ? "-" : "") + integers + (decimals.empty() ? "" : "." + decimals);
}

TDecimalShape ShapeOf(std::string_view plain)
{
    TDecimalShape shape;
    shape.Negative = plain.starts_with('-');
    if (shape.Negative) plain.remove_prefix(1);
    const std::size_t point = plain.find('.');
    // For -12.345 this is 2 and Decimals is 3; the minus is already off and not counted.
    shape.Integers = static_cast<int>(point == std::string_view::npos ? plain.size() : point);
    shape.Decimals =
        point == std::string_view::npos ? 0 : static_cast<int>(plain.size() - point - 1);
    return shape;
}

}  // namespace tessomar::sql
