/*
 * Turns raw text into lines and schema entries into named, sized fields. Trimming is shared: it
 * decides which entries are blank and cleans both the names and the width numbers.
 * FieldsFromSchema works out a standard width from the lines first, and an entry's own number
 * replaces it only when ParseWidth accepts the text.
 */
#include "sdf/sdf_format.h"

#include <algorithm>
#include <charconv>

namespace tessomar::sdf {

// The result is a view into the caller's text, empty when every byte is trimmed, and must not
// outlive it.
std::string_view TrimBlanks(std::string_view text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsTrimByte(text[first])) ++first;
    while (last > first && IsTrimByte(text[last - 1])) --last;
    return text.substr(first, last - first);
}

bool IsBlankLine(std::string_view line) { return TrimBlanks(line).empty(); }

std::vector<std::string> SplitLines(std::string_view data)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < data.size(); ++i) {
        if (data[i] != '\n' && data[i] != '\r') continue;
        lines.emplace_back(data.substr(start, i - start));
        // Skipping the LF keeps CRLF from counting as two line ends: "a\r\n\nb" gives "a", an
        // empty line and "b".
        if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < data.size()) lines.emplace_back(data.substr(start));
    return lines;
}

namespace {

// A decimal integer, clamped to what a field width can hold; false when it is not one.
bool ParseWidth(std::string_view text, int& width)
{
    text = TrimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    // from_chars leaves the value alone on overflow, so a huge number is still UINT64_MAX here and
    // clamps to 65535. Negative numbers become 0.
    std::uint64_t value = UINT64_MAX;
    std::from_chars(text.data(), text.data() + text.size(), value);  // too big: stays max
    width = negative ? 0 : static_cast<int>(std::min<std::uint64_t>(value, kMaxFieldWidth));
    return true;
}

}  // namespace

std::vector<TSchemaField> FieldsFromSchema(const std::vector<std::string>& schema,
                                           const std::vector<std::string>& lines)
{
    size_t longest = 0;
    for (const std::string& line : lines) longest = std::max(longest, line.size());
    const int standardWidth = longest == 0
                                  ? kDefaultFieldWidth
                                  : static_cast<int>(std::min<size_t>(longest, kMaxFieldWidth));

    std::vector<TSchemaField> fields;
    if (schema.empty()) {
        fields.push_back({"Line", standardWidth});
        return fields;
    }
    for (const std::string& entry : schema) {
        if (IsBlankLine(entry)) continue;
        TSchemaField field;
        field.Width = standardWidth;
        size_t equals = entry.find('=');
        std::string_view name = entry;
        if (equals != std::string::npos) {
            name = std::string_view(entry).substr(0, equals);
            // The result can be ignored because a failed parse leaves Width at the standard width.
            // Only the first equals sign splits, so "A=10=5" has no valid number and keeps that
            // width.
            ParseWidth(std::string_view(entry).substr(equals + 1), field.Width);
        }
        field.Name = std::string(TrimBlanks(name));
        fields.push_back(std::move(field));
    }
    return fields;
}

}  // namespace tessomar::sdf
