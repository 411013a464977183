#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessomar::sdf {

// Constants of the text table format.
inline constexpr int kDefaultFieldWidth = 250;
inline constexpr int kMaxFieldWidth = 65535;  // a width is held in 16 bits
inline constexpr char kQuote = '"';
inline constexpr char kDefaultDelimiter = ',';

// A byte the scanners pass over before a value: codes 1 to 32.
inline bool IsBlankByte(char c) { return c >= 1 && c <= 32; }

// Codes up to 32, NUL included, as trimmed from names and written values.
inline bool IsTrimByte(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string_view TrimBlanks(std::string_view text);
bool IsBlankLine(std::string_view line);

// Splits file contents into lines at LF, CRLF or a lone CR. A line end at the very end
// makes no empty last line.
std::vector<std::string> SplitLines(std::string_view data);

// One field of the record layout: its name and width.
struct TSchemaField {
    std::string Name;
    int Width = 0;
};

// The fields named by the schema entries ("name" or "name=width"); the single field
// "Line" when there are none. Widths not given (or not numbers) are the standard width:
// the longest of the lines, or the default width; every width is clamped to 0..65535.
std::vector<TSchemaField> FieldsFromSchema(const std::vector<std::string>& schema,
                                           const std::vector<std::string>& lines);

}  // namespace tessomar::sdf
