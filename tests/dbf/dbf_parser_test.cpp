// Expressions over the fields of a table: field variables in the three text modes, result
// types and key lengths, the binding's errors, the tag expressions of a real .mdx, and
// filters and searches on the table dataset.

#include "dbf/dbf_parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "core/errors.h"
#include "dbf/dbf_file.h"
#include "dbf/dbf_table.h"
#include "sidecar.h"
#include "table_bytes.h"

namespace tessomar::dbf {
namespace {

using namespace table_bytes;

// NAME C10, QTY N5, PRICE N8.2, BORN D8, OK L1, NOTE M10, YEAR N4, CITY C6 (last: raw
// text there ends where the record ends). Record 3 is deleted.
const std::vector<FieldSpec> kFields = {{"NAME", 'C', 10}, {"QTY", 'N', 5}, {"PRICE", 'N', 8, 2},
                                        {"BORN", 'D', 8},  {"OK", 'L', 1},  {"NOTE", 'M', 10},
                                        {"YEAR", 'N', 4},  {"CITY", 'C', 6}};
// Each string is the 52 bytes of fields without the deletion flag, which the trailing true sets
// for record 3. In that record the logical byte is '1', and the tests below expect OK to read as
// false there.
const std::vector<Row> kRows = {
    {"Anna         12   12.5019990303T          1999Roma  "},
    {"bruno        -4    0.01        F          2020Bari  "},
    {"Carla       300  100.00200001011          2001Roma  ", true},
    {"anita         7    1.0019800101T          1980Napoli"},
};

// SetUp writes a small table and opens it for every test. A parser is bound to the TDbfFile it is
// built from, so a test that calls Open again must do so before it creates its parser.
class DbfParserTest : public ::testing::Test {
protected:
    void SetUp() override { Open(0x03); }

    void Open(std::uint8_t language, const std::vector<Row>& rows = kRows)
    {
        // Assigning the new object destroys the previous one. Each call also writes under a new
        // number, so a second Open in the same test never writes over the first table.
        file_ = std::make_unique<TDbfFile>();
        const std::string path = dir_.File("t" + std::to_string(++tables_) + ".dbf");
        // The stream is a temporary, destroyed at the end of the statement, so the bytes are
        // flushed and the file is closed before file_ opens it.
        std::ofstream(path, std::ios::binary) << TableBytes(0x83, language, kFields, rows);
        std::ofstream(dir_.File("t" + std::to_string(tables_) + ".dbt"), std::ios::binary)
            << std::string(512, '\0');
        file_->SetFileName(path);
        file_->SetMode(pfReadOnly);
        file_->Open();
        // The buffer is exactly one record long. Raw text of the last field therefore ends where
        // the vector ends, which the raw comparison test depends on.
        record_.resize(static_cast<std::size_t>(file_->RecordSize()));
    }

    // Record numbers start at 1. Every call fills the same buffer, so a raw result that points
    // into it must be used before the next call.
    const std::uint8_t* Record(int recNo)
    {
        file_->ReadRecord(recNo, record_.data());
        return record_.data();
    }

