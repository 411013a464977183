/*
 * Checks the functions beneath the datasets, with no files involved. SplitLines cuts the data into
 * lines, FieldsFromSchema or NamesFromHeader supplies the fields, LineToRecord places a line's
 * values in a TRecordImage, and RecordToLine turns the image back into text. An image is one run
 * of characters divided by the widths of its TImageLayout. A field that starts beyond the end of
 * that run has no value, which differs from an empty value.
 */
#include "sdf/delimited_format.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "sdf/sdf_format.h"

namespace tessomar::sdf {
namespace {

std::shared_ptr<const TImageLayout> Layout(std::vector<int> widths)
{
    return std::make_shared<const TImageLayout>(std::move(widths));
}

// The values of a parsed line as the dataset reads them (trailing spaces trimmed).
std::vector<std::optional<std::string>> Values(const TRecordImage& image)
{
    std::vector<std::optional<std::string>> values;
    for (int i = 0; i < image.Layout().FieldCount(); ++i) {
        auto text = image.FieldText(i);
        // For a text of blanks alone the search gives npos, and npos + 1 is 0, so the whole text
        // is erased.
        if (text) text->erase(text->find_last_not_of(' ') + 1);
        values.push_back(text);
    }
    return values;
}

using Opt = std::optional<std::string>;

// WrittenBack is kept apart from Line because writing normalises: needless quotes, outer blanks
// and surplus values disappear.
struct LineCase {
    const char* Name;
    std::string Line;
    int Fields;
    std::vector<Opt> Values;
    std::string WrittenBack;
};

// Failure messages then show the case name and not the raw bytes of the struct.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.Name; }

class LineToRecordTest : public testing::TestWithParam<LineCase> {};

TEST_P(LineToRecordTest, ReadsValuesAndWritesTheLineBack)
{
    const LineCase& c = GetParam();
    // The parentheses matter: they give c.Fields widths of 20, where braces would give a list of
    // two widths.
    TRecordImage image(Layout(std::vector<int>(c.Fields, 20)));
    LineToRecord(c.Line, {}, image);
    EXPECT_EQ(Values(image), c.Values);
    EXPECT_EQ(RecordToLine(image, {}), c.WrittenBack);
}

// A quote closes a value when a delimiter follows it. In StrayQuoteDropped the quote before c is
// dropped and the one before the comma closes. In QuoteNotBeforeDelimiterIsNoClosingQuote none
// qualifies, so the value runs on through the comma to the end of the line.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineToRecordTest,
    testing::Values(
        LineCase{"QuotedWithDoubledQuoteAndDelimiter",
                 "x,\"O\"\"Neil, Ltd\",y",
                 3,
                 {"x", "O\"Neil, Ltd", "y"},
                 "x,\"O\"\"Neil, Ltd\",y"},
        LineCase{"LeadingBlanksSkippedTrailingKept", "  a  ,b", 2, {"a", "b"}, "a,b"},
        LineCase{"FewerValuesThanFields", "a", 3, {"a", "", ""}, "a"},
        LineCase{"ExtraValuesIgnored", "a,b,c,d", 2, {"a", "b"}, "a,b"},
        LineCase{"EmptyLineGivesEmptyFields", "", 2, {"", ""}, ""},
        LineCase{"EmptyMiddleValue", "a,,c", 3, {"a", "", "c"}, "a,,c"},
        LineCase{"UnterminatedQuoteTakesTheRest", "\"ab,cd", 2, {"ab,cd", ""}, "\"ab,cd\""},
        LineCase{"StrayQuoteDropped", "\"ab\"c\",d", 2, {"abc", "d"}, "abc,d"},
        LineCase{"QuoteNotBeforeDelimiterIsNoClosingQuote",
                 "\"ab\" junk,d",
                 2,
                 {"ab junk,d", ""},
                 "\"ab junk,d\""},
        LineCase{"QuotedBlanksKeptUntilWritten", "\" a \",b", 2, {" a", "b"}, "a,b"},
        LineCase{"TextAfterQuoteAndCarriageReturnSkipped", "\"a\"\rjunk,b", 2, {"a", "b"}, "a,b"},
        LineCase{"TrailingDelimiterMakesNoValue", "a,", 2, {"a", ""}, "a"},
        LineCase{"NulByteEndsTheImage", std::string("a\0b,c", 5), 2, {"a", std::nullopt}, "a"},
        LineCase{"QuotedValueCutToWidth",
                 "\"123456789012345678901234\"",
                 1,
                 {"12345678901234567890"},
                 "12345678901234567890"}),
    [](const testing::TestParamInfo<LineCase>& info) { return info.param.Name; });

TEST(RecordToLine, QuotesDelimiterAndQuoteAndDropsLineBreaks)
{
    TRecordImage image(Layout({20, 20, 20}));
    // NUL marks the end of the image, so after this no field has a value until one is written.
    image.Reset('\0');
    image.WriteField(0, "a\",b");
    image.WriteField(1, "x\ny");
    EXPECT_EQ(RecordToLine(image, {}), "\"a\"\",b\",xy");

    TRecordImage back(Layout({20, 20, 20}));
    LineToRecord(RecordToLine(image, {}), {}, back);
    // The third field had no value in the first image but is empty here, since reading a line
    // gives each missing value an empty text.
    EXPECT_EQ(Values(back), (std::vector<Opt>{"a\",b", "xy", ""}));
}

TEST(RecordToLine, MultiLineQuotesLineBreaksAndKeepsQuoteBeforeNewline)
{
    const TDelimitedOptions multi{',', true};
    TRecordImage image(Layout({20, 20}));
    image.Reset('\0');
    // The quote stands right before the line break, where it could be taken for a closing one.
    // Doubling it keeps the value whole on the way back.
    image.WriteField(0, "x\"\ny");
    image.WriteField(1, "z");
    const std::string line = RecordToLine(image, multi);
    EXPECT_EQ(line, "\"x\"\"\ny\",z");
    TRecordImage back(Layout({20, 20}));
    LineToRecord(line, multi, back);
    EXPECT_EQ(Values(back), (std::vector<Opt>{"x\"\ny", "z"}));
}

TEST(LineToRecord, MultiLineSkipsLeadingBlanksAndTerminates)
{
    TRecordImage image(Layout({10, 10}));
    LineToRecord(" \t \"a\",  b", {',', true}, image);
    EXPECT_EQ(Values(image), (std::vector<Opt>{"a", "b"}));
}

TEST(LineToRecord, BlankDelimiterStillSeparatesEmptyValues)
{
    // A tab is a blank as well as the delimiter here. If skipping leading blanks passed over it, c
    // would land in the second field.
    const TDelimitedOptions tab{'\t', false};
    TRecordImage image(Layout({10, 10, 10}));
    LineToRecord("a\t\tc", tab, image);
    EXPECT_EQ(Values(image), (std::vector<Opt>{"a", "", "c"}));
    EXPECT_EQ(RecordToLine(image, tab), "a\t\tc");
}

TEST(NamesFromHeader, ParsesNamesQuotesAndEmptyEntries)
{
    EXPECT_EQ(
        NamesFromHeader("descr,host,port,user,pass,database,dbtype", ',', true),
        (std::vector<std::string>{"descr", "host", "port", "user", "pass", "database", "dbtype"}));
    EXPECT_EQ(NamesFromHeader("a,,b", ',', true), (std::vector<std::string>{"a", "", "b"}));
    // Text between a closing quote and the delimiter is skipped, and a delimiter at the end adds
    // no name.
    EXPECT_EQ(NamesFromHeader(" \"x y\" junk , z,", ',', true),
              (std::vector<std::string>{"x y", "z"}));
    // Unlike in LineToRecord, a quote that is never closed stays part of the name.
    EXPECT_EQ(NamesFromHeader("a,\"bc", ',', true), (std::vector<std::string>{"a", "\"bc"}));
    // Without a header the line only supplies the number of fields.
    EXPECT_EQ(NamesFromHeader("1,2,3", ',', false),
              (std::vector<std::string>{"Field1", "Field2", "Field3"}));
    EXPECT_TRUE(NamesFromHeader("   ", ',', true).empty());
}

TEST(HeaderFromSchema, QuotesEntriesWithBlanksDelimitersOrQuotes)
{
    EXPECT_EQ(HeaderFromSchema({"a", "b c", "d,e", "f\"g"}, ','), "a,\"b c\",\"d,e\",\"f\"\"g\"");
}

TEST(FieldsFromSchema, WidthsNamesAndClamping)
{
    // The longest line has 10 characters, which is the width of an entry with no width or an
    // unreadable one such as x. Blank entries make no field. Numbers are held between 0 and 65535,
    // even those too large for an integer.
    const std::vector<std::string> lines{"0123456789", "abc"};
    struct Case {
        std::vector<std::string> Schema;
        std::vector<std::pair<std::string, int>> Fields;
    } cases[] = {
        {{}, {{"Line", 10}}},
        {{"code=5", "name=x", " other "}, {{"code", 5}, {"name", 10}, {"other", 10}}},
        {{"a", "  ", "", "b"}, {{"a", 10}, {"b", 10}}},
        {{"big=70000", "huge=99999999999999999999999", "neg=-3"},
         {{"big", 65535}, {"huge", 65535}, {"neg", 0}}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, int>> got;
        for (const TSchemaField& field : FieldsFromSchema(c.Schema, lines))
            got.emplace_back(field.Name, field.Width);
        EXPECT_EQ(got, c.Fields);
    }
    EXPECT_EQ(FieldsFromSchema({}, {}).front().Width, kDefaultFieldWidth);
    EXPECT_EQ(FieldsFromSchema({}, {std::string(100000, 'x')}).front().Width, kMaxFieldWidth);
}

TEST(SplitLines, LineEnds)
{
    // A carriage return followed by a newline is one line end. In the last case the first return
    // ends a, and the pair after it ends an empty line.
    struct Case {
        std::string Data;
        std::vector<std::string> Lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"a\n\nb\n", {"a", "", "b"}},
        {"\n", {""}},
        {"a\r\r\n", {"a", ""}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitLines(c.Data), c.Lines) << c.Data;
}

TEST(RecordImage, WriteFieldFillsGapWithSpacesAndLeavesLaterFieldsWithoutValue)
{
    TRecordImage image(Layout({3, 3, 3}));
    image.Reset('\0');
    // The image has room for 9 characters. Writing the second field fills 0 to 2 with blanks and
    // pads ab to 5; the image ends there, so the raw line has 6.
    image.WriteField(1, "ab");
    EXPECT_EQ(image.FieldText(0), "   ");
    EXPECT_EQ(image.FieldText(1), "ab ");
    EXPECT_EQ(image.FieldText(2), std::nullopt);
    image.WriteField(0, "toolong");
    EXPECT_EQ(image.FieldText(0), "too");
    EXPECT_EQ(image.ToRawLine(), "tooab ");
}

TEST(RecordImage, ZeroWidthFieldAtTheEndHasAValueWhenNothingEndsTheImage)
{
    // The second field starts at 3, just where abc ends. It takes the value d cut to no characters
    // and so is empty, not null.
    TRecordImage image(Layout({3, 0}));
    LineToRecord("abc,d", {}, image);
    EXPECT_EQ(image.FieldText(1), "");
    EXPECT_EQ(RecordToLine(image, {}), "abc");
}

TEST(RecordImage, FixedWidthLineRoundTripsAndShortLineLeavesFieldsEmpty)
{
    TRecordImage image(Layout({2, 4}));
    // The widths add up to 6, so g and h are lost and do not come back in the raw line.
    image.FromRawLine("abcdefgh");
    EXPECT_EQ(image.FieldText(0), "ab");
    EXPECT_EQ(image.FieldText(1), "cdef");
    EXPECT_EQ(image.ToRawLine(), "abcdef");
    image.FromRawLine("a");
    EXPECT_EQ(image.FieldText(0), "a");
    EXPECT_EQ(image.FieldText(1), std::nullopt);
    EXPECT_EQ(image.ToRawLine(), "a");
}

}  // namespace
}  // namespace tessomar::sdf
