#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/date_time.h"

// The text forms that character-stored fields (N, F, L, D, text memo numbers) use, read
// and written without the locale and without allocating.
namespace tessomar::dbf::field_text {

// Optional sign and decimal digits, nothing else; false when the text does not convert
// or does not fit.
bool ParseInt64(std::string_view text, std::int64_t& value);
bool ParseInt32(std::string_view text, std::int32_t& value);
// A decimal number with a full stop and optional exponent; false when it does not
// convert.
bool ParseFloat(std::string_view text, double& value);
// A number in digits ("-12.50", "+7", ".5", "1234.") in the exact form of a decimal: an
// optional minus, the integer digits without leading zeros (at least "0"), and a full stop
// with the decimals as stored when there are any. A zero has no minus. False, with `out`
// unspecified, for anything else (blanks, an exponent, stray characters).
bool NormalizeDecimal(std::string_view text, std::string& out);

// YYYYMMDD: each part that is missing or does not convert counts as 1; a combination
// that is no calendar date gives date-time 0.
core::TDateTime ParseDate(std::string_view text);

// Right-aligned decimal text filling the whole field: the least significant digits
// that fit, the rest padded; a minus goes first with pad '0', else just before the
// digits, or first in place of the top digit when the digits fill the field.
void PutRightAligned(std::span<std::uint8_t> field, std::int64_t value, char pad);

// Room for any text of FormatFixedPoint: a minus, the 309 integer digits of the largest
// double, a full stop and at most 64 decimals.
inline constexpr std::size_t kFixedPointCapacity = 400;

// Fixed-point text of a finite value with `decimals` decimals (at most 64) and a full
// stop, rounded half away from zero on the value's 15 significant digits, without a minus
// when it rounds to zero; gives its length.
std::size_t FormatFixedPoint(double value, int decimals, std::span<char, kFixedPointCapacity> text);

// That fixed-point text, or the exponent form when the integer digits exceed the field
// length; cut to the field length, right-aligned, space-padded. False (and the field left
// alone) for a value that is not finite.
bool PutFixedPoint(std::span<std::uint8_t> field, double value, int decimals);

// YYYYMMDD, or YYYYMMDDhhmmss with the time, cut to the field and space-padded. False
// (and the field left alone) for a value outside years 1 to 9999.
bool PutDateText(std::span<std::uint8_t> field, core::TDateTime value, bool withTime);

}  // namespace tessomar::dbf::field_text
