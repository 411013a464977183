/*
 * Maps a table's language byte or driver name to a code page, builds ids and names for new tables,
 * and converts text between code pages. GetCodePage gives the code page to use,
 * DetermineTranslationMode turns that into a mode, and TranslateString does the conversion.
 * Searches go through kFoxProIds, keyed by code page alone, or through the LangDriver entries,
 * matched by code page together with locale or region. The settings behind DbfGlobals() are shared
 * state, so changing the default open code page affects later calls.
 */
#include "dbf/lang_driver.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "core/text.h"

namespace tessomar::dbf {

namespace {

constexpr TCodePage kWinCodePage = 1252;
constexpr TCodePage kHebrewCodePage = 1255;
constexpr std::uint8_t kFoxProFallbackId = 0x03;

struct FoxProId {
    TCodePage CodePage;
    std::uint8_t Id;
};

// Visual FoxPro picks an id by code page alone.
constexpr FoxProId kFoxProIds[] = {
    {437, 0x01},   {620, 0x69},   {737, 0x6A},  {850, 0x02},  {852, 0x64},   {857, 0x6B},
    {861, 0x67},   {865, 0x66},   {866, 0x65},  {874, 0x7C},  {895, 0x68},   {932, 0x7B},
    {936, 0x7A},   {949, 0x79},   {950, 0x78},  {1250, 0xC8}, {1251, 0xC9},  {1252, 0x03},
    {1253, 0xCB},  {1254, 0xCA},  {1255, 0x7D}, {1256, 0x7E}, {10000, 0x04}, {10006, 0x98},
    {10007, 0x96}, {10029, 0x97},
};

// A code page that is not listed, 0 included, gets 0x03, the id of 1252, so the result is never 0.
// ConstructLangId relies on this when it passes 0 as its last resort.
std::uint8_t FoxProSearch(TCodePage codePage)
{
    for (const FoxProId& entry : kFoxProIds) {
        if (entry.CodePage == codePage) return entry.Id;
    }
    return kFoxProFallbackId;
}

// The highest dBase id whose code page matches (any, for 0) and whose key matches; 0 when
// none does. Ids nobody assigned have no code page and never match.
template <typename KeyMatches>
std::uint8_t DbaseSearch(TCodePage codePage, KeyMatches keyMatches)
{
    for (int id = kLastDbaseLangId; id >= kFirstDbaseLangId; --id) {
        const TLangDriver& driver = LangDriver(static_cast<std::uint8_t>(id));
        if (driver.CodePage == 0) continue;
        if ((codePage == 0 || driver.CodePage == codePage) && keyMatches(driver)) {
            return static_cast<std::uint8_t>(id);
        }
    }
    return 0;
}

// Names are compared without regard to case (a common Windows database engine writes them
// in lower case), up to their first NUL byte.
std::string UpperCase(std::string_view text)
{
    return core::AsciiUpperCase(text.substr(0, text.find('\0')));
}

// Characters `first` to `last` (counted from 1) of a name, as far as it has them.
std::string_view Chars(std::string_view name, std::size_t first, std::size_t last)
{
    // substr throws when its start lies past the end, so short names are caught here.
    // Chars("DB437", 6, 8) is empty, while Chars("DB437US", 6, 8) is clipped to "US".
    if (name.size() < first) return {};
    return name.substr(first - 1, last - first + 1);
}

// A decimal number made of digits only; 0 for anything else.
TCodePage NumberOrZero(std::string_view text)
{
    TCodePage value = 0;
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return 0;
    }
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Reads the code page by position: after DB from the third character on, after FOX from the sixth,
// behind two region characters. "DB437US0" gives 437 and "FOXDE850" gives 850; other prefixes give
// 0.
TCodePage CodePageOfName(std::string_view name)
{
    if (Chars(name, 1, 2) == "DB") {
        if (Chars(name, 3, 5) == "WIN") return kWinCodePage;
        if (Chars(name, 3, 8) == "HEBREW") return kHebrewCodePage;
        TCodePage codePage = NumberOrZero(Chars(name, 3, 5));
        const std::string_view sixth = Chars(name, 6, 6);
        // Four-digit code pages reach into the sixth place: "DB1251RU" gives 125 first, then 125 *
        // 10 + 1 = 1251.
        if (!sixth.empty() && sixth[0] >= '0' && sixth[0] <= '9') {
            codePage = codePage * 10 + static_cast<TCodePage>(sixth[0] - '0');
        }
        return codePage;
    }
    if (Chars(name, 1, 3) == "FOX") {
        const std::string_view part = Chars(name, 6, 8);
        return part == "WIN" ? kWinCodePage : NumberOrZero(part);
    }
    return 0;
}

std::string CodePageText(TCodePage codePage)
{
    return codePage == kWinCodePage ? "WIN" : std::to_string(codePage);
}

}  // namespace

// For dBase 7 the language byte is ignored and the name is parsed twice, once for each fact.
// FileCodePage stays 0 when nothing was recognised, so callers can tell a declared code page from
// the default.
TTableCodePage GetCodePage(core::TXBaseVersion version, std::uint8_t languageByte,
                           std::string_view languageName)
{
    TTableCodePage result;
    if (version == core::xBaseVII) {
        result.FileCodePage = CodePageOfName(UpperCase(languageName));
        result.LanguageId = GetLangId_From_LangName(languageName);
    } else {
        result.LanguageId = languageByte;
        result.FileCodePage = LangDriver(languageByte).CodePage;
    }
    result.UseCodePage =
        result.FileCodePage != 0 ? result.FileCodePage : DbfGlobals().DefaultOpenCodePage();
    return result;
}

// For dBase the locale outweighs the code page: if no driver has both, one with the same locale
// and another code page is taken, and 0x03 if the locale matches nothing. For FoxPro the locale
// plays no part.
std::uint8_t ConstructLangId(TCodePage codePage, std::uint32_t locale, bool foxPro)
{
    if (foxPro) return FoxProSearch(codePage);
    const auto sameLocale = [locale](const TLangDriver& driver) { return driver.Locale == locale; };
    std::uint8_t id = DbaseSearch(codePage, sameLocale);
    if (id == 0) id = DbaseSearch(0, sameLocale);
    return id != 0 ? id : FoxProSearch(0);
}

// The name states the code page asked for, while the driver found contributes its region. The two
// swap places between the DB and FOX forms.
std::string ConstructLangName(TCodePage codePage, std::uint32_t locale, bool foxPro)
{
    const TLangDriver& driver = LangDriver(ConstructLangId(codePage, locale, foxPro));
    if (driver.Marker == lrNoLanguage) return {};
    if (foxPro) return "FOX" + std::string(driver.Region) + CodePageText(codePage);
    if (driver.Marker == lrBulgarian) return "BGDB868";
    return "DB" + CodePageText(codePage) + std::string(driver.Region);
}

std::uint8_t GetLangId_From_LangName(std::string_view name)
{
    // The views taken below point into this string, so it has to outlive the search.
    const std::string upper = UpperCase(name);
    const bool foxPro = Chars(upper, 1, 3) == "FOX";
    const std::string_view codePagePart = foxPro ? Chars(upper, 6, 8) : Chars(upper, 3, 5);
    const TCodePage codePage = codePagePart == "WIN"   ? kWinCodePage
                               : codePagePart == "REW" ? kHebrewCodePage
                                                       : NumberOrZero(codePagePart);
    if (foxPro) return FoxProSearch(codePage);
    const std::string_view region = Chars(upper, 6, 8);
    // A code page part that is neither a known word nor a number gives 0, and then the region
    // alone decides.
    return DbaseSearch(codePage,
                       [region](const TLangDriver& driver) { return driver.Region == region; });
}

bool TranslatesUnchanged(TCodePage fromCodePage, TCodePage toCodePage)
{
    return fromCodePage == toCodePage ||
           (fromCodePage == kOemCodePage && toCodePage == kProgramCodePage) ||
           (fromCodePage == kProgramCodePage && toCodePage == kOemCodePage);
}

std::size_t TranslateString(TCodePage fromCodePage, TCodePage toCodePage, std::string_view source,
                            std::span<char> dest)
{
    const std::size_t limit = std::min(source.size(), dest.size());
    // Decided before the converters are called, so kOemCodePage paired with the program's code
    // page works although it names no real code page.
    if (TranslatesUnchanged(fromCodePage, toCodePage)) {
        if (source.data() != dest.data()) std::memmove(dest.data(), source.data(), limit);
        return limit;
    }
    // Through UTF-8 into a string of its own, so the destination may overlap the source.
    const std::string text = core::FromUtf8(toCodePage, core::ToUtf8(fromCodePage, source), limit);
    std::memcpy(dest.data(), text.data(), text.size());
    return text.size();
}

// Must not reach DbfGlobals(), directly or through ConstructLangId: its static object may still be
// under construction here, and entering that initialisation again is undefined behaviour.
TDbfGlobals::TDbfGlobals()
    : defaultOpenCodePage_(kProgramCodePage),
      defaultCreateLangId_(ConstructLangId(kProgramCodePage, kUserDefaultLocale, false))
{
    // Tables in these code pages are written in them as they are read: text values are the
    // stored bytes, so nothing stands in the way of changing them.
    for (const core::TCodePageInfo& info : core::SupportedCodePages()) {
        if (info.Number != kProgramCodePage) installedCodePages_.push_back(info.Number);
    }
}

// Derived from the stored id, so it can differ from the code page given to
// SetDefaultCreateCodePage when no driver pairs that one with the user's locale.
TCodePage TDbfGlobals::DefaultCreateCodePage() const
{
    return LangDriver(defaultCreateLangId_).CodePage;
}

void TDbfGlobals::SetDefaultCreateCodePage(TCodePage codePage)
{
    defaultCreateLangId_ = ConstructLangId(codePage, kUserDefaultLocale, false);
}

bool TDbfGlobals::CodePageInstalled(TCodePage codePage) const
{
    return std::find(installedCodePages_.begin(), installedCodePages_.end(), codePage) !=
           installedCodePages_.end();
}

TDbfGlobals& DbfGlobals()
{
    static TDbfGlobals globals;
    return globals;
}

namespace {

// The program's code page has to be tested first: the constructor leaves it out of the installed
// list, so the last test would report it as tmNoneAvailable.
TDbfTranslationMode ModeFor(TCodePage codePage)
{
    if (codePage == kProgramCodePage) return tmNoneNeeded;
    if (codePage == kOemCodePage) return tmSimple;
    if (DbfGlobals().CodePageInstalled(codePage)) return tmAdvanced;
    return tmNoneAvailable;
}

}  // namespace

TTranslation DetermineTranslationMode(TCodePage useCodePage,
                                      const TLanguageWarningHandler& onLanguageWarning)
{
    TTranslation result{ModeFor(useCodePage), useCodePage};
    if (result.Mode != tmNoneAvailable) return result;
    // Set before the handler runs, so that no handler, or one that leaves it alone, means
    // read-only.
    TDbfLanguageAction action = laReadOnly;
    if (onLanguageWarning) onLanguageWarning(action);
    switch (action) {
        case laReadOnly:
            break;
        case laForceOEM:
            result = {tmSimple, kOemCodePage};
            break;
        case laForceANSI:
            result = {tmNoneNeeded, kProgramCodePage};
            break;
        case laDefault:
            // Asked once: if the default does not fit either, the table stays read-only.
            result.CodePage = DbfGlobals().DefaultOpenCodePage();
            result.Mode = ModeFor(result.CodePage);
            break;
    }
    return result;
}

}  // namespace tessomar::dbf
