#include "sql/password_mask.h"

#include <array>
#include <string_view>

#include "core/secret_memory.h"
#include "core/text.h"

namespace tessomar::sql {

namespace {

constexpr std::string_view kMask = "********";
// Words that name a password in connection strings and messages, in upper case and
// longest first so that "password" is not taken for "pass".
constexpr std::array<std::string_view, 4> kPasswordKeys = {"PASSWORD", "PASSWD", "PASS", "PWD"};

bool IsWordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsQuote(char c) { return c == '\'' || c == '"'; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Ends a value that is not quoted.
bool IsValueEnd(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == ';' || c == ',' || c == ')' || IsQuote(c);
}

// The position of the quote that closes the quoted value opening at `open`; a quote
// written twice or after a backslash stands for itself. The end of the text when none does.
std::size_t ClosingQuote(std::string_view text, std::size_t open)
{
    const char quote = text[open];
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == quote) {
            if (i + 1 >= text.size() || text[i + 1] != quote) return i;
            ++i;
        }
    }
    return text.size();
}

// The length of a value that starts at `start` and is not quoted: the password's when it
// stands there (it may hold blanks), else up to the next blank, separator or quote.
std::size_t BareValueLength(std::string_view text, std::size_t start, std::string_view password)
{
    if (text.substr(start).starts_with(password)) return password.size();
    std::size_t end = start;
    while (end < text.size() && !IsValueEnd(text[end])) ++end;
    return end - start;
}

// Where the value begins when a password key of `length` letters stands at `at`: the word
// stands alone (not part of a longer word, not a quoted name) and is followed, after
// blanks, by '=' or ':' (then blanks), or, after at least one blank, by a quote.
std::size_t ValueStart(std::string_view text, std::size_t at, std::size_t length)
{
    constexpr std::size_t kNone = std::string_view::npos;
    if (at > 0 && (IsWordChar(text[at - 1]) || IsQuote(text[at - 1]))) return kNone;
    std::size_t i = at + length;
    if (i < text.size() && IsWordChar(text[i])) return kNone;
    const std::size_t afterKey = i;
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i == text.size()) return kNone;
    if (text[i] == '=' || text[i] == ':') {
        ++i;
        while (i < text.size() && IsBlank(text[i])) ++i;
        return i;
    }
    return IsQuote(text[i]) && i > afterKey ? i : kNone;
}

// The length of the password key that stands at `at` (any case), 0 when none does.
std::size_t KeyLengthAt(std::string_view upperText, std::size_t at)
{
    for (std::string_view key : kPasswordKeys)
        if (upperText.substr(at).starts_with(key)) return key.size();
    return 0;
}

// The password as a quoted value may show it: as it is, with the quote doubled, or with
// the quote and backslashes escaped by a backslash.
std::array<std::string, 3> QuotedForms(const std::string& password, char quote)
{
    std::string doubled;
    std::string escaped;
    for (char c : password) {
        doubled += c;
        if (c == quote) doubled += c;
        if (c == quote || c == '\\') escaped += '\\';
        escaped += c;
    }
    return {password, doubled, escaped};
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

TPasswordMask::TPasswordMask(const TConnectionParams& params)
    : password_(params.Password),
      passwordIsAName_(params.Password == params.User || params.Password == params.Database ||
                       params.Password == params.HostName)
{
}

TPasswordMask::~TPasswordMask() { core::WipeText(password_); }

std::string TPasswordMask::Hide(std::string message) const
{
    if (password_.empty()) return message;
    HideKeyValues(message);
    if (!passwordIsAName_) HideQuotedValues(message);
    return message;
}

void TPasswordMask::HideKeyValues(std::string& message) const
{
    const std::string upper = core::AsciiUpperCase(message);
    std::string hidden;
    std::size_t copied = 0;
    for (std::size_t at = 0; at < message.size(); ++at) {
        const std::size_t keyLength = KeyLengthAt(upper, at);
        if (keyLength == 0) continue;
        const std::size_t start = ValueStart(message, at, keyLength);
        if (start == std::string::npos) continue;
        const bool quoted = start < message.size() && IsQuote(message[start]);
        const std::size_t valueStart = quoted ? start + 1 : start;
        const std::size_t valueEnd = quoted ? ClosingQuote(message, start)
                                            : start + BareValueLength(message, start, password_);
        if (valueEnd == valueStart && !quoted) continue;
        hidden.append(message, copied, valueStart - copied);
        hidden += kMask;
        copied = valueEnd;
        at = valueEnd;
    }
    hidden.append(message, copied);
    message = std::move(hidden);
}

void TPasswordMask::HideQuotedValues(std::string& message) const
{
    for (char quote : {'\'', '"'}) {
        const std::string masked = quote + std::string(kMask) + quote;
        for (const std::string& form : QuotedForms(password_, quote))
            ReplaceAll(message, quote + form + quote, masked);
    }
}

}  // namespace tessomar::sql
