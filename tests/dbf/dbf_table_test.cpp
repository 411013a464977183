// The table dataset over small tables written here byte by byte: file names, the walk
// that hides deleted records, counts and numbers, bookmarks, names, memo streams, code
// pages, automatic creation and a table that another process extends.

#include "dbf/dbf_table.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "core/date_time.h"
#include "core/errors.h"
#include "dataset/errors.h"
#include "dbf/cpg_file.h"
#include "dbf/table_path.h"
#include "table_bytes.h"

namespace tessomar::dbf {
namespace {

using namespace core;
using namespace table_bytes;
namespace fs = std::filesystem;

// Drives TDbfTable from the outside: a typical test builds a table's bytes with TableBytes, writes
// them into the fixture's folder, points a dataset at the path, opens it and compares what it
// reads with what was stored. Companion files such as a .dbt or .cpg share the table's base name
// and lie in the same folder, so they must be written before Open. The cursor's path is judged by
// the record numbers it stops at, and the effect on disk by comparing file bytes, which ReadAll
// fetches by streaming the whole file in binary mode. Other tests let the dataset create its table
// or keep it in memory.
std::string ReadAll(const std::string& path)
{
    std::ostringstream bytes;
    bytes << std::ifstream(path, std::ios::binary).rdbuf();
    return bytes.str();
}

// GoogleTest builds a new fixture object for each test, so a test gets its own dir_ and may reuse
// a file name that another test uses.
class DbfTableTest : public ::testing::Test {
protected:
    // Returns the full path so that it can go straight into SetTableName. The stream is a
    // temporary that closes at the end of its statement, so the bytes are in the file before a
    // table opens it.
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = dir_.File(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Ten one-field records numbered 1 to 10, the given ones deleted.
    std::string NumberedTable(const std::vector<int>& deleted, const std::string& name = "t.dbf")
    {
        std::vector<Row> rows;
        for (int i = 1; i <= 10; ++i) {
            // Room for the three digits of the field plus the terminating zero: 1 becomes "  1"
            // and 10 becomes " 10", right-justified as a numeric field stores them.
            char text[4];
            std::snprintf(text, sizeof text, "%3d", i);
            rows.push_back({text, std::find(deleted.begin(), deleted.end(), i) != deleted.end()});
        }
        return Write(name, TableBytes(0x03, 0, {{"N", 'N', 3}}, rows));
    }

    // Collects record numbers rather than field values, so a hidden record shows up as a gap. It
    // leaves the table at Eof; a caller that goes on to test positions has to move the cursor
    // first.
    std::vector<int> Walk(TDbfTable& table)
    {
        std::vector<int> numbers;
        for (table.First(); !table.Eof(); table.Next()) {
            numbers.push_back(table.RecNo());
        }
        return numbers;
    }

    testing::TTempDir dir_{"dbf_table"};
};

// Pins the values a dataset has before it is given a name or opened. Queries on a closed table
// answer with zero, empty or null, while LockTable throws.
TEST_F(DbfTableTest, PropertiesStartAsPublished)
{
    TDbfTable table;
    EXPECT_EQ(table.TableName(), "");
    EXPECT_EQ(table.FilePath(), "");
    EXPECT_EQ(table.FilePathFull(), DbfBasePath());
    EXPECT_EQ(table.TableLevel(), 4);
    EXPECT_FALSE(table.Exclusive());
    EXPECT_FALSE(table.ReadOnly());
    EXPECT_FALSE(table.ShowDeleted());
    EXPECT_EQ(table.OpenMode(), omNormal);
    EXPECT_EQ(table.Storage(), stoFile);
    EXPECT_EQ(table.DateTimeHandling(), dtBDETimeStamp);
    EXPECT_FALSE(table.StoreDefs());
    // The version reads as a constant: assigning to it is accepted without error and changes
    // nothing.
    table.SetVersion("1.23");
    EXPECT_EQ(table.Version(), "7.00");
    // A level that is not supported is ignored and the former one stays, so 5 leaves 4 in place,
    // while 25 below is taken over.
    table.SetTableLevel(5);
    EXPECT_EQ(table.TableLevel(), 4);
    table.SetTableLevel(25);
    EXPECT_EQ(table.TableLevel(), 25);
    EXPECT_EQ(table.RecordCount(), 0);
    EXPECT_EQ(table.PhysicalRecordCount(), 0);
    EXPECT_EQ(table.ExactRecordCount(), 0);
    EXPECT_EQ(table.RecNo(), 0);
    // Without a current record the two numbers differ: RecNo gives 0, but PhysicalRecNo gives -1.
    EXPECT_EQ(table.PhysicalRecNo(), -1);
    EXPECT_EQ(table.CodePage(), 0u);
    EXPECT_EQ(table.LanguageStr(), "");
    EXPECT_EQ(table.DbfFieldDefs(), nullptr);
    EXPECT_THROW(table.LockTable(false), dataset::EDatabaseError);
    // On a closed table these two calls just switch the Exclusive property on and off again; no
    // file is needed.
    table.TryExclusive();
    EXPECT_TRUE(table.Exclusive());
    table.EndExclusive();
    EXPECT_FALSE(table.Exclusive());
}

TEST_F(DbfTableTest, FileNamesSplitAndResolve)
{
    struct Case {
        const char* TableName;
        const char* FilePath;  // assigned after the table name when not null
        const char* WantName;
        const char* WantPath;
        std::string WantFull;
    };
    const std::string base = DbfBasePath();
    // FilePath keeps the text it was given and gains a closing slash when it lacks one.
    // FilePathFull puts the base folder before a relative path and folds dot segments, so
    // "sub/../other/" stays as typed in the first and ends in "other/" in the second.
    const Case cases[] = {
        {"/data/in/cust.dbf", nullptr, "cust.dbf", "/data/in/", "/data/in/"},
        {"cust", nullptr, "cust", "", base},
        {"cust.dbf", "/data/in", "cust.dbf", "/data/in/", "/data/in/"},
        {"cust.dbf", "sub", "cust.dbf", "sub/", base + "sub/"},
        {"cust.dbf", "sub/../other/", "cust.dbf", "sub/../other/", base + "other/"},
        {"rel/dir/x.DBF", nullptr, "x.DBF", "rel/dir/", base + "rel/dir/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.TableName);
        TDbfTable table;
        table.SetTableName(c.TableName);
        if (c.FilePath != nullptr) {
            table.SetFilePath(c.FilePath);
        }
        EXPECT_EQ(table.TableName(), c.WantName);
        EXPECT_EQ(table.FilePath(), c.WantPath);
        EXPECT_EQ(table.FilePathFull(), c.WantFull);
    }
}

TEST_F(DbfTableTest, MissingTableFailsAndStaysClosed)
{
    TDbfTable table;
    table.SetTableName(dir_.File("none.dbf"));
    // The whole message is compared, so its wording and the quoted full path are part of the
    // contract.
    try {
        table.Open();
        FAIL() << "opened a missing table";
    } catch (const EDbfError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Open: file not found: \"" + dir_.File("none.dbf") + "\".");
    }
    EXPECT_FALSE(table.Active());
    // In the normal open mode a failed Open must not leave a new, empty file behind.
    EXPECT_FALSE(fs::exists(dir_.Path() / "none.dbf"));
}

// Record 3 of ten is deleted. Hiding it must not renumber the others: the walk goes from 2 to 4 in
// both directions.
TEST_F(DbfTableTest, DeletedRecordsKeepTheirNumbersAndStayHidden)
{
    TDbfTable table;
    table.SetTableName(NumberedTable({3}));
    table.Open();
    EXPECT_EQ(Walk(table), (std::vector<int>{1, 2, 4, 5, 6, 7, 8, 9, 10}));
    // RecordCount and PhysicalRecordCount include deleted records; ExactRecordCount counts those
    // the dataset shows, hence 10, 10 and 9.
    EXPECT_EQ(table.RecordCount(), 10);
    EXPECT_EQ(table.PhysicalRecordCount(), 10);
    EXPECT_EQ(table.ExactRecordCount(), 9);

    std::vector<int> backwards;
    for (table.Last(); !table.Bof(); table.Prior()) {
        backwards.push_back(table.RecNo());
    }
    EXPECT_EQ(backwards, (std::vector<int>{10, 9, 8, 7, 6, 5, 4, 2, 1}));

    // A deleted record's number lands on the next visible one.
    table.SetRecNo(3);
    EXPECT_EQ(table.RecNo(), 4);
    EXPECT_EQ(table.Fields(0).AsInteger(), 4);
    table.SetPhysicalRecNo(7);
    EXPECT_EQ(table.PhysicalRecNo(), 7);
    // The exact count leaves the position alone.
    EXPECT_EQ(table.ExactRecordCount(), 9);
    // Had the count moved the cursor, this step would not go from 7 to 8.
    table.Next();
    EXPECT_EQ(table.RecNo(), 8);

    // Takes effect on the open table: the next walk includes record 3 and the exact count rises
    // from 9 to 10.
    table.SetShowDeleted(true);
    EXPECT_EQ(Walk(table), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(table.ExactRecordCount(), 10);
    table.SetRecNo(3);
    EXPECT_TRUE(table.IsDeleted());
    table.Close();
    EXPECT_EQ(table.RecordCount(), 0);
    EXPECT_EQ(table.RecNo(), 0);
}

// From deleted record 10 there is nothing visible ahead, so the search turns back; it passes 9,
// deleted as well, and stops at 8.
TEST_F(DbfTableTest, LastDeletedRecordFallsBackToThePreviousOne)
{
    TDbfTable table;
    table.SetTableName(NumberedTable({9, 10}));
    table.Open();
    table.SetRecNo(10);
    EXPECT_EQ(table.RecNo(), 8);
}

// A file with records but none visible behaves as an empty dataset: Bof and Eof hold together, and
// there is neither a position nor a bookmark, though RecordCount still reports all ten.
TEST_F(DbfTableTest, EveryRecordDeletedLeavesTheDatasetEmpty)
{
    TDbfTable table;
    table.SetTableName(NumberedTable({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    table.Open();
    EXPECT_TRUE(table.Bof());
    EXPECT_TRUE(table.Eof());
    EXPECT_TRUE(table.IsEmpty());
    EXPECT_TRUE(table.IsDeleted());
    EXPECT_EQ(table.RecordCount(), 10);
    EXPECT_EQ(table.ExactRecordCount(), 0);
    EXPECT_EQ(table.PhysicalRecNo(), -1);
    EXPECT_FALSE(table.GetBookmark().has_value());

    table.SetShowDeleted(true);
    // Counted separately because the checks inside the loop would pass unnoticed if the loop never
    // ran.
    int shown = 0;
    for (table.First(); !table.Eof(); table.Next()) {
        EXPECT_TRUE(table.IsDeleted());
        ++shown;
    }
    EXPECT_EQ(shown, 10);
}

TEST_F(DbfTableTest, BookmarksAreRecordNumbers)
{
    TDbfTable table;
    table.SetTableName(NumberedTable({3}));
    table.Open();
    table.SetRecNo(5);
    const dataset::TBookmark five = table.GetBookmark();
    ASSERT_EQ(five, 5);
    table.Last();
    const dataset::TBookmark ten = table.GetBookmark();
    EXPECT_EQ(dataset::TDataSet::CompareBookmarks(five, ten), -1);
    EXPECT_EQ(dataset::TDataSet::CompareBookmarks(ten, five), 1);
    // An empty bookmark sorts after one that holds a record number.
    EXPECT_EQ(dataset::TDataSet::CompareBookmarks(five, std::nullopt), -1);
    table.GotoBookmark(five);
    EXPECT_EQ(table.RecNo(), 5);
    // Numbers outside the table are brought back to its ends: 0 goes to record 1, and the largest
    // 32-bit value to record 10.
    table.GotoBookmark(0);
    EXPECT_EQ(table.RecNo(), 1);
    table.GotoBookmark(2147483647);
    EXPECT_EQ(table.RecNo(), 10);
}

// Names are compared without regard to case, and a repeat gets a number. The second NAME becomes
// NAME2 and "name" becomes NAME3; the column really called NAME2 then finds its name taken and
// gets a 2 of its own, giving NAME22.
TEST_F(DbfTableTest, DuplicateNamesAreNumbered)
{
    const std::string path =
        Write("dup.dbf",
              TableBytes(0x03, 0,
                         {{"NAME", 'C', 2}, {"NAME", 'C', 2}, {"name", 'C', 2}, {"NAME2", 'C', 2}},
                         {{"aabbccdd"}}));
    TDbfTable table;
    table.SetTableName(path);
    table.SetReadOnly(true);
    // The definitions can be had without opening the table.
    table.InitFieldDefs();
    ASSERT_EQ(table.FieldDefs().Count(), 4);
    EXPECT_EQ(table.FieldDefs()[2].Name, "NAME3");
    EXPECT_FALSE(table.Active());
    table.Open();
    ASSERT_EQ(table.FieldCount(), 4);
    const char* names[] = {"NAME", "NAME2", "NAME3", "NAME22"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(table.Fields(i).FieldName(), names[i]);
        EXPECT_EQ((*table.DbfFieldDefs())[i].FieldName(), names[i]);
    }
    // The third column holds "cc", which shows that the new name leads to the right bytes and not
    // to the first NAME.
    EXPECT_EQ(table.FieldByName("NAME3").AsString(), "cc");
}

TEST_F(DbfTableTest, FieldsGiveTheirValues)
{
    // The pieces of the first row match the field widths 6, 4, 12, 8, 8 and 1 exactly; a change to
    // one width has to be made in both places. The second row is left blank to give null in every
    // field.
    const std::string path = Write(
        "values.dbf",
        TableBytes(
            0x03, 0,
            {{"TEXT", 'C', 6},
             {"INT", 'N', 4},
             {"BIG", 'N', 12},
             {"AMOUNT", 'N', 8, 2},
             {"WHEN", 'D', 8},
             {"OK", 'L', 1}},
            {{std::string("  ab  ") + "  -7" + "       12345" + "   12.50" + "20240229T"}, {""}}));
    TDbfTable table;
    table.SetTableName(path);
    table.SetReadOnly(true);
    table.Open();
    EXPECT_EQ(table.FieldDefs()[0].Size, 6);
    // A digit field reports no size; its number of decimals is in Precision.
    EXPECT_EQ(table.FieldDefs()[3].Size, 0);
    EXPECT_EQ(table.FieldDefs()[3].Precision, 2);
    // Trailing blanks are padding and are dropped, but leading ones belong to the value.
    EXPECT_EQ(table.Fields(0).Value(), dataset::TFieldValue(std::string("  ab")));
    EXPECT_EQ(table.Fields(1).Value(), dataset::TFieldValue(std::int64_t{-7}));
    EXPECT_EQ(table.Fields(2).Value(), dataset::TFieldValue(std::int64_t{12345}));
    // Numbers stored in digits keep every digit as stored.
    EXPECT_EQ(table.Fields(3).Value(), dataset::TFieldValue(dataset::TDecimal{"12.50"}));
    TDateTime leapDay = 0;
    ASSERT_TRUE(TryEncodeDate(2024, 2, 29, leapDay));
    EXPECT_EQ(table.Fields(4).Value(), dataset::TFieldValue(leapDay));
    EXPECT_EQ(table.Fields(5).Value(), dataset::TFieldValue(true));
    // Native forms: a 16-bit integer, a day number.
    std::int16_t small = 0;
    // The buffer must have the field's native width: four digits with sign lie between -999 and
    // 9999 and fit in 16 bits.
    ASSERT_TRUE(table.GetFieldData(table.Fields(1), &small, sizeof small));
    EXPECT_EQ(small, -7);
    std::int32_t day = 0;
    ASSERT_TRUE(table.GetFieldData(table.Fields(4), &day, sizeof day));
    EXPECT_EQ(day, DateToDayNumber({2024, 2, 29}));

    table.Next();
    for (int i = 0; i < table.FieldCount(); ++i) {
        EXPECT_TRUE(table.Fields(i).IsNull()) << table.Fields(i).FieldName();
        // For a null field the result is false, and a null buffer of length 0 is accepted for just
        // asking.
        EXPECT_FALSE(table.GetFieldData(table.Fields(i), nullptr, 0));
    }
}

// Digits without decimals read as an integer whatever their form, as long as it fits in
// 64 bits; anything else keeps its digits exactly.
TEST_F(DbfTableTest, DigitFieldsReadAsIntegersWhenTheyFit)
{
    // Each stored text fills the 20-character field. The pair around 9223372036854775807 marks the
    // border: that value is still an integer, one more becomes a TDecimal. The last case keeps its
    // two decimals but loses the minus sign.
    const std::vector<std::pair<std::string, dataset::TFieldValue>> cases = {
        {"                  +5", std::int64_t{5}},
        {"00000000000000000007", std::int64_t{7}},
        {"                  -0", std::int64_t{0}},
        {"                  7.", std::int64_t{7}},
        {" 9223372036854775807", std::int64_t{9223372036854775807}},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {" 9223372036854775808", dataset::TDecimal{"9223372036854775808"}},
        {"                1.50", dataset::TDecimal{"1.50"}},
        {"               -0.00", dataset::TDecimal{"0.00"}}};
    std::vector<Row> rows;
    // Rows go in the order of the cases, so the loop below can step through both together.
    for (const auto& [stored, value] : cases) rows.push_back({stored});
    const std::string path = Write("digits.dbf", TableBytes(0x03, 0, {{"N", 'N', 20}}, rows));
    TDbfTable table;
    table.SetTableName(path);
    table.SetReadOnly(true);
    table.Open();
    for (const auto& [stored, value] : cases) {
        EXPECT_EQ(table.Fields(0).Value(), value) << stored;
        table.Next();
    }
}

TEST_F(DbfTableTest, ReadOnlyOpenLeavesTheFileAlone)
{
    const std::string path = NumberedTable({});
    // Taken before the table exists and compared after the block has destroyed it, so a write made
    // while closing would show as well.
    const std::string before = ReadAll(path);
    {
        TDbfTable table;
        table.SetTableName(path);
        table.SetReadOnly(true);
        table.Open();
        EXPECT_FALSE(table.CanModify());
        Walk(table);
    }
    EXPECT_EQ(ReadAll(path), before);
}

// The language byte of the header selects the code page, and the translation mode follows from it:
// 1252 needs no conversion, 437 does. A byte of 0 falls back to 1252.
TEST_F(DbfTableTest, CodePagesAndTranslation)
{
    struct Case {
        std::uint8_t Language;
        TCodePage CodePage;
        TDbfTranslationMode Mode;
    };
    const Case cases[] = {
        {0x57, 1252, tmNoneNeeded},
        {0x00, 1252, tmNoneNeeded},
        {0x01, 437, tmAdvanced},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.Language});
        TDbfTable table;
        table.SetTableName(
            Write("cp.dbf", TableBytes(0x03, c.Language, {{"T", 'C', 2}}, {{"\x81"}})));
        table.Open();
        EXPECT_EQ(table.CodePage(), c.CodePage);
        EXPECT_EQ(table.TranslationMode(), c.Mode);
        EXPECT_EQ(table.CanModify(), c.Mode != tmNoneAvailable);
        // Values are the stored bytes, whatever the code page.
        EXPECT_EQ(table.Fields(0).AsString(), "\x81");
    }

    TDbfTable table;
    table.SetTableName(Write("oem.dbf", TableBytes(0x03, 0x01, {{"T", 'C', 2}}, {{"\x81"}})));
    // A code page the converters know needs no warning.
    bool warned = false;
    // The handler refers to a local variable, so it is removed before the second half of the test.
    table.OnLanguageWarning = [&warned](TDbfTable&, TDbfLanguageAction& action) {
        warned = true;
        action = laDefault;
    };
    table.Open();
    EXPECT_FALSE(warned);
    EXPECT_EQ(table.TranslationMode(), tmAdvanced);
    EXPECT_EQ(table.CodePage(), 437u);
    table.Close();
    table.OnLanguageWarning = nullptr;
    table.Open();
    char out[8] = {};
    // Byte 0x81 is u with diaeresis in code page 437 and lies at 0xFC in 1252; the exclamation
    // mark is the same in both. The result is the number of characters written.
    EXPECT_EQ(table.Translate("\x81!", out, false), 2);
    EXPECT_STREQ(out, "\xFC!");
    EXPECT_EQ(table.Translate({}, out, false), 0);
    // A handler that returns -1 leaves the length to be found from the terminating zero, so "xyz"
    // gives 3.
    table.OnTranslate = [](TDbfTable&, std::string_view, std::span<char> dest, bool) {
        std::strcpy(dest.data(), "xyz");
        return -1;
    };
    EXPECT_EQ(table.Translate("a", out, true), 3);
}

TEST_F(DbfTableTest, CpgFileNamesTheTextCodePage)
{
    struct Case {
        const char* Text;
        TCodePage CodePage;
    };
    // Case, line ends and prefixes do not matter, and ISO 8859 part n maps to 28590 + n, so part
    // 15 gives 28605. Text that names no known code page gives 0, even when it is a plain number
    // such as 99999.
    const Case cases[] = {
        {"UTF-8", 65001}, {"utf8\r\n", 65001},    {"1252", 1252},
        {"CP1251", 1251}, {"ANSI 1251", 1251},    {"ISO-8859-1", 28591},
        {"88591", 28591}, {"windows-1250", 1250}, {"ISO 8859-15", 28605},
        {"", 0},          {"nonsense", 0},        {"99999", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseCpgText(c.Text), c.CodePage) << c.Text;
    }

    // The two bytes are one accented letter in UTF-8. CodePage stays with the header's 1252, while
    // TextCodePage follows the .cpg file and drops to 0 once the table is closed.
    const std::string bytes = TableBytes(0x03, 0, {{"T", 'C', 4}}, {{"\xC3\xA9"}});
    Write("gis.cpg", "UTF-8\n");
    TDbfTable table;
    table.SetTableName(Write("gis.dbf", bytes));
    table.Open();
    EXPECT_EQ(table.CodePage(), 1252u);
    EXPECT_EQ(table.TextCodePage(), 65001u);
    table.Close();
    EXPECT_EQ(table.TextCodePage(), 0u);
    // A language driver that names a code page wins over the .cpg file.
    Write("named.cpg", "UTF-8\n");
    table.SetTableName(Write("named.dbf", TableBytes(0x03, 0xC9, {{"T", 'C', 4}}, {{"ab"}})));
    table.SetReadOnly(true);
    table.Open();
    EXPECT_EQ(table.TextCodePage(), 1251u);
    table.Close();
    // A code page the converters do not know (868) gives way to the .cpg file, and without
    // one to the program's own, so the text can always be converted.
    Write("bulgarian.cpg", "CP1251\n");
    table.SetTableName(Write("bulgarian.dbf", TableBytes(0x03, 0x8E, {{"T", 'C', 4}}, {{"ab"}})));
    table.Open();
    EXPECT_EQ(table.TextCodePage(), 1251u);
    table.Close();
    table.SetTableName(Write("nocpg.dbf", TableBytes(0x03, 0x8E, {{"T", 'C', 4}}, {{"ab"}})));
    table.Open();
    EXPECT_EQ(table.TextCodePage(), 1252u);
}

TEST_F(DbfTableTest, MemoStreamsLoadOncePerBlock)
{
    // A dBase III memo file: 512-byte blocks, memos ended by two 0x1A bytes.
    std::string memo(512 * 3, '\0');
    // Block 0 is the memo header, which starts with the number of the next free block; blocks 1
    // and 2 hold the memos, so that is 3. Block n starts at byte n * 512, hence 512 and 1024
    // below.
    memo[0] = 3;
    memo.replace(512, 9, "first\x1A\x1A", 7);
    memo.replace(1024, 8, "second\x1A\x1A");
    Write("m.dbt", memo);
    // The memo field holds its block number right-justified in ten characters. The third record
    // leaves it blank, meaning no memo.
    const std::string path =
        Write("m.dbf", TableBytes(0x83, 0, {{"ID", 'N', 2}, {"NOTE", 'M', 10}},
                                  {{" 1         1"}, {" 2         2"}, {" 3          "}}));
    TDbfTable table;
    table.SetTableName(path);
    table.SetReadOnly(true);
    table.Open();
    const dataset::TField& note = table.FieldByName("NOTE");
    EXPECT_EQ(note.AsString(), "first");
    // Emptied memo file: the same block number is not read again.
    fs::resize_file(dir_.Path() / "m.dbt", 0);
    EXPECT_EQ(note.AsString(), "first");
    // The stream handed out is the one the field itself uses, so it already holds "first" and
    // block 1 although the file is now empty.
    std::shared_ptr<TDbfBlobStream> stream = table.CreateBlobStream(note, bmRead);
    EXPECT_EQ(stream->Contents(), "first");
    EXPECT_EQ(stream->BlockNo(), 1);
    // Another block number reads the (now empty) file; no block number is no value.
    table.Next();
    EXPECT_EQ(note.AsString(), "");
    table.Next();
    EXPECT_TRUE(note.IsNull());
    // The stream obtained on the first record has followed the cursor: on a record without a memo
    // its block number is 0.
    EXPECT_EQ(stream->BlockNo(), 0);
    // Writing needs edit or insert state.
    try {
        table.CreateBlobStream(note, bmWrite);
        FAIL();
    } catch (const dataset::EDatabaseError& error) {
        EXPECT_STREQ(error.what(), "Dataset not in edit or insert mode");
    }
    EXPECT_THROW(table.CreateBlobStream(note, bmReadWrite), dataset::EDatabaseError);
    // A caller's reference outlives the table's.
    table.Close();
    // The shared pointer keeps the object alive after Close, but its contents are gone.
    EXPECT_EQ(stream->Size(), 0);
}

TEST_F(DbfTableTest, VisualFoxProNullFlagsAreHidden)
{
    // Two fields; the second nullable; the null flags a system column.
    std::string bytes = TableBytes(
        0x30, 0x03, {{"A", 'C', 2}, {"B", 'C', 2}, {"_NullFlags", '0', 1}}, {{"ab  \x01"}});
    // Byte 18 of a 32-byte field descriptor holds the flags, and the descriptors start at byte 32.
    // This is the second field, and 0x02 makes it nullable.
    bytes[32 + 32 + 18] = 0x02;
    // The third descriptor: 0x01 marks a system column and 0x04 a binary one. Its stored value
    // 0x01 in the record sets bit 0, which belongs to the first nullable field, B.
    bytes[32 + 64 + 18] = 0x05;
    // The backlink area Visual FoxPro keeps after the terminator.
    const int headerLength = (bytes[8] & 0xFF) + 263;
    bytes.insert(32 + 96 + 1, std::string(263, '\0'));
    bytes[8] = static_cast<char>(headerLength & 0xFF);
    bytes[9] = static_cast<char>(headerLength >> 8);
    TDbfTable table;
    table.SetTableName(Write("vfp.dbf", bytes));
    table.SetReadOnly(true);
    table.Open();
    EXPECT_EQ(table.TableLevel(), 30);
    // The physical definitions keep the system column, while the dataset's fields leave it out.
    EXPECT_EQ(table.DbfFieldDefs()->Count(), 3);
    ASSERT_EQ(table.FieldCount(), 2);
    EXPECT_EQ(table.FindField("_NULLFLAGS"), nullptr);
    EXPECT_EQ(table.Fields(0).AsString(), "ab");
    EXPECT_TRUE(table.Fields(1).IsNull());
}

TEST_F(DbfTableTest, AutoCreationAndItsRefusal)
{
    const std::string path = dir_.File("new.dbf");
    {
        TDbfTable table;
        table.SetTableName(path);
        table.SetOpenMode(omAutoCreate);
        bool declined = false;
        // Setting doCreate to false refuses the creation. Open then still succeeds and the table
        // counts as active, but it has no fields or records and no file appears.
        table.BeforeAutoCreate = [&](TDbfTable&, bool& doCreate) { doCreate = declined; };
        table.FieldDefs().Add("NAME", ftString, 12);
        table.Open();
        EXPECT_TRUE(table.Active());
        EXPECT_FALSE(fs::exists(path));
        EXPECT_EQ(table.FieldCount(), 0);
        EXPECT_EQ(table.RecordCount(), 0);
        EXPECT_TRUE(table.Eof());
        table.Close();
    }
    TDbfTable table;
    table.SetTableName(path);
    table.SetOpenMode(omAutoCreate);
    table.FieldDefs().Add("NAME", ftString, 12);
    table.FieldDefs().Add("QTY", ftInteger);
    table.Open();
    EXPECT_TRUE(fs::exists(path));
    ASSERT_EQ(table.FieldCount(), 2);
    EXPECT_EQ(table.Fields(0).Size(), 12);
    EXPECT_EQ(table.Fields(1).DataType(), ftInteger);
    EXPECT_EQ(table.RecordCount(), 0);

    TDbfTable memory;
    memory.SetStorage(stoMemory);
    memory.FieldDefs().Add("CODE", ftString, 3);
    // The open mode was left at its default: a memory table without a stream is created from
    // FieldDefs all the same.
    memory.Open();
    EXPECT_EQ(memory.FieldCount(), 1);
    ASSERT_NE(memory.UserStream(), nullptr);
    // The table it made stays with the dataset and opens again.
    memory.Close();
    // With the definitions cleared, the field CODE can only come from the table kept in memory.
    memory.FieldDefs().Clear();
    memory.Open();
    ASSERT_EQ(memory.FieldCount(), 1);
    EXPECT_EQ(memory.Fields(0).FieldName(), "CODE");
}

TEST_F(DbfTableTest, RecordsAnotherProcessAppendsAreReached)
{
    const std::string path = NumberedTable({});
    TDbfTable table;
    table.SetTableName(path);
    table.Open();  // shared read-write, as the wizard opens it
    // Stops on record 10 and not beyond it, so that the Next after the append has to discover
    // record 11.
    while (table.RecNo() < 10) {
        table.Next();
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must leave through _exit: returning would run the rest of the test and the
    // fixture's destructor in a second process. Its exit code tells the parent whether the write
    // worked.
    if (child == 0) {
        // Replace the end-of-file byte with two more records.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(-1, std::ios::end);
        // A record is a blank deletion mark and three digits, four bytes in all, so this is
        // records 11 and 12 and a new end-of-file byte.
        file << "  11  12\x1A";
        file.close();
        ::_exit(file.fail() ? 1 : 0);
    }
    int status = 0;
    // Waiting here makes sure the append is complete before the parent counts again.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The child did not touch the record count in the header, so 12 can only come from the length
    // of the file.
    EXPECT_EQ(table.RecordCount(), 12);
    table.Next();
    EXPECT_FALSE(table.Eof());
    EXPECT_EQ(table.RecNo(), 11);
    EXPECT_EQ(table.Fields(0).AsInteger(), 11);
    table.Next();
    EXPECT_EQ(table.RecNo(), 12);
    table.Next();
    EXPECT_TRUE(table.Eof());
}

TEST_F(DbfTableTest, ExclusiveAccessAndTableLock)
{
    TDbfTable table;
    table.SetTableName(NumberedTable({}));
    table.Open();
    EXPECT_TRUE(table.LockTable(false));
    table.UnlockTable();
    // Unlike in the test of a closed table, the switch happens with the file open: the table stays
    // writable, and all ten records can still be read.
    table.TryExclusive();
    EXPECT_TRUE(table.Exclusive());
    EXPECT_FALSE(table.ReadOnly());
    EXPECT_EQ(Walk(table).size(), 10u);
    table.EndExclusive();
    EXPECT_FALSE(table.Exclusive());
}

}  // namespace
}  // namespace tessomar::dbf
