#pragma once

// Small text helpers that every layer shares.

#include <string>
#include <string_view>
#include <vector>

namespace tessomar::core {

// Appends the bytes as lowercase hexadecimal digits, two per byte.
void AppendHex(std::string_view bytes, std::string& out);

// The lines, each followed by a line feed.
std::string JoinLines(const std::vector<std::string>& lines);

// The text with the ASCII letters a-z in upper case and every other byte as it is, as
// field names, language names and file extensions are compared.
std::string AsciiUpperCase(std::string_view text);

// Whether the texts are equal once their ASCII letters are in upper case.
bool AsciiEqualIgnoringCase(std::string_view a, std::string_view b);

}  // namespace tessomar::core
