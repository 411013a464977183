#pragma once

// Numbers read back from a server as plain decimal digits, whatever form the server wrote
// them in: a dBase number field holds digits and a point, never an exponent.

#include <optional>
#include <string>
#include <string_view>

namespace tessomar::sql {

// A number "[+-]digits[.digits][e[+-]digits]" written with the same digits and no exponent:
// "1.5e-07" gives "0.00000015", "-1e+20" gives "-100000000000000000000", "007.50" gives
// "7.50" (the digits after the point are kept as written). Nothing for any other text (NaN,
// infinities, words) and for an exponent beyond a thousand.
std::optional<std::string> PlainDecimalText(std::string_view number);

// The digits a plain decimal text needs before and after its point, and whether it has a
// minus: what a dBase number field must hold for it.
struct TDecimalShape {
    int Integers = 0;
    int Decimals = 0;
    bool Negative = false;
};
TDecimalShape ShapeOf(std::string_view plain);

}  // namespace tessomar::sql
