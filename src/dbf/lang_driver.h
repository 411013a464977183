#pragma once

// Language drivers: the byte (or, in dBase 7, the name) that records a table's character set,
// the code page it stands for, building an id and a name for a new table, the engine-wide
// code-page settings, and the translation of text between code pages.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/code_page.h"
#include "core/xbase_version.h"

namespace tessomar::dbf {

using core::TCodePage;

// How the platform's text services behave here: the program works in 1252, there is no OEM
// code page (no table code page equals this value), and the user's locale is British English.
inline constexpr TCodePage kProgramCodePage = 1252;
inline constexpr TCodePage kOemCodePage = 0xFFFFFFFF;
inline constexpr std::uint32_t kUserDefaultLocale = 0x809;

// Only ids 0 and these count as dBase ids when searching by code page and locale.
inline constexpr int kFirstDbaseLangId = 0x05;
inline constexpr int kLastDbaseLangId = 0x5D;

// What a language driver name is made of besides its region text.
enum TLangRegionMarker {
    lrText,        // the region text alone
    lrNoLanguage,  // id 0: tables that name no language get an empty name
    lrBulgarian,   // id 0x8E: the special dBase name "BGDB868"
};

struct TLangDriver {
    TCodePage CodePage = 0;  // 0: none
    std::uint32_t Locale = 0;
    std::string_view Region;  // at most three characters
    TLangRegionMarker Marker = lrText;
};

// The language driver table entry of an id; ids nobody assigned have code page 0.
const TLangDriver& LangDriver(std::uint8_t id);

// The code page facts of one table.
struct TTableCodePage {
    TCodePage FileCodePage = 0;  // what the file declares; 0 = unknown
    TCodePage UseCodePage = 0;   // the file's, or the default open code page
    std::uint8_t LanguageId = 0;
};

// From the header's language byte (offset 29) or, for dBase 7, its language driver name
// (offset 32, read up to its first NUL). Unknown bytes and names never fail: they give file
// code page 0.
TTableCodePage GetCodePage(core::TXBaseVersion version, std::uint8_t languageByte,
                           std::string_view languageName);

std::uint8_t ConstructLangId(TCodePage codePage, std::uint32_t locale, bool foxPro);
std::string ConstructLangName(TCodePage codePage, std::uint32_t locale, bool foxPro);
std::uint8_t GetLangId_From_LangName(std::string_view name);

// Whether text of one code page reads the same, byte for byte, in the other: equal code
// pages, and the OEM code page with the program's.
bool TranslatesUnchanged(TCodePage fromCodePage, TCodePage toCodePage);

// Converts `source` from one code page to another into `dest`, writing at most
// min(source.size(), dest.size()) bytes and never half a character; returns the bytes
// written. `dest` may be the very buffer of `source`. Between the OEM and the program's code
// page, and between equal code pages, the bytes are copied unchanged. Throws
// std::invalid_argument for a code page the converters do not know.
std::size_t TranslateString(TCodePage fromCodePage, TCodePage toCodePage, std::string_view source,
                            std::span<char> dest);

// Engine-wide code-page settings, created on first use and shared by every table.
class TDbfGlobals {
public:
    TDbfGlobals();

    TCodePage DefaultOpenCodePage() const { return defaultOpenCodePage_; }
    void SetDefaultOpenCodePage(TCodePage codePage) { defaultOpenCodePage_ = codePage; }

    // The language id of new dBase tables, and the code page it stands for.
    std::uint8_t DefaultCreateLangId() const { return defaultCreateLangId_; }
    TCodePage DefaultCreateCodePage() const;
    void SetDefaultCreateCodePage(TCodePage codePage);

    // Code pages the platform offers for translation beyond the program's and the OEM one:
    // every code page the converters know.
    const std::vector<TCodePage>& InstalledCodePages() const { return installedCodePages_; }
    bool CodePageInstalled(TCodePage codePage) const;

private:
    TCodePage defaultOpenCodePage_;
    std::uint8_t defaultCreateLangId_;
    std::vector<TCodePage> installedCodePages_;
};

TDbfGlobals& DbfGlobals();

enum TDbfTranslationMode { tmNoneAvailable, tmNoneNeeded, tmSimple, tmAdvanced };
enum TDbfLanguageAction { laReadOnly, laForceOEM, laForceANSI, laDefault };

using TLanguageWarningHandler = std::function<void(TDbfLanguageAction& action)>;

struct TTranslation {
    TDbfTranslationMode Mode;
    TCodePage CodePage;  // the code page the table is then taken to be in
};

// Whether and how a table's text is translated to the program's code page. When none fits,
// the handler (if any) picks an action, starting from laReadOnly; tmNoneAvailable leaves the
// table read-only.
TTranslation DetermineTranslationMode(TCodePage useCodePage,
                                      const TLanguageWarningHandler& onLanguageWarning = {});

}  // namespace tessomar::dbf