    // Members are destroyed in reverse order, so file_ goes before dir_ and the table object is
    // gone while the folder's object still exists.
    testing::TTempDir dir_{"dbf_parser"};
    int tables_ = 0;
    std::unique_ptr<TDbfFile> file_;
    std::vector<std::uint8_t> record_;
};

TEST_F(DbfParserTest, FieldsReadFromEachRecord)
{
    TDbfParser parser(*file_);
    parser.ParseExpression("NAME + 'x'");
    // Without a text mode set, the field keeps its padding: the x comes after all ten characters
    // of NAME, not right after the name.
    EXPECT_EQ(parser.EvaluateRecord(Record(1)).Text(), "Anna      x");
    parser.ParseExpression("QTY > 10 .AND. OK");
    EXPECT_EQ(parser.EvaluateRecord(Record(1)).Integer, 1);
    EXPECT_EQ(parser.EvaluateRecord(Record(2)).Integer, 0);
    parser.ParseExpression("DTOS(BORN)");
    EXPECT_EQ(parser.EvaluateRecord(Record(1)).Text(), "19990303");
    // BORN is blank in record 2, and a blank date evaluates to the empty date, whose DTOS is
    // 18991230.
    EXPECT_EQ(parser.EvaluateRecord(Record(2)).Text(), "18991230");
    parser.ParseExpression("PRICE * 2");
    EXPECT_DOUBLE_EQ(parser.EvaluateRecord(Record(1)).Number, 25.0);
    parser.ParseExpression("-QTY");
    EXPECT_EQ(parser.EvaluateRecord(Record(2)).Integer, 4);
    parser.ParseExpression("YEAR + 1");
    EXPECT_EQ(parser.EvaluateRecord(Record(2)).Integer, 2021);
    parser.ParseExpression("YEAR - 1");  // a field named like a function, then a minus
    EXPECT_EQ(parser.EvaluateRecord(Record(2)).Integer, 2019);
    parser.ParseExpression("STR(QTY)");
    // STR without a width gives ten characters, right-aligned: eight blanks and then -4.
    EXPECT_EQ(parser.EvaluateRecord(Record(2)).Text(), "        -4");
    parser.ParseExpression("RECNO() * 10 + IIF(DELETED(), 1, 0)");
    // The record number is not part of the record's bytes, so the caller has to supply it. The
    // deletion state does come from the buffer, which gives 3 * 10 + 1 = 31.
    parser.SetRecNo(3);
    EXPECT_EQ(parser.EvaluateRecord(Record(3)).Integer, 31);
}

// .AND. and .OR. skip their right operand when the left one decides: a field read only in
// a skipped part is read afresh where it is next needed, never left from another record.
TEST_F(DbfParserTest, SkippedOperandsLeaveNoStaleFields)
{
    // The records are evaluated in the listed order because what one evaluation leaves behind is
    // what the next could wrongly reuse.
    struct Case {
        const char* Expression;
        std::vector<std::pair<int, std::int64_t>> RecordsAndResults;  // in this order
    };
    // In the second case record 2 reads QTY as -4 and gives 1. On record 1 the CITY test fails and
    // skips the first use of QTY, so QTY < 0 has to read 12 itself; a leftover -4 would give 1
    // instead of 0. The last two cases divide by zero on the right, so they list only records
    // whose left side decides. Record 3, with a QTY of 300, would reach the division in both.
    const Case cases[] = {
        {"CITY = 'Roma' .AND. QTY > 10", {{1, 1}, {2, 0}, {4, 0}}},
        {"(CITY = 'Bari' .AND. QTY > 100) .OR. QTY < 0", {{2, 1}, {1, 0}, {4, 0}}},
        {"QTY < 0 .OR. DTOS(BORN) >= '1999'", {{2, 1}, {1, 1}, {4, 0}}},
        {"CITY = 'Roma' .AND. QTY > 0 .AND. OK", {{1, 1}, {3, 0}, {2, 0}, {1, 1}}},
        {"OK .OR. CITY = 'Bari' .OR. YEAR = 2001", {{2, 1}, {3, 1}, {4, 1}, {1, 1}}},
        {".NOT. OK .AND. (QTY < 0 .OR. CITY = 'Roma')", {{3, 1}, {2, 1}, {1, 0}}},
        {"QTY > 100 .AND. 1 / (QTY - QTY) = 1", {{1, 0}, {2, 0}}},
        {"QTY < 100 .OR. 1 / (QTY - QTY) = 1", {{1, 1}, {4, 1}}},
    };
    // One parser serves all the cases, so compiling a new expression must also drop whatever the
    // previous one had read.
    TDbfParser parser(*file_);
    parser.SetStringFieldMode(smAnsiTrim);
    for (const Case& c : cases) {
        parser.ParseExpression(c.Expression);
        for (const auto& [recNo, expected] : c.RecordsAndResults) {
            EXPECT_EQ(parser.EvaluateRecord(Record(recNo)).Integer, expected)
                << c.Expression << " on record " << recNo;
        }
    }
}

// DTOS of a date field takes the stored digits of a valid date; digits of no date give
// the empty date's.
TEST_F(DbfParserTest, DtosOfStoredDigits)
{
    // This replaces the table from SetUp. The three dates are a day that does not exist, all
    // zeros, and a real leap day.
    Open(0x03, {{"Anna         12   12.5019990231T          1999Roma  "},
                {"Anna         12   12.5000000000T          1999Roma  "},
                {"Anna         12   12.5020240229T          1999Roma  "}});
    TDbfParser parser(*file_);
    // YEAR followed by a parenthesis is the function, although the table also has a field of that
    // name. STR with width 4 keeps the year free of leading blanks.
    parser.ParseExpression("DTOS(BORN) + '/' + STR(YEAR(BORN), 4)");
    EXPECT_EQ(parser.EvaluateRecord(Record(1)).Text(), "18991230/1899");
    EXPECT_EQ(parser.EvaluateRecord(Record(2)).Text(), "18991230/1899");
    EXPECT_EQ(parser.EvaluateRecord(Record(3)).Text(), "20240229/2024");
}

// CITY is the last field and its raw text has no terminator, so a comparison with a longer literal
// must stop after six characters. On record 4 the longer literals are then unequal to Napoli, and
// Napoli sorts before the one it begins.
TEST_F(DbfParserTest, RawTextIsComparedWithinTheField)
{
    TDbfParser parser(*file_);
    parser.ParseExpression("CITY = 'Napoli'");
    EXPECT_EQ(parser.EvaluateRecord(Record(4)).Integer, 1);
    parser.ParseExpression("CITY = 'Napoli and more'");
    EXPECT_EQ(parser.EvaluateRecord(Record(4)).Integer, 0);
    parser.ParseExpression("CITY < 'Napoli~~~~~~~~'");
    EXPECT_EQ(parser.EvaluateRecord(Record(4)).Integer, 1);
}

// The mode affects evaluation at once, but the result length is worked out when the expression is
// compiled. That is why the same parser is checked both before and after it parses NAME again.
TEST_F(DbfParserTest, TextModes)
{
    TDbfParser parser(*file_);
    parser.ParseExpression("NAME");
    EXPECT_FALSE(parser.IsExpression());
    EXPECT_EQ(std::string(parser.ExtractFromBuffer(Record(1)), 10), "Anna      ");
    // A lone field in raw mode is not copied: the result points into the caller's record, one byte
    // in, just after the deletion flag. It has no terminator, so the check above passes the length
    // 10 explicitly.
    EXPECT_EQ(parser.ExtractFromBuffer(Record(1)),
              reinterpret_cast<const char*>(record_.data()) + 1);
    parser.SetStringFieldMode(smAnsi);
    EXPECT_EQ(parser.EvaluateRecord(Record(1)).Text(), "Anna      ");
    parser.SetStringFieldMode(smAnsiTrim);
    EXPECT_EQ(parser.EvaluateRecord(Record(1)).Text(), "Anna");
    // Evaluation already trims, yet the length is still the 10 computed at the last parse. Only
    // parsing again gives -1, the value for text of varying length.
    EXPECT_EQ(parser.ResultLen(), 10);
    parser.ParseExpression("NAME");
    EXPECT_EQ(parser.ResultLen(), -1);
}

// The same expressions go through both parsers. TDbfParser reports -1 for computed text, while
// TDbfIndexParser needs a fixed key width and reports the widest result: NAME + CITY gives 10 + 6
// = 16.
TEST_F(DbfParserTest, ResultTypesAndLengths)
{
    struct Case {
        const char* Expression;
        TExpressionType Type;
        std::int32_t Length;
        std::int32_t KeyLength;
    };
    for (const Case& c : std::vector<Case>{{"NAME", etString, 10, 10},
                                           {"QTY", etInteger, 4, 4},
                                           {"PRICE", etFloat, 8, 8},
                                           {"BORN", etDateTime, 8, 8},
                                           {"OK", etBoolean, 1, 1},
                                           {"NAME + CITY", etString, -1, 16},
                                           {"UPPER(NAME)", etString, -1, 10},
                                           {"STR(QTY)", etString, -1, 10},
                                           {"DTOS(BORN)", etString, -1, 8}}) {
        TDbfParser parser(*file_);
        parser.ParseExpression(c.Expression);
        EXPECT_EQ(parser.ResultType(), c.Type) << c.Expression;
        EXPECT_EQ(parser.ResultLen(), c.Length) << c.Expression;
        TDbfIndexParser key(*file_);
        key.ParseExpression(c.Expression);
        EXPECT_EQ(key.ResultLen(), c.KeyLength) << c.Expression;
    }
}

// ExtractFromBuffer returns bytes whose layout depends on the result type: a 32-bit integer, a
// single byte for a logical, or terminated text for a computed string.
TEST_F(DbfParserTest, ResultBufferHoldsNativeValues)
{
    TDbfParser parser(*file_);
    parser.ParseExpression("QTY + 1");
    std::int32_t number = 0;
    // The result is a char pointer with no promise of alignment, so the integer is copied out
    // instead of being read through a cast. For record 2 it is -4 + 1 = -3.
    std::memcpy(&number, parser.ExtractFromBuffer(Record(2)), sizeof number);
    EXPECT_EQ(number, -3);
    parser.ParseExpression("OK");
    EXPECT_EQ(parser.ExtractFromBuffer(Record(1))[0], 1);
    parser.ParseExpression("TRIM(NAME) + '!'");
    EXPECT_STREQ(parser.ExtractFromBuffer(Record(2)), "bruno!");
}

TEST_F(DbfParserTest, BindingErrors)
{
    TDbfParser parser(*file_);
    // Only EDbfError is turned into text. A syntax error raises EParserException, which is checked
    // separately below, and success returns a word that matches none of the expected messages.
    const auto message = [&](const char* expression) {
        try {
            parser.ParseExpression(expression);
        } catch (const core::EDbfError& error) {
            return std::string(error.what());
        }
        return std::string("compiled");
    };
    EXPECT_EQ(message("FOO + 1"), "Index based on unknown field \"FOO\".");
    EXPECT_EQ(message("1 == 1"), "Index based on unknown field \"==\".");
    EXPECT_EQ(message("NOTE"), "Field \"NOTE\" is an invalid field type to base index on.");
    // DAY without parentheses is looked up as a field, and this table has none. YEAR in the same
    // position would compile, because there is a field with that name.
    EXPECT_EQ(message("DAY"), "Index based on unknown field \"DAY\".");
    EXPECT_THROW(parser.ParseExpression("NAME +"), core::EParserException);
    TDbfIndexParser key(*file_);
    try {
        // Ten times NAME and one CITY make 10 * 10 + 6 = 106 characters, over the limit of 100.
        key.ParseExpression("NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+CITY");
        FAIL();
    } catch (const core::EDbfError& error) {
        EXPECT_STREQ(error.what(),
                     "Index result for \"NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+CITY\" "
                     "too long, >100 characters (106).");
    }
    // Exactly 100 characters are still accepted. The same parser is used again, so a failed
    // compilation must not prevent the next one.
    key.ParseExpression("NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME");
    EXPECT_EQ(key.ResultLen(), 100);
}

// Lower-case letters lie in two ranges of this code page, at different distances from their
// capitals: AF becomes 8F, but E0 becomes 90. The box character C4 is no letter and must stay as
// it is, and so must the padding.
TEST_F(DbfParserTest, UpperAndLowerKeepTheTablesCodePage)
{
    // 866: "привет" and a box-drawing character.
    Open(0x26, {{"\xAF\xE0\xA8\xA2\xA5\xE2\xC4   "}});
    TDbfIndexParser key(*file_);
    key.ParseExpression("UPPER(NAME)");
    EXPECT_EQ(std::string(key.ExtractFromBuffer(Record(1)), 10), "\x8F\x90\x88\x82\x85\x92\xC4   ");
    // The round trip gives back the stored text because all its letters were lower case to begin
    // with.
    key.ParseExpression("LOWER(UPPER(NAME)) = NAME");
    EXPECT_EQ(key.EvaluateRecord(Record(1)).Integer, 1);
}

// Every tag of a .mdx written by another program: its expression on a record gives the
// key that program stored.
TEST(DbfParserFixtureTest, TagExpressionsGiveTheStoredKeys)
{
    const auto dir = sidecar::kFixtures;
    if (!std::filesystem::exists(dir / "DBASE4_MDX_SIX_TAGS.DBF")) {
        GTEST_SKIP() << "fixtures not found in " << dir;
    }
    const QJsonObject json = sidecar::Load(dir / "DBASE4_MDX_SIX_TAGS.expected.json");
    TDbfFile file;
    file.SetFileName((dir / "DBASE4_MDX_SIX_TAGS.DBF").string());
    file.SetMode(pfReadOnly);
    file.Open();
    std::vector<std::uint8_t> record(static_cast<std::size_t>(file.RecordSize()));
    int keys = 0;
    for (const QJsonValue tagValue :
         json["index_files"].toArray()[0].toObject()["tags"].toArray()) {
        const QJsonObject tag = tagValue.toObject();
        const QJsonObject header = tag["tag_header"].toObject();
        const std::string expression = header["key_expression"].toString().toStdString();
        const int keyLength = header["key_length"].toInt();
        SCOPED_TRACE(expression);
        // Each tag gets its own parser, so neither a result length nor cached fields carry over
        // from the tag before.
        TDbfIndexParser parser(file);
        parser.ParseExpression(expression);
        const bool text = tag["key_type"].toString() == "C";
        // Only text keys are compared by length. Numeric results have the size of their native
        // value, 4 or 8 bytes, whatever length the header states.
        if (text) {
            EXPECT_EQ(parser.ResultLen(), keyLength);
        }
        for (const QJsonValue keyValue : tag["keys_in_order_first_20"].toArray()) {
            const QJsonArray entry = keyValue.toArray();
            file.ReadRecord(entry[0].toInt(), record.data());
            const char* result = parser.ExtractFromBuffer(record.data());
            if (text) {
                std::string stored = entry[1].toString().toStdString();
                // The sidecar's text may be shorter than the key, so it is padded with blanks to
                // the full key length before the comparison.
                stored.resize(static_cast<std::size_t>(keyLength), ' ');
                EXPECT_EQ(std::string(result, static_cast<std::size_t>(keyLength)), stored);
            } else {
                const TExprValue& value = parser.EvaluateRecord(record.data());
                // The key is compared as a double, but an integer result is held in a different
                // member of the value, so the result type decides which one to read.
                const double number = parser.ResultType() == etFloat
                                          ? value.Number
                                          : static_cast<double>(value.Integer);
                EXPECT_DOUBLE_EQ(number, entry[1].toDouble());
            }
            ++keys;
        }
    }
    // Six tags with twenty keys each. A missing JSON entry reads as an empty array and would
    // simply skip the loops, so the total proves that the comparisons really ran.
    EXPECT_EQ(keys, 120);
}

// The base class has already written the table and keeps it open through file_. OpenTable opens
// the same file again through the dataset, read-only.
class DbfTableFilterTest : public DbfParserTest {
protected:
    void OpenTable(const std::string& filter = {})
    {
        table_.SetTableName(file_->FileName());
        table_.SetReadOnly(true);
        // The filter is set while the table is closed, so it is compiled only by Open. SetFiltered
        // is left alone, so a test that wants records hidden has to turn it on.
        table_.SetFilter(filter);
        table_.Open();
    }

