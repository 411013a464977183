#include "core/float_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tessomar::core {

namespace {

void DropTrailingZeros(std::string& digits)
{
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
}

}  // namespace

std::string FormatFloatGeneral(double value, int digits)
{
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";

    // "%.*E" rounds to `digits` significant digits: d.dddE±xx
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*E", digits - 1, value);
    std::string text(buffer);
    const auto ePos = text.find('E');
    const int exponent = std::atoi(text.c_str() + ePos + 1);
    const bool negative = text[0] == '-';
    std::string mantissa = text.substr(negative ? 1 : 0, ePos - (negative ? 1 : 0));
    std::string significant = mantissa.substr(0, 1) + mantissa.substr(2);  // without the point

    const std::string sign = negative ? "-" : "";
    if (exponent >= -5 && exponent <= digits - 1) {
        std::string intPart, fraction;
        if (exponent < 0) {
            intPart = "0";
            fraction = std::string(-exponent - 1, '0') + significant;
        } else {
            intPart = significant.substr(0, exponent + 1);
            fraction = significant.substr(exponent + 1);
        }
        DropTrailingZeros(fraction);
        std::string result = intPart + (fraction.empty() ? "" : "." + fraction);
        if (result == "0") return "0";
        return sign + result;
    }

    std::string fraction = significant.substr(1);
    DropTrailingZeros(fraction);
    return sign + significant.substr(0, 1) + (fraction.empty() ? "" : "." + fraction) + "E" +
           std::to_string(exponent);
}

}  // namespace tessomar::core
