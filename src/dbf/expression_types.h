#pragma once

// The value types of the expression language and the limits of its compiled form.

#include <cstddef>
#include <cstdint>

namespace tessomar::dbf {

// The order is part of the interface: index files store results by it.
enum TExpressionType {
    etInteger,  // 32-bit signed
    etString,
    etBoolean,
    etLargeInt,  // 64-bit signed
    etFloat,
    etDateTime,  // days since 1899-12-30 as a double
    etLeftBracket,
    etRightBracket,
    etComma,
    etUnknown,
};

// How a text field enters an expression: the stored bytes in place (smRaw), translated to
// the program's code page (smAnsi), or translated with trailing blanks removed (smAnsiTrim).
enum TStringFieldMode { smRaw, smAnsi, smAnsiTrim };

// The type a letter of a function's type specification stands for.
TExpressionType TypeOfLetter(char letter);

namespace expression_format {

// A function takes at most this many arguments.
inline constexpr int kMaxFunctionArgs = 6;
// Result buffers grow in steps of this many bytes.
inline constexpr std::size_t kBufferGranularity = 32;
// Appending text reserves this many bytes beyond it.
inline constexpr std::size_t kTextReserve = 4;
// STR without a width, as dBase writes it.
inline constexpr int kDefaultStrWidth = 10;
// STR writes at most this many significant digits of a float.
inline constexpr int kStrFloatPrecision = 18;
// A date as text: yyyymmdd.
inline constexpr std::int32_t kDateTextLength = 8;
// The result length the binding reports when it is not fixed.
inline constexpr std::int32_t kUnknownLength = -1;
// Bytes of a translated text field per stored byte (one stored byte may become up to
// three), plus its terminating zero.
inline constexpr std::int32_t kAnsiBytesPerChar = 3;
inline constexpr char kHexPrefix = '$';
inline constexpr char kArgumentSeparator = ',';
inline constexpr char kDecimalSeparator = '.';
inline constexpr char kPatternWildcard = '*';

}  // namespace expression_format

}  // namespace tessomar::dbf
