#pragma once

#include <string>

namespace tessomar::core {

// The general text form of a floating-point value with at most `digits` significant digits,
// independent of the locale: plain decimal notation ("12.5", "0.00001") while the decimal
// exponent lies in -5 .. digits-1, otherwise exponent form without padding ("1E-6", "1E20").
std::string FormatFloatGeneral(double value, int digits = 15);

}  // namespace tessomar::core
