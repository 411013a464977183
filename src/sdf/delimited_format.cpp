/*
 * Translates between delimited text lines and record images, and between header lines and column
 * names. LineToRecord scans a line once from left to right, with SkipBlanks and FindOrEnd moving a
 * position that never passes the end of the line. RecordToLine goes the other way, taking each
 * field's cleaned text from WrittenText and quoting it where a plain value would be misread. The
 * functions keep no state; the delimiter and the multi-line choice come in with each call.
 */
#include "sdf/delimited_format.h"

#include <algorithm>

namespace tessomar::sdf {

namespace {

// Blanks before a value are skipped, but never the delimiter itself: with a tab or
// space delimiter an empty value must still count as a value.
size_t SkipBlanks(std::string_view line, size_t pos, char delimiter)
{
    while (pos < line.size() && IsBlankByte(line[pos]) && line[pos] != delimiter) ++pos;
    return pos;
}

size_t FindOrEnd(std::string_view line, char c, size_t from)
{
    size_t at = line.find(c, from);
    // The end of the line stands in for a delimiter that is not found, so callers can cut up to
    // the result without a special case for the last value.
    return at == std::string_view::npos ? line.size() : at;
}

// The content of a quoted value: a pair of quotes stands for one, a lone quote is dropped.
std::string Unquote(std::string_view content)
{
    std::string text;
    text.reserve(content.size());
    for (size_t i = 0; i < content.size(); ++i) {
        // For a pair, i++ steps over the first quote and the loop over the second: a""b gives a"b,
        // while a"b gives ab.
        if (content[i] != kQuote)
            text += content[i];
        else if (i + 1 < content.size() && content[i + 1] == kQuote)
            text += content[i++];
    }
    return text;
}

std::string Quote(std::string_view text)
{
    std::string quoted(1, kQuote);
    for (char c : text) {
        quoted += c;
        if (c == kQuote) quoted += kQuote;
    }
    quoted += kQuote;
    return quoted;
}

bool Contains(std::string_view text, std::string_view any)
{
    return text.find_first_of(any) != std::string_view::npos;
}

}  // namespace

void LineToRecord(std::string_view line, const TDelimitedOptions& options, TRecordImage& image)
{
    const char delimiter = options.Delimiter;
    const size_t n = line.size();
    image.Reset(' ');
    size_t pos = 0;
    for (int field = 0; field < image.Layout().FieldCount(); ++field) {
        pos = SkipBlanks(line, pos, delimiter);
        // Nothing but blanks is left, so this field and those after it keep what the Reset above
        // gave them.
        if (pos >= n) break;
        if (line[pos] == kQuote) {
            // The closing quote is the first quote, not part of a pair, that ends the value.
            size_t close = n;
            for (size_t i = pos + 1; i < n; ++i) {
                if (line[i] != kQuote) continue;
                if (i + 1 < n && line[i + 1] == kQuote) {
                    ++i;
                    continue;
                }
                // The end of the line counts as a delimiter, so a quote in last place closes the
                // value.
                const char after = i + 1 < n ? line[i + 1] : delimiter;
                // A quote followed by other text does not close the value: "ab"c",d is read as abc
                // and then d, the inner quote being dropped by Unquote.
                if (after == delimiter ||
                    (!options.AllowMultiLine && (after == '\r' || after == '\n'))) {
                    close = i;
                    break;
                }
            }
            image.PutField(field, Unquote(line.substr(pos + 1, close - pos - 1)));
            // Text between the closing quote and the next delimiter is skipped; the minimum keeps
            // the start within the line when no closing quote was found.
            pos = FindOrEnd(line, delimiter, std::min(close + 1, n));
        } else {
            const size_t end = FindOrEnd(line, delimiter, pos);
            image.PutField(field, line.substr(pos, end - pos));
            pos = end;
        }
        if (pos < n) ++pos;  // over the delimiter
    }
}

std::string WrittenText(const TRecordImage& image, int field, const TDelimitedOptions& options)
{
    // A field without a text is written like an empty one.
    std::string text(TrimBlanks(image.FieldText(field, false).value_or("")));
    if (!options.AllowMultiLine) std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
    return text;
}

std::string RecordToLine(const TRecordImage& image, const TDelimitedOptions& options)
{
    // The array has no terminating zero, so the view below must be given its length of 4.
    const char special[] = {options.Delimiter, kQuote, '\r', '\n'};
    // Line breaks are gone unless multi-line values are allowed, so one test serves both.
    const std::string_view needsQuotes(special, 4);
    std::string line;
    for (int field = 0; field < image.Layout().FieldCount(); ++field) {
        std::string text = WrittenText(image, field, options);
        line += Contains(text, needsQuotes) ? Quote(text) : text;
        // A delimiter follows each field, the last one too, and the loop after this one strips
        // those at the end: values a, empty, empty give a,,, and then a. A quoted value ends in a
        // quote, which stops the stripping, so a delimiter inside it is kept.
        line += options.Delimiter;
    }
    while (!line.empty() && line.back() == options.Delimiter) line.pop_back();
    return line;
}

std::vector<std::string> NamesFromHeader(std::string_view line, char delimiter, bool useNames)
{
    std::vector<std::string> names;
    const size_t n = line.size();
    size_t pos = 0;
    // An empty value between two delimiters yields a name, a delimiter at the very end does not:
    // a,,b gives three names and a,b, gives two.
    while ((pos = SkipBlanks(line, pos, delimiter)) < n) {
        std::string_view name;
        if (line[pos] == kQuote) {
            size_t close = line.find(kQuote, pos + 1);
            if (close == std::string_view::npos) {
                name = line.substr(pos);  // unterminated: the quote belongs to the name
                pos = n;
            } else {
                name = line.substr(pos + 1, close - pos - 1);
                pos = FindOrEnd(line, delimiter, close + 1);
            }
        } else {
            const size_t end = FindOrEnd(line, delimiter, pos);
            name = line.substr(pos, end - pos);
            pos = end;
        }
        // The number comes from the names collected so far, so the first generated one is Field1.
        names.push_back(useNames ? std::string(name) : "Field" + std::to_string(names.size() + 1));
        if (pos < n) ++pos;  // over the delimiter
    }
    return names;
}

std::string HeaderFromSchema(const std::vector<std::string>& schema, char delimiter)
{
    std::string line;
    for (size_t i = 0; i < schema.size(); ++i) {
        if (i > 0) line += delimiter;
        const std::string& entry = schema[i];
        // Blanks call for quotes too, because a reader skips those before an unquoted name.
        const bool quote = std::any_of(entry.begin(), entry.end(), [delimiter](char c) {
            return IsBlankByte(c) || c == delimiter || c == kQuote;
        });
        line += quote ? Quote(entry) : entry;
    }
    return line;
}

}  // namespace tessomar::sdf
