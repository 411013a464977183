/*
 * Checks how a table's language byte or language name becomes a code page, how an id and a name
 * are made for a new table, and how text is carried from one code page to another. The first two
 * tests run lists of literal cases, and a third walks all 256 ids to tie LangDriver and
 * ConstructLangId together in both directions. The translation mode test hands in a callback that
 * counts its calls, so it also shows when no question may be asked.
 */
#include "dbf/lang_driver.h"

#include <gtest/gtest.h>

#include <string>

namespace tessomar::dbf {
namespace {

using core::TXBaseVersion;

// FileCodePage is 0 when neither the byte nor the name leads to a code page, and UseCodePage is
// then 1252. For xBaseVII the name decides: byte 0x01 with "DBWINUS0" gives id 0x57, while the
// same byte in a dBase III table gives id 0x01 and page 437.
struct Opened {
    TXBaseVersion Version;
    std::uint8_t Byte;
    std::string Name;
    TCodePage FileCodePage;
    TCodePage UseCodePage;
    std::uint8_t Id;
};

TEST(LangDriverTest, CodePageOfAnOpenedTable)
{
    // A name may give a page without an id, as "DB1252" does. The last name is built with an
    // explicit length of 16 to keep the NUL and what follows it; the result must equal that of
    // plain "DB437US0", so a name ends at its first NUL.
    const Opened cases[] = {
        {core::xBaseIV, 0x57, "", 1252, 1252, 0x57},
        {core::xBaseIII, 0x01, "", 437, 437, 0x01},
        {core::xBaseIII, 0x00, "", 0, 1252, 0x00},
        {core::xBaseIII, 0xF0, "", 0, 1252, 0xF0},  // in no table: the default is used
        {core::xVisualFoxPro, 0xC8, "", 1250, 1250, 0xC8},
        {core::xBaseVII, 0x01, "DBWINUS0", 1252, 1252, 0x57},  // the byte does not count
        {core::xBaseVII, 0, "DB437DE0", 437, 437, 0x0F},
        {core::xBaseVII, 0, "DB437US0", 437, 437, 0x1B},
        {core::xBaseVII, 0, "DB866RU0", 866, 866, 0x26},
        {core::xBaseVII, 0, "DB852HDC", 852, 852, 0x22},
        {core::xBaseVII, 0, "db852hdc", 852, 852,
         0x22},  // as a common Windows database engine writes it
        {core::xBaseVII, 0, "DBWINWE0", 1252, 1252, 0x58},
        {core::xBaseVII, 0, "FOXDE437", 437, 437, 0x01},
        {core::xBaseVII, 0, "DBHEBREW", 1255, 1255, 0x00},
        {core::xBaseVII, 0, "DB1252", 1252, 1252, 0x00},
        {core::xBaseVII, 0, "DB0", 0, 1252, 0x00},
        {core::xBaseVII, 0, "", 0, 1252, 0x00},
        {core::xBaseVII, 0, "XYZ", 0, 1252, 0x00},
        {core::xBaseVII, 0, std::string("DB437US0\0garbage", 16), 437, 437, 0x1B},
    };
    for (const Opened& c : cases) {
        const TTableCodePage result = GetCodePage(c.Version, c.Byte, c.Name);
        // The braces turn the byte into an int, since a uint8_t would be printed as a character.
        EXPECT_EQ(result.FileCodePage, c.FileCodePage) << c.Name << " " << int{c.Byte};
        EXPECT_EQ(result.UseCodePage, c.UseCodePage) << c.Name << " " << int{c.Byte};
        EXPECT_EQ(result.LanguageId, c.Id) << c.Name << " " << int{c.Byte};
    }
}

// The name carries the requested code page even where the id belongs to another one. Page 1251
// with locale 0x419 gives id 0x26, which stands for 866 in the test above, yet the name is
// "DB1251RU0".
struct Constructed {
    TCodePage CodePage;
    std::uint32_t Locale;
    bool FoxPro;
    std::uint8_t Id;
    std::string Name;
};

TEST(LangDriverTest, ConstructsIdsAndNamesForNewTables)
{
    const Constructed cases[] = {
        {1252, 0x809, false, 0x58, "DBWINWE0"},  {1252, 0x000, false, 0x57, "DBWINUS0"},
        {437, 0x409, false, 0x1B, "DB437US0"},    // the highest of 01 and 1B
        {1251, 0x419, false, 0x26, "DB1251RU0"},  // by locale alone
        {850, 0x999, false, 0x03, "DB850UK0"},    // nothing fits: the FoxPro fallback
        {437, 0x407, true, 0x01, "FOXUS0437"},    // FoxPro goes by code page alone
        {866, 0x409, true, 0x65, "FOXRU0866"},   {1252, 0x407, true, 0x03, "FOXUK0WIN"},
        {1257, 0x409, true, 0x03, "FOXUK01257"},
    };
    for (const Constructed& c : cases) {
        EXPECT_EQ(ConstructLangId(c.CodePage, c.Locale, c.FoxPro), c.Id) << c.Name;
        EXPECT_EQ(ConstructLangName(c.CodePage, c.Locale, c.FoxPro), c.Name);
    }
    EXPECT_EQ(LangDriver(0x65).CodePage, 866u);
}

// Every code page a language driver names can be converted, and every FoxPro id gives its
// code page back.
TEST(LangDriverTest, TableAgreesWithConvertersAndFoxProIds)
{
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int id = 0; id < 256; ++id) {
        const TCodePage codePage = LangDriver(static_cast<std::uint8_t>(id)).CodePage;
        if (codePage == 0) continue;
        // 868 is a Bulgarian page of a common Windows database engine, which no converter here
        // knows.
        if (codePage != 868) {
            EXPECT_TRUE(core::IsCodePageSupported(codePage)) << id;
        }
        const std::uint8_t foxId = ConstructLangId(codePage, 0, true);
        // 0x03 is the answer for 1252 but also the fallback for pages without a FoxPro id, such as
        // 1257 above, so it can't be expected to lead back to the same page.
        if (foxId != 0x03) {
            EXPECT_EQ(LangDriver(foxId).CodePage, codePage) << id;
        }
    }
    EXPECT_EQ(LangDriver(0x00).Marker, lrNoLanguage);
    EXPECT_EQ(LangDriver(0x8E).Marker, lrBulgarian);
    EXPECT_EQ(LangDriver(0x05).CodePage, 0u);
}

TEST(LangDriverTest, TranslatesBetweenCodePages)
{
    std::string text = "caf\x82";
    EXPECT_EQ(TranslateString(437, 437, text, text), 4u);  // same buffer, same page
    EXPECT_EQ(text, "caf\x82");

    EXPECT_EQ(TranslateString(437, 1252, text, text), 4u);  // in place
    EXPECT_EQ(text, "caf\xE9");

    // The return value counts bytes written, not bytes needed. The Latin letters have no place in
    // page 866 and become question marks.
    char small[2];
    EXPECT_EQ(TranslateString(1252, 866, "\xC0\xC1\xC2", small), 2u);  // room for two
    EXPECT_EQ(std::string(small, 2), "??");

    std::string wide(3, ' ');
    EXPECT_EQ(TranslateString(1252, 65001, "ab\xE9", wide), 2u);  // é would not fit
    EXPECT_EQ(wide.substr(0, 2), "ab");

    std::string dos(4, ' ');
    // The explicit length keeps the NUL inside the input, so the count of 4 shows that translation
    // goes by length and does not stop at a NUL.
    const std::string_view bytes("\x82\x81\x00x", 4);
    EXPECT_EQ(TranslateString(kOemCodePage, kProgramCodePage, bytes, dos), 4u);
    EXPECT_EQ(dos, bytes);  // no OEM page here: a plain copy
}

TEST(LangDriverTest, TranslationModeFollowsTheCodePageInUse)
{
    int asked = 0;
    // Builds a callback that expects to be offered laReadOnly and replaces it with the given
    // choice. The choice is captured by value because the parameter is gone once the callback is
    // returned; the counter is shared by reference.
    const auto answer = [&asked](TDbfLanguageAction choice) {
        return [&asked, choice](TDbfLanguageAction& action) {
            ++asked;
            EXPECT_EQ(action, laReadOnly);
            action = choice;
        };
    };
    TTranslation t = DetermineTranslationMode(1252, answer(laForceOEM));
    EXPECT_EQ(t.Mode, tmNoneNeeded);
    EXPECT_EQ(asked, 0);

    // Every code page the converters know translates without asking.
    t = DetermineTranslationMode(437, answer(laReadOnly));
    EXPECT_EQ(t.Mode, tmAdvanced);
    EXPECT_EQ(t.CodePage, 437u);
    EXPECT_EQ(asked, 0);

    // 1361 (Johab) is not one of them.
    constexpr TCodePage kUnknown = 1361;
    // Without a callback nobody can choose, and the result is the same as for the answer
    // laReadOnly: no translation, and the unknown page is kept.
    t = DetermineTranslationMode(kUnknown);
    EXPECT_EQ(t.Mode, tmNoneAvailable);
    EXPECT_EQ(t.CodePage, kUnknown);

    t = DetermineTranslationMode(kUnknown, answer(laReadOnly));
    EXPECT_EQ(t.Mode, tmNoneAvailable);
    t = DetermineTranslationMode(kUnknown, answer(laForceOEM));
    EXPECT_EQ(t.Mode, tmSimple);
    EXPECT_EQ(t.CodePage, kOemCodePage);
    t = DetermineTranslationMode(kUnknown, answer(laForceANSI));
    EXPECT_EQ(t.Mode, tmNoneNeeded);
    EXPECT_EQ(t.CodePage, kProgramCodePage);
    t = DetermineTranslationMode(kUnknown, answer(laDefault));
    EXPECT_EQ(t.Mode, tmNoneNeeded);
    EXPECT_EQ(t.CodePage, 1252u);
    // One call for each of the four answers given for the unknown page.
    EXPECT_EQ(asked, 4);
}

TEST(LangDriverTest, EngineSettingsStartWithThisPlatformsValues)
{
    TDbfGlobals globals;
    EXPECT_EQ(globals.DefaultOpenCodePage(), 1252u);
    EXPECT_EQ(globals.DefaultCreateLangId(), 0x58);
    EXPECT_EQ(globals.DefaultCreateCodePage(), 1252u);
    EXPECT_TRUE(globals.CodePageInstalled(437));
    EXPECT_TRUE(globals.CodePageInstalled(866));
    EXPECT_FALSE(globals.CodePageInstalled(1361));

    // Setting the code page also picks a new language id. It moves from 0x58 to 0x19, not to the
    // 0x1B that page 437 gets with locale 0x409 above.
    globals.SetDefaultCreateCodePage(437);
    EXPECT_EQ(globals.DefaultCreateLangId(), 0x19);
    EXPECT_EQ(globals.DefaultCreateCodePage(), 437u);
}

}  // namespace
}  // namespace tessomar::dbf
