/*
 * Writes bytes as hexadecimal, joins lines, and folds or compares text by its ASCII letters alone,
 * whatever the locale.
 */
#include "core/text.h"

#include <algorithm>

namespace tessomar::core {

void AppendHex(std::string_view bytes, std::string& out)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    for (const char c : bytes) {
        // A negative char would give a negative index into kDigits; byte 0xAF gives "af".
        const auto byte = static_cast<unsigned char>(c);
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0x0F];
    }
}

std::string JoinLines(const std::vector<std::string>& lines)
{
    std::size_t size = 0;
    // One more byte per line for its line feed.
    for (const std::string& line : lines) size += line.size() + 1;
    std::string text;
    text.reserve(size);
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

namespace {

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string AsciiUpperCase(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper) c = AsciiUpper(c);
    return upper;
}

bool AsciiEqualIgnoringCase(std::string_view a, std::string_view b)
{
    // With both ends given, texts of different lengths compare unequal instead of being read past
    // the shorter one.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return AsciiUpper(x) == AsciiUpper(y); });
}

}  // namespace tessomar::core
