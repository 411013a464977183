/*
 * Checks the conversion between the bytes of a code page and UTF-8 in both directions. One test
 * looks at the list of supported pages, another sends the 256 byte values through each single-byte
 * page and back, and two tables of cases pin down particular characters, malformed input and the
 * encoder's limit. The tables go through the one-shot functions, while the round trip uses a
 * converter object that appends to strings the caller owns.
 */
#include "core/code_page.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tessomar::core {
namespace {

TEST(CodePageTest, SupportsTheLanguageDriverCodePages)
{
    for (TCodePage codePage :
         {437u,  620u,  737u,  850u,  852u,  857u,  860u,   861u,   862u,   863u,   865u,
          866u,  867u,  874u,  895u,  932u,  936u,  949u,   950u,   1250u,  1251u,  1252u,
          1253u, 1254u, 1255u, 1256u, 1257u, 1258u, 10000u, 10006u, 10007u, 10029u, 65001u}) {
        EXPECT_TRUE(IsCodePageSupported(codePage)) << codePage;
    }
    EXPECT_FALSE(IsCodePageSupported(0));
    EXPECT_FALSE(IsCodePageSupported(868));
    EXPECT_THROW(TCodePageConverter(868), std::invalid_argument);

    // Strictly rising numbers also rule out a page listed twice. The loop starts at 1 to have a
    // predecessor, so it does not look at the name of the first entry.
    const auto list = SupportedCodePages();
    for (std::size_t i = 1; i < list.size(); ++i) {
        EXPECT_LT(list[i - 1].Number, list[i].Number);
        EXPECT_FALSE(list[i].Name.empty());
    }
}

// Every byte of a single-byte code page, undefined ones included, survives a round trip.
TEST(CodePageTest, EverySingleByteRoundTrips)
{
    // The string gets its full length at once, so the zero byte at index 0 is data like the others
    // and ends nothing.
    std::string all(256, '\0');
    for (int b = 0; b < 256; ++b) all[b] = static_cast<char>(b);
    for (const TCodePageInfo& info : SupportedCodePages()) {
        TCodePageConverter converter(info.Number);
        // Where characters may take several bytes, the 256 values in a row are no valid text, so
        // they could not come back unchanged.
        if (!converter.IsSingleByte()) continue;
        std::string utf8;
        converter.AppendUtf8(all, utf8);
        std::string back;
        converter.AppendEncoded(utf8, back);
        // The size is asserted before the loop because the loop reads back[255].
        ASSERT_EQ(back.size(), 256u) << info.Number;
        for (int b = 0; b < 256; ++b) {
            EXPECT_EQ(static_cast<unsigned char>(back[b]), b)
                << "code page " << info.Number << " byte " << b;
        }
    }
}

struct Decoding {
    TCodePage CodePage;
    std::string Bytes;
    std::string Utf8;
};

TEST(CodePageTest, DecodesKnownCharacters)
{
    // The literal "a\xFF" stands apart from "b" because a hex escape takes in the hex digits after
    // it: "\xFFb" would be one escape.
    const Decoding cases[] = {
        {437, "\x82\x9A\xE1", "éÜß"},
        {850, "\x90\xB5", "ÉÁ"},
        {852, "\xA5\x9F", "ąč"},
        {866, "\x80\xAF\xE0", "Апр"},
        {1250, "\x9A\xB9", "šą"},
        {1251, "\xC0\xFF", "Ая"},
        {1252, "\x80\xE8", "€è"},
        {1252, "\x81\x8D", "\xC2\x81\xC2\x8D"},  // undefined bytes keep their value
        {857, "\xD5\xE5", "\uF7D5Õ"},            // undefined, but Õ belongs to 0xE5
        {620, "\x86\x92\x9C\xA7", "ąłŁż"},
        {620, "\x82", "é"},  // the DOS US letters that Mazovia keeps
        {895, "\x80\x87\xA8\xA9", "Ččšř"},
        {867, "\x9B\x92", "ŠŽ"},
        {895, "\xB0", "░"},
        {10006, "\xE1\xE2\x9C\xF6", "αβ€ω"},
        {10000, "\x8E\xA5", "é•"},
        {10007, "\x80\xDF", "Ая"},
        {932, "\x82\xA0\x93\xFA", "あ日"},
        {936, "\xC4\xE3\xBA\xC3", "你好"},
        {949, "\xC7\xD1", "한"},
        {950, "\xA4\xA4", "中"},
        {65001, "h\xC3\xA9", "hé"},
        {932,
         "a\xFF"
         "b",
         "a\uFFFDb"},               // a byte that starts no character
        {932, "a\x82", "a\uFFFD"},  // a character cut by the end
        {65001, "a\xC3", "a\uFFFD"},
    };
    for (const Decoding& c : cases) {
        EXPECT_EQ(ToUtf8(c.CodePage, c.Bytes), c.Utf8) << c.CodePage << " " << c.Utf8;
    }
}

struct Encoding {
    TCodePage CodePage;
    std::string Utf8;
    std::size_t Limit;
    std::string Bytes;
};

TEST(CodePageTest, EncodesWithReplacementAndLimit)
{
    constexpr std::size_t all = std::string::npos;
    // The limit counts bytes of the result. In page 932 "あい" takes four bytes, so a limit of 3
    // keeps the first two. A character the page lacks costs one question mark however long it is
    // in UTF-8, and the stray bytes FF and C3 cost one each.
    const Encoding cases[] = {
        {1252, "€è", all, "\x80\xE8"},
        {1252, "Ωa", all, "?a"},          // not in the code page
        {1252, "a\xFF\xC3", all, "a??"},  // not UTF-8
        {866, "Привет", all, "\x8F\xE0\xA8\xA2\xA5\xE2"},
        {620, "Łódź", all, "\x9C\xA2\x64\xA6"},
        {932, "あ日", all, "\x82\xA0\x93\xFA"},
        {932, "ąx", all, "?x"},
        {932,
         "a\xFF"
         "b",
         all, "a?b"},
        {1252, "abc", 2, "ab"},
        {932, "あい", 3, "\x82\xA0"},  // never half a character
        {65001, "hé", 2, "h"},
        {936, "", all, ""},
    };
    for (const Encoding& c : cases) {
        EXPECT_EQ(FromUtf8(c.CodePage, c.Utf8, c.Limit), c.Bytes) << c.CodePage << " " << c.Utf8;
    }
}

}  // namespace
}  // namespace tessomar::core
