/*
 * Changes letter case through Unicode while keeping text in its code page. The constructor decodes
 * each high byte of a single-byte code page, maps it and encodes it back, so that Convert is later
 * a table lookup per byte; for a multi-byte code page Convert does the same round trip on whole
 * texts instead. ForCodePage builds the tables on first use and shares them between threads. The
 * trimming functions at the end apply the tables of kProgramCodePage to names and expressions.
 */
#include "dbf/text_case.h"

#include <locale.h>
#include <wctype.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "dbf/lang_driver.h"

namespace tessomar::dbf {

namespace {

// Unicode case mapping comes from the C library's UTF-8 locale, which needs no locale files.
locale_t UnicodeLocale()
{
    // Created once and kept for the life of the process. It is null when the C library does not
    // provide the locale, so callers test for that.
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    return locale;
}

char32_t MapCodePoint(char32_t c, bool upper)
{
    // ASCII is mapped by arithmetic, so it works without the locale too.
    if (c < 0x80) {
        if (upper && c >= 'a' && c <= 'z') return c - 'a' + 'A';
        if (!upper && c >= 'A' && c <= 'Z') return c - 'A' + 'a';
        return c;
    }
    const locale_t locale = UnicodeLocale();
    if (locale == nullptr) return c;
    const auto wide = static_cast<wint_t>(c);
    return static_cast<char32_t>(upper ? towupper_l(wide, locale) : towlower_l(wide, locale));
}

// The single code point of well-formed UTF-8 text, or none.
bool SingleCodePoint(std::string_view utf8, char32_t& c)
{
    std::mbstate_t state{};
    wchar_t wide = 0;
    const locale_t locale = UnicodeLocale();
    if (locale == nullptr || utf8.empty()) return false;
    // mbrtowc takes no locale argument, so the calling thread's locale is switched for this one
    // call and put back at once; other threads keep theirs.
    const locale_t old = uselocale(locale);
    const std::size_t used = std::mbrtowc(&wide, utf8.data(), utf8.size(), &state);
    uselocale(old);
    // Only a character that uses up the whole text counts. "ab" uses 1 of 2 bytes, and the error
    // results of mbrtowc are huge values that match no size.
    if (used != utf8.size()) return false;
    c = static_cast<char32_t>(wide);
    return true;
}

std::string Utf8Of(char32_t c)
{
    const locale_t locale = UnicodeLocale();
    char out[MB_LEN_MAX] = {};
    std::mbstate_t state{};
    if (locale == nullptr) return {};
    const locale_t old = uselocale(locale);
    const std::size_t length = std::wcrtomb(out, static_cast<wchar_t>(c), &state);
    uselocale(old);
    return length == static_cast<std::size_t>(-1) ? std::string() : std::string(out, length);
}

}  // namespace

TTextCase::TTextCase(core::TCodePage codePage) : codePage_(codePage)
{
    // The ASCII letters are filled in before the support check, so an unknown code page returns
    // with usable maps.
    for (unsigned b = 0; b < 256; ++b) {
        upper_[b] = lower_[b] = static_cast<std::uint8_t>(b);
        if (b >= 'a' && b <= 'z') upper_[b] = static_cast<std::uint8_t>(b - 'a' + 'A');
        if (b >= 'A' && b <= 'Z') lower_[b] = static_cast<std::uint8_t>(b - 'A' + 'a');
    }
    if (!core::IsCodePageSupported(codePage)) return;
    multiByte_ = !core::TCodePageConverter(codePage).IsSingleByte();
    if (multiByte_) {
        // A byte may be the second half of a character there: bytes map to themselves, and
        // whole texts go through Unicode in Convert.
        for (unsigned b = 0; b < 256; ++b) upper_[b] = lower_[b] = static_cast<std::uint8_t>(b);
        return;
    }
    for (unsigned b = 0x80; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        char32_t c = 0;
        if (!SingleCodePoint(core::ToUtf8(codePage, byte), c)) continue;
        // In 866 byte 0xA0 is the small Cyrillic a (U+0430); its capital U+0410 encodes as 0x80,
        // so upper_[0xA0] becomes 0x80 while lower_[0xA0] stays 0xA0.
        for (const bool upper : {true, false}) {
            const char32_t mapped = MapCodePoint(c, upper);
            if (mapped == c) continue;
            const std::string encoded = core::FromUtf8(codePage, Utf8Of(mapped));
            // A case partner the code page lacks leaves the letter as it is.
            if (encoded.size() != 1 || core::ToUtf8(codePage, encoded) != Utf8Of(mapped)) continue;
            (upper ? upper_ : lower_)[b] = static_cast<std::uint8_t>(encoded[0]);
        }
    }
}

const TTextCase& TTextCase::ForCodePage(core::TCodePage codePage)
{
    static std::mutex mutex;
    static std::map<core::TCodePage, std::unique_ptr<TTextCase>> cases;
    // Held while the maps are built, so two threads asking for a new code page do not build it
    // twice. Entries are never removed, which keeps the returned reference valid after the lock is
    // released.
    std::lock_guard lock(mutex);
    auto& entry = cases[codePage];
    if (!entry) entry = std::make_unique<TTextCase>(codePage);
    return *entry;
}

void TTextCase::Convert(std::string_view text, TExprValue& out, bool upper) const
{
    if (!multiByte_) {
        char* dest = out.PrepareText(text.size());
        const auto& map = upper ? upper_ : lower_;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // The cast to an unsigned byte matters: where char is signed, a byte from 0x80 up
            // would be a negative index.
            dest[i] = static_cast<char>(map[static_cast<std::uint8_t>(text[i])]);
        }
        out.FinishText(text.size());
        return;
    }
    // Through Unicode, character by character; a character whose case partner the code
    // page cannot hold stays as it was.
    const std::string utf8 = core::ToUtf8(codePage_, text);
    std::string mapped;
    const locale_t locale = UnicodeLocale();
    std::mbstate_t state{};
    std::size_t pos = 0;
    // Set for the whole loop because mbrtowc depends on it. Utf8Of switches to the same locale and
    // back inside the loop, which leaves this setting in place.
    const locale_t old = locale != nullptr ? uselocale(locale) : nullptr;
    while (pos < utf8.size()) {
        wchar_t wide = 0;
        const std::size_t used = std::mbrtowc(&wide, utf8.data() + pos, utf8.size() - pos, &state);
        // mbrtowc returns 0 for a NUL and a huge value for a malformed or cut-off sequence. The
        // rest of the text is then copied unmapped and the loop ends.
        if (used == 0 || used > utf8.size() - pos) {
            mapped.append(utf8, pos, std::string::npos);
            break;
        }
        const std::string original = utf8.substr(pos, used);
        const std::string partner = Utf8Of(MapCodePoint(static_cast<char32_t>(wide), upper));
        // kUnmappableByte in the encoded partner means that the code page has no such character.
        const bool fits =
            !core::FromUtf8(codePage_, partner).empty() &&
            core::FromUtf8(codePage_, partner).find(core::kUnmappableByte) == std::string::npos;
        mapped += fits ? partner : original;
        pos += used;
    }
    if (old != nullptr) uselocale(old);
    out.SetText(core::FromUtf8(codePage_, mapped));
}

// Only the space character counts as a blank, not tabs. The result is a view into the caller's
// text and must not outlive it; a text of blanks gives an empty view.
std::string_view TrimmedBlanks(std::string_view text)
{
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

std::string AnsiUpperTrimmed(std::string_view text)
{
    const TTextCase& textCase = TTextCase::ForCodePage(kProgramCodePage);
    std::string result(TrimmedBlanks(text));
    for (char& c : result) c = static_cast<char>(textCase.Upper(static_cast<std::uint8_t>(c)));
    return result;
}

std::string UpperOutsideQuotes(std::string_view expression)
{
    const TTextCase& textCase = TTextCase::ForCodePage(kProgramCodePage);
    std::string result(TrimmedBlanks(expression));
    // Holds the quote character that opened the current constant, or 0 outside one. In
    // name="O'Neil" the single quote does not end the constant, since only a double quote matches,
    // and the result is NAME="O'Neil". After an unclosed quote the rest stays as written.
    char quote = 0;
    for (char& c : result) {
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else {
            c = static_cast<char>(textCase.Upper(static_cast<std::uint8_t>(c)));
        }
    }
    return result;
}

}  // namespace tessomar::dbf