    std::vector<int> Walk()
    {
        std::vector<int> seen;
        for (table_.First(); !table_.Eof(); table_.Next()) seen.push_back(table_.RecNo());
        return seen;
    }

    TDbfTable table_;
};

// Record 3 is in Roma too, but it is deleted and shows up in neither walk. Until SetFiltered(true)
// the filter text alone hides nothing.
TEST_F(DbfTableFilterTest, FilterHidesRecordsInEveryWalk)
{
    OpenTable("CITY = 'Roma' .OR. QTY > 5");
    EXPECT_EQ(Walk(), (std::vector<int>{1, 2, 4}));
    table_.SetFiltered(true);
    EXPECT_EQ(Walk(), (std::vector<int>{1, 4}));
    // RecordCount still counts every record in the file, the deleted one included.
    // ExactRecordCount counts those a walk would show, here 1 and 4.
    EXPECT_EQ(table_.RecordCount(), 4);
    EXPECT_EQ(table_.ExactRecordCount(), 2);
    table_.Last();
    EXPECT_EQ(table_.RecNo(), 4);
    table_.Prior();
    EXPECT_EQ(table_.RecNo(), 1);
    // The trailing asterisk matches any ending. Case counts at first, so only anita fits; ignoring
    // case adds Anna. With foNoPartialCompare the asterisk is an ordinary character and no name
    // matches.
    table_.SetFilter("NAME = 'a*'");
    EXPECT_EQ(Walk(), (std::vector<int>{4}));
    table_.SetFilterOptions(foCaseInsensitive);
    EXPECT_EQ(Walk(), (std::vector<int>{1, 4}));
    table_.SetFilterOptions(foCaseInsensitive | foNoPartialCompare);
    EXPECT_EQ(Walk(), (std::vector<int>{}));
    // With the filter text empty, the handler alone decides, and only because filtering is still
    // on. It rejects record 2, whose year is 2020.
    table_.OnFilterRecord = [](dataset::TDataSet& data, bool& accept) {
        accept = data.FieldByName("YEAR").AsString() != "2020";
    };
    table_.SetFilter("");
    EXPECT_EQ(Walk(), (std::vector<int>{1, 4}));
}

// On an open table a filter is compiled before it replaces the old one. All three failures, a
// syntax error, a text result and an unknown field, leave the old filter in force.
TEST_F(DbfTableFilterTest, BadFilterKeepsTheOldOne)
{
    OpenTable("QTY > 5");
    table_.SetFiltered(true);
    EXPECT_THROW(table_.SetFilter("QTY >"), core::EParserException);
    EXPECT_THROW(table_.SetFilter("NAME"), core::EParserException);
    EXPECT_THROW(table_.SetFilter("FOO = 1"), core::EDbfError);
    EXPECT_EQ(table_.Filter(), "QTY > 5");
    EXPECT_EQ(Walk(), (std::vector<int>{1, 4}));
    table_.Close();
    table_.SetFiltered(false);
    // A closed table accepts the text unchecked. Open then finds that it does not compile and
    // drops it without throwing, so Filter is empty afterwards.
    table_.SetFilter("FOO = 1");
    table_.Open();
    EXPECT_EQ(table_.Filter(), "");
}

// SetFiltered is never called here, yet the Find methods stop only at records 2 and 4, with
// quantities -4 and 7. A Find without a match returns false and leaves the current record where it
// was.
TEST_F(DbfTableFilterTest, FindWalksWithTheFilterWhetherFilteredOrNot)
{
    OpenTable("QTY < 10");
    EXPECT_TRUE(table_.FindFirst());
    EXPECT_EQ(table_.RecNo(), 2);
    EXPECT_TRUE(table_.FindNext());
    EXPECT_EQ(table_.RecNo(), 4);
    EXPECT_FALSE(table_.FindNext());
    EXPECT_EQ(table_.RecNo(), 4);
    EXPECT_TRUE(table_.FindPrior());
    EXPECT_EQ(table_.RecNo(), 2);
    EXPECT_TRUE(table_.FindLast());
    EXPECT_EQ(table_.RecNo(), 4);
    table_.SetFilter("QTY > 1000");
    table_.First();
    EXPECT_FALSE(table_.FindFirst());
    EXPECT_EQ(table_.RecNo(), 1);
}

// Values are compared without the field's padding, and a failed Locate does not move the cursor.
// The RecNo checks after the misses depend on that.
TEST_F(DbfTableFilterTest, LocateAndLookupWalkTheVisibleRecords)
{
    OpenTable();
    using V = std::vector<dataset::TFieldValue>;
    EXPECT_TRUE(table_.Locate("NAME", V{std::string("anita")}, 0));
    EXPECT_EQ(table_.RecNo(), 4);
    EXPECT_FALSE(table_.Locate("NAME", V{std::string("ANNA")}, 0));
    EXPECT_EQ(table_.RecNo(), 4);
    EXPECT_TRUE(table_.Locate("NAME", V{std::string("ANNA")}, loCaseInsensitive));
    EXPECT_EQ(table_.RecNo(), 1);
    // A partial key still respects case, so an skips Anna and finds anita in record 4.
    EXPECT_TRUE(table_.Locate("NAME", V{std::string("an")}, loPartialKey));
    EXPECT_EQ(table_.RecNo(), 4);
    EXPECT_FALSE(table_.Locate("NAME", V{std::string("at")}, loPartialKey));
    EXPECT_TRUE(table_.Locate("CITY;QTY", V{std::string("Roma"), std::int64_t{12}}, 0));
    EXPECT_EQ(table_.RecNo(), 1);
    EXPECT_FALSE(table_.Locate("NAME", V{std::string("Carla")}, 0));  // deleted
    // An integer value matches a field with decimals by number: 1 equals the stored 1.00.
    EXPECT_TRUE(table_.Locate("PRICE", V{std::int64_t{1}}, 0));
    EXPECT_EQ(table_.RecNo(), 4);
    // Empty text is the beginning of every name, so the first visible record matches.
    EXPECT_TRUE(table_.Locate("NAME", V{std::string()}, loPartialKey));
    EXPECT_EQ(table_.RecNo(), 1);
    // Two fields but only one value: the search reports failure instead of comparing just the
    // first field.
    EXPECT_FALSE(table_.Locate("NAME;CITY", V{std::string("Anna")}, 0));
    table_.Last();
    // The match is in record 2, before the current record, so Lookup searches the whole table. It
    // returns one value per listed field and leaves the cursor on record 4.
    const auto found = table_.Lookup("CITY", V{std::string("Bari")}, "NAME;YEAR");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(dataset::ValueToText((*found)[0]), "bruno");
    EXPECT_EQ(dataset::ValueToText((*found)[1]), "2020");
    EXPECT_EQ(table_.RecNo(), 4);
    EXPECT_FALSE(table_.Lookup("CITY", V{std::string("Pisa")}, "NAME").has_value());
}

}  // namespace
}  // namespace tessomar::dbf
