// Writing tables: records appended, edited, deleted and recalled and read back; tables
// created at every level; several processes appending at once; a record held by another
// process; the lock stamp; memos written through blob streams and kept when an edit is
// cancelled; autoincrement values carried on from the file; a disk that fills up.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "core/date_time.h"
#include "core/errors.h"
#include "core/text.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_table.h"
#include "dbf/os_locks.h"
#include "table_bytes.h"

namespace tessomar::dbf {
namespace {

using namespace core;
using dataset::TFieldValue;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

const std::string kFixtures = TESSOMAR_FIXTURES_DIR;

std::string ReadAll(const std::string& path)
{
    std::ostringstream bytes;
    bytes << std::ifstream(path, std::ios::binary).rdbuf();
    return bytes.str();
}

std::uint32_t HeaderCount(const std::string& path)
{
    const std::string bytes = ReadAll(path);
    std::uint32_t count = 0;
    std::memcpy(&count, bytes.data() + dbf_format::kRecordCountOffset, sizeof count);
    return count;
}

TDateTime Date(int year, int month, int day)
{
    TDateTime value = 0;
    TryEncodeDate(year, month, day, value);
    return value;
}

// Runs `body` in a child process and answers its exit status (the body's result, 99 for an
// exception).
int InChild(const std::function<int()>& body)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        int code = 99;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Appends `each` records to the table in each of `processes` child processes at once;
// `fill` gives the values of record n of process p.
void AppendInProcesses(const std::string& path, int processes, int each,
                       const std::function<void(TDbfTable&, int p, int n)>& fill)
{
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        children.push_back(::fork());
        if (children.back() == 0) {
            int code = 1;
            try {
                TDbfTable table;
                table.SetTableName(path);
                table.Open();
                for (int n = 0; n < each; ++n) {
                    table.Append();
                    fill(table, p, n);
                    table.Post();
                }
                code = 0;
            } catch (...) {
            }
            ::_exit(code);
        }
    }
    for (const pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

class DbfTableWriteTest : public ::testing::Test {
protected:
    // A table created from dataset field definitions: NAME C(20), QTY N(8,2), BORN D,
    // OK L, NOTE M.
    std::string CreatePeople(int level, const std::string& name = "people.dbf")
    {
        TDbfTable table;
        table.SetTableName(dir_.File(name));
        table.SetTableLevel(level);
        table.FieldDefs().Add("NAME", ftString, 20, false);
        table.FieldDefs().Add("QTY", ftFloat, 8, false).Precision = 2;
        table.FieldDefs().Add("BORN", ftDate, 0, false);
        table.FieldDefs().Add("OK", ftBoolean, 0, false);
        table.FieldDefs().Add("NOTE", ftMemo, 0, false);
        table.CreateTable();
        return table.FullTableName();
    }

    // Creates a table of one field (named after its file) at a level and opens it.
    void CreateOneField(TDbfTable& table, const std::string& name, int level, TFieldType type,
                        int size)
    {
        table.SetTableName(dir_.File(name + ".dbf"));
        table.SetTableLevel(level);
        table.FieldDefs().Add(AsciiUpperCase(name), type, size, false);
        table.CreateTable();
        table.Open();
    }

    static void Open(TDbfTable& table, const std::string& path)
    {
        table.SetTableName(path);
        table.Open();
    }

    static void AppendPerson(TDbfTable& table, const std::string& name, double qty,
                             const std::string& note)
    {
        table.Append();
        table.FieldByName("NAME").SetValue(name);
        table.FieldByName("QTY").SetValue(qty);
        table.FieldByName("BORN").SetValue(Date(1970, 1, 31));
        table.FieldByName("OK").SetValue(true);
        table.FieldByName("NOTE").SetValue(note);
        table.Post();
    }

    static std::vector<std::string> Column(TDbfTable& table, const std::string& field)
    {
        std::vector<std::string> values;
        for (table.First(); !table.Eof(); table.Next()) {
            values.push_back(table.FieldByName(field).AsString());
        }
        return values;
    }

    std::string CopyFixture(const std::string& name)
    {
        const std::string path = dir_.File(name);
        fs::copy_file(kFixtures + "/" + name, path);
        return path;
    }

    testing::TTempDir dir_{"dbf_write"};
};

TEST_F(DbfTableWriteTest, AppendEditDeleteAndUndeleteReadBack)
{
    const std::string path = CreatePeople(4);
    {
        TDbfTable table;
        Open(table, path);
        ASSERT_TRUE(table.CanModify());
        AppendPerson(table, "Ada", 12.5, "first note");
        AppendPerson(table, "Bob", -3, "second note");
        EXPECT_EQ(table.PhysicalRecNo(), 2);

        table.First();
        table.Edit();
        table.FieldByName("NAME").SetValue(std::string("Ada Lovelace"));
        table.FieldByName("NOTE").SetValue(std::string("a longer note than before, in new blocks"));
        table.Post();

        table.Last();
        table.Delete();
        EXPECT_EQ(table.ExactRecordCount(), 1);
    }
    // The file ends with the last record and the end-of-file byte; the header counts both.
    const std::string bytes = ReadAll(path);
    EXPECT_EQ(HeaderCount(path), 2u);
    EXPECT_EQ(static_cast<std::uint8_t>(bytes.back()), dbf_format::kEndOfFile);

    TDbfTable table;
    table.SetShowDeleted(true);
    Open(table, path);
    EXPECT_EQ(Column(table, "NAME"), (std::vector<std::string>{"Ada Lovelace", "Bob"}));
    EXPECT_EQ(Column(table, "QTY"), (std::vector<std::string>{"12.50", "-3.00"}));
    EXPECT_EQ(
        Column(table, "NOTE"),
        (std::vector<std::string>{"a longer note than before, in new blocks", "second note"}));
    EXPECT_EQ(Column(table, "OK"), (std::vector<std::string>{"True", "True"}));
    table.Last();
    EXPECT_TRUE(table.IsDeleted());
    table.Undelete();
    EXPECT_EQ(table.State(), dataset::dsEdit);
    table.Post();
    EXPECT_FALSE(table.IsDeleted());
    table.Close();
    table.SetShowDeleted(false);
    Open(table, path);
    EXPECT_EQ(table.ExactRecordCount(), 2);
}

TEST_F(DbfTableWriteTest, TablesCreatedAtEveryLevelReadBackTheirValues)
{
    for (const int level : {3, 4, 7, 25, 30}) {
        SCOPED_TRACE(level);
        const std::string path = CreatePeople(level, "level" + std::to_string(level) + ".dbf");
        {
            TDbfTable table;
            Open(table, path);
            AppendPerson(table, "Zoe", 1234.25, std::string("memo\0with a NUL", 15));
            AppendPerson(table, "", 0, "");
        }
        TDbfTable table;
        Open(table, path);
        EXPECT_EQ(table.TableLevel(), level);
        table.First();
        EXPECT_EQ(table.FieldByName("NAME").AsString(), "Zoe");
        EXPECT_DOUBLE_EQ(std::stod(table.FieldByName("QTY").AsString()), 1234.25);
        EXPECT_EQ(table.FieldByName("BORN").Value(), TFieldValue(Date(1970, 1, 31)));
        EXPECT_EQ(table.FieldByName("OK").Value(), TFieldValue(true));
        EXPECT_EQ(table.FieldByName("NOTE").AsString(), std::string("memo\0with a NUL", 15));
        table.Next();
        EXPECT_TRUE(table.FieldByName("NOTE").IsNull());
        table.Next();
        EXPECT_TRUE(table.Eof());
    }
}

TEST_F(DbfTableWriteTest, ValuesThatDoNotFitAreRefused)
{
    const std::string path = CreatePeople(4);
    TDbfTable table;
    Open(table, path);
    table.Append();
    EXPECT_THROW(table.FieldByName("QTY").SetValue(123456789.0), EDbfError);
    EXPECT_THROW(table.FieldByName("QTY").SetValue(dataset::TDecimal{"1234567.5"}), EDbfError);
    EXPECT_THROW(table.FieldByName("QTY").SetValue(std::string("12x")), EDbfError);
    table.FieldByName("QTY").SetValue(dataset::TDecimal{"-1234.5"});
    table.Post();
    EXPECT_EQ(table.FieldByName("QTY").AsString(), "-1234.50");

    // Currency keeps exact amounts of ten-thousandths.
    TDbfTable money;
    CreateOneField(money, "price", 30, ftCurrency, 0);
    for (const TFieldValue& value : {TFieldValue(dataset::TDecimal{"0.0003"}),
                                     TFieldValue(std::int64_t{-7}), TFieldValue(21.35)}) {
        money.Append();
        money.Fields(0).SetValue(value);
        money.Post();
    }
    EXPECT_EQ(Column(money, "PRICE"), (std::vector<std::string>{"0.0003", "-7", "21.35"}));

    // A date field stored shorter than a date: any date would be cut into another one.
    using namespace table_bytes;
    const std::string shortDate = dir_.File("short_date.dbf");
    std::ofstream(shortDate, std::ios::binary)
        << TableBytes(0x03, 0x03, {{"BORN", 'D', 4}, {"NAME", 'C', 3}}, {{"2024abc"}});
    TDbfTable dates;
    Open(dates, shortDate);
    dates.Edit();
    EXPECT_THROW(dates.FieldByName("BORN").SetValue(Date(2024, 2, 29)), EDbfError);
    dates.Cancel();

    // A dBase III memo ends at 0x1A: text holding it would read back cut.
    TDbfTable old;
    Open(old, CreatePeople(3, "old.dbf"));
    old.Append();
    old.FieldByName("NOTE").SetValue(
        std::string("before\x1a"
                    "after"));
    EXPECT_THROW(old.Post(), EDbfError);
    old.Cancel();
    EXPECT_EQ(old.PhysicalRecordCount(), 0);
}

// A number with more decimals than its field keeps is rounded half away from zero on its
// decimal digits, as the record codec rounds: exact decimals on all their digits, doubles on
// their 15 significant digits, whatever their nearest binary value.
TEST_F(DbfTableWriteTest, NumbersAreRoundedToTheFieldDecimalsHalfAwayFromZero)
{
    TDbfTable table;
    table.SetTableName(dir_.File("round.dbf"));
    table.SetTableLevel(3);
    table.FieldDefs().Add("SHORT", ftFloat, 8, false).Precision = 2;
    table.FieldDefs().Add("WIDE", ftFloat, 20, false).Precision = 2;
    table.CreateTable();
    table.Open();
    struct RoundCase {
        const char* Field;
        TFieldValue Value;
        std::string Text;
    };
    const RoundCase cases[] = {
        {"SHORT", dataset::TDecimal{"0.125"}, "0.13"},
        {"SHORT", dataset::TDecimal{"0.335"}, "0.34"},
        {"SHORT", dataset::TDecimal{"-1234.565"}, "-1234.57"},
        {"SHORT", dataset::TDecimal{"-0.004"}, "0.00"},
        {"SHORT", dataset::TDecimal{"9999.995"}, "10000.00"},
        {"SHORT", dataset::TDecimal{"12.344999"}, "12.34"},
        {"SHORT", 1.005, "1.01"},
        {"SHORT", -2.675, "-2.68"},
        {"WIDE", dataset::TDecimal{"1234567890123456.785"}, "1234567890123456.79"},
        {"WIDE", dataset::TDecimal{"-999999999999999.9951"}, "-1000000000000000.00"},
    };
    for (const RoundCase& c : cases) {
        SCOPED_TRACE(c.Text);
        table.Append();
        table.FieldByName(c.Field).SetValue(c.Value);
        table.Post();
        EXPECT_EQ(table.FieldByName(c.Field).AsString(), c.Text);
    }
    table.Append();
    EXPECT_THROW(table.FieldByName("SHORT").SetValue(dataset::TDecimal{"99999.995"}), EDbfError);
}

TEST_F(DbfTableWriteTest, ProcessesAppendingAtOnceGetDistinctRecords)
{
    constexpr int kProcesses = 4;
    constexpr int kEach = 2000;
    std::string path;
    {
        TDbfTable table;
        table.SetTableName(dir_.File("shared.dbf"));
        table.FieldDefs().Add("P", ftInteger, 0, false);
        table.FieldDefs().Add("N", ftInteger, 0, false);
        table.CreateTable();
        path = table.FullTableName();
    }
    AppendInProcesses(path, kProcesses, kEach, [](TDbfTable& table, int p, int n) {
        table.FieldByName("P").SetValue(std::int64_t{p});
        table.FieldByName("N").SetValue(std::int64_t{n});
    });
    EXPECT_EQ(HeaderCount(path), static_cast<std::uint32_t>(kProcesses * kEach));
    TDbfTable table;
    Open(table, path);
    std::set<std::pair<int, int>> seen;
    for (table.First(); !table.Eof(); table.Next()) {
        seen.emplace(std::stoi(table.FieldByName("P").AsString()),
                     std::stoi(table.FieldByName("N").AsString()));
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kProcesses * kEach));
    EXPECT_EQ(table.PhysicalRecordCount(), kProcesses * kEach);
}

TEST_F(DbfTableWriteTest, RecordHeldByAnotherProcessIsLocked)
{
    const std::string path = CreatePeople(4);
    TDbfTable table;
    Open(table, path);
    AppendPerson(table, "Ada", 1, "");
    AppendPerson(table, "Bob", 2, "");
    table.First();
    table.Edit();
    table.FieldByName("NAME").SetValue(std::string("held"));

    const int status = InChild([&] {
        // The data file's lock of record 1 is the byte far beyond its data.
        const int fd = ::open(path.c_str(), O_RDWR);
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        probe.l_start = 2147483647 - 1;
        probe.l_len = 1;
        if (::fcntl(fd, F_GETLK, &probe) != 0 || probe.l_type == F_UNLCK) return 2;
        TDbfTable other;
        Open(other, path);
        try {
            other.Edit();
            return 3;
        } catch (const EDbfError& error) {
            if (std::string(error.what()) != "Record locked.") return 4;
        }
        if (other.State() != dataset::dsBrowse) return 5;
        other.Next();
        other.Edit();  // record 2 is free
        other.FieldByName("NAME").SetValue(std::string("Bobby"));
        other.Post();
        return 0;
    });
    EXPECT_EQ(status, 0);
    table.Post();
    table.Next();
    // The edit starts from what the other process wrote.
    table.Edit();
    EXPECT_EQ(table.FieldByName("NAME").AsString(), "Bobby");
    table.Cancel();
    // Released: another process may edit record 1 now.
    EXPECT_EQ(InChild([&] {
                  TDbfTable other;
                  Open(other, path);
                  other.Edit();
                  return other.FieldByName("NAME").AsString() == "held" ? 0 : 1;
              }),
              0);
}

TEST_F(DbfTableWriteTest, LockFieldIsStampedAtEveryLock)
{
    const std::string path = dir_.File("stamped.dbf");
    TDbfTable table;
    table.SetTableName(path);
    table.FieldDefs().Add("NAME", ftString, 5, false);
    table.FieldDefs().Add("_DBASELOCK", ftString, 20, false);
    table.CreateTable();
    Open(table, path);
    table.Append();
    table.FieldByName("NAME").SetValue(std::string("x"));
    table.Post();
    // The lock field is the last field of the only record, before the end-of-file byte.
    const auto stamp = [&] {
        const std::string bytes = ReadAll(path);
        return bytes.substr(bytes.size() - 1 - 20, 20);
    };
    const auto counter = [](const std::string& field) {
        return static_cast<std::uint8_t>(field[0]) | static_cast<std::uint8_t>(field[1]) << 8;
    };
    const std::string appended = stamp();
    table.Edit();  // others see the stamp while the record is held
    const std::string locked = stamp();
    table.Cancel();
    EXPECT_EQ(counter(locked), (counter(appended) + 1) & 0xFFFF);
    std::string user = LockUserName().substr(0, 12);
    user.resize(12, ' ');
    EXPECT_EQ(locked.substr(8), user);
    EXPECT_TRUE(IsValidDate(2000, static_cast<std::uint8_t>(locked[6]),
                            static_cast<std::uint8_t>(locked[7])));
}

TEST_F(DbfTableWriteTest, ChangedMemosGoToNewBlocks)
{
    const std::string path = CreatePeople(4);
    const std::string stored = "the stored memo, long enough to be rewritten in place";
    TDbfTable table;
    Open(table, path);
    AppendPerson(table, "Ada", 1, stored);
    const std::string memoPath = dir_.File("people.dbt");
    const std::string memoBefore = ReadAll(memoPath);

    table.Edit();
    table.FieldByName("NOTE").SetValue(std::string("short"));
    table.Cancel();
    EXPECT_EQ(table.FieldByName("NOTE").AsString(), stored);

    // Should the record's write fail after the memo went out, the record would still name
    // blocks holding its old memo: the new one never overwrites them.
    table.Edit();
    table.FieldByName("NOTE").SetValue(std::string("short"));
    table.Post();
    EXPECT_EQ(table.FieldByName("NOTE").AsString(), "short");
    const std::string memoAfter = ReadAll(memoPath);
    ASSERT_GT(memoAfter.size(), memoBefore.size());
    // Past the header (whose next free block moved on) every byte stays.
    EXPECT_EQ(memoAfter.substr(512, memoBefore.size() - 512), memoBefore.substr(512));
    table.Close();
    Open(table, path);
    EXPECT_EQ(table.FieldByName("NOTE").AsString(), "short");
}

TEST_F(DbfTableWriteTest, VisualFoxProAutoIncrementGoesOnFromTheFile)
{
    if (!fs::exists(kFixtures)) GTEST_SKIP() << "no fixture folder at " << kFixtures;
    const std::string path = CopyFixture("vfp_autoinc_currency_nullflags.dbf");
    for (const int expected : {78, 79}) {
        // Each time a fresh table object: the next value is the file's.
        TDbfTable table;
        Open(table, path);
        ASSERT_TRUE(table.CanModify());
        table.Append();
        table.FieldByName("PRODUCTNAM").SetValue(std::string("new"));
        table.Post();
        EXPECT_EQ(table.FieldByName("PRODUCTID").AsString(), std::to_string(expected));
    }
    {
        TDbfTable table;
        Open(table, path);
        table.Last();
        EXPECT_EQ(table.FieldByName("PRODUCTID").AsString(), "79");
        EXPECT_EQ(table.FieldByName("PRODUCTNAM").AsString(), "new");
        EXPECT_EQ(table.PhysicalRecordCount(), 79);
    }
    // Processes appending at once never hand out the same number.
    constexpr int kEach = 50;
    AppendInProcesses(path, 3, kEach, [](TDbfTable&, int, int) {});
    TDbfTable table;
    Open(table, path);
    std::set<int> ids;
    for (table.First(); !table.Eof(); table.Next()) {
        ids.insert(std::stoi(table.FieldByName("PRODUCTID").AsString()));
    }
    EXPECT_EQ(ids.size(), 79u + 3 * kEach);
    EXPECT_EQ(*ids.rbegin(), 79 + 3 * kEach);
}

// Visual FoxPro marks binary text with a flag bit that autoincrement fields also carry:
// only the integer field counts up, whatever the step bytes of the others hold.
TEST_F(DbfTableWriteTest, VisualFoxProAutoIncrementFillsOnlyIntegers)
{
    using namespace table_bytes;
    std::string bytes =
        TableBytes(0x30, 0x03, {{"ID", 'I', 4}, {"CODE", 'C', 4}, {"BIN", 'Q', 6}}, {});
    const auto flag = [&bytes](int field, std::uint8_t flags, std::uint8_t next) {
        char* descriptor = &bytes[32 + 32 * static_cast<std::size_t>(field)];
        descriptor[18] = static_cast<char>(flags);
        descriptor[19] = static_cast<char>(next);
        descriptor[23] = 1;  // the step
    };
    flag(0, 0x0C, 5);
    flag(1, 0x04, 9);
    flag(2, 0x04, 9);
    const std::string path = dir_.File("vfp_flags.dbf");
    std::ofstream(path, std::ios::binary) << bytes;
    TDbfTable table;
    Open(table, path);
    table.Append();
    table.FieldByName("CODE").SetValue(std::string("ab"));
    table.FieldByName("BIN").SetValue(std::string("\x01\x02", 2));
    table.Post();
    table.Close();
    Open(table, path);
    EXPECT_EQ(table.FieldByName("ID").AsString(), "5");
    EXPECT_EQ(table.FieldByName("CODE").AsString(), "ab");
    EXPECT_EQ(table.FieldByName("BIN").AsString().substr(0, 2), std::string("\x01\x02", 2));
}

TEST_F(DbfTableWriteTest, DBase7AutoIncrementStartsAtOneAndGoesOn)
{
    const std::string path = dir_.File("seven.dbf");
    {
        TDbfTable table;
        table.SetTableName(path);
        table.SetTableLevel(7);
        table.FieldDefs().Add("ID", ftAutoInc, 0, false);
        table.FieldDefs().Add("NAME", ftString, 5, false);
        table.CreateTable();
    }
    for (int round = 0; round < 2; ++round) {
        TDbfTable table;
        Open(table, path);
        table.Append();
        table.Post();
        table.Append();
        table.Post();
    }
    TDbfTable table;
    Open(table, path);
    EXPECT_EQ(Column(table, "ID"), (std::vector<std::string>{"1", "2", "3", "4"}));
}

TEST_F(DbfTableWriteTest, CopyFromGivesATableWithTheSameValues)
{
    if (!fs::exists(kFixtures)) GTEST_SKIP() << "no fixture folder at " << kFixtures;
    struct Case {
        const char* Name;
        int Level;
    };
    for (const auto& [name, level] :
         {Case{"dbase3plus_cars_memo.dbf", 4}, Case{"vfp_autoinc_currency_nullflags.dbf", 30}}) {
        SCOPED_TRACE(name);
        TDbfTable source;
        source.SetReadOnly(true);
        source.SetTableName(kFixtures + "/" + name);
        const std::string copy = dir_.File(std::string("copy_") + name);
        TDbfTable table;
        table.CopyFrom(source, copy, false, level);
        EXPECT_FALSE(table.Active());
        Open(table, copy);
        ASSERT_EQ(table.FieldCount(), source.FieldCount());
        int records = 0;
        for (source.First(), table.First(); !source.Eof(); source.Next(), table.Next()) {
            ASSERT_FALSE(table.Eof());
            ++records;
            for (int i = 0; i < source.FieldCount(); ++i) {
                SCOPED_TRACE(source.Fields(i).FieldName());
                const std::string theirs = source.Fields(i).AsString();
                const std::string ours = table.Fields(i).AsString();
                // Numbers may be stored in another form (digits for binary), not another value.
                if (!theirs.empty() &&
                    theirs.find_first_not_of("-.0123456789") == std::string::npos) {
                    EXPECT_DOUBLE_EQ(std::stod(ours), std::stod(theirs));
                } else {
                    EXPECT_EQ(ours, theirs);
                }
            }
        }
        EXPECT_TRUE(table.Eof());
        EXPECT_EQ(table.PhysicalRecordCount(), records);
    }
}

// A Visual FoxPro varchar field marks a shorter value by a length byte and a null flag; a
// table without null flags cannot, and pads the value instead.
TEST_F(DbfTableWriteTest, VarcharWithoutNullFlagsReadsBackAsWritten)
{
    using namespace table_bytes;
    const std::string path = dir_.File("varchar.dbf");
    std::ofstream(path, std::ios::binary) << TableBytes(0x30, 0x03, {{"V", 'V', 6}}, {{"abcdef"}});
    TDbfTable table;
    Open(table, path);
    table.Edit();
    table.Fields(0).SetValue(std::string("ab"));
    table.Post();
    table.Close();
    Open(table, path);
    EXPECT_EQ(table.Fields(0).AsString(), "ab    ");  // no length byte read as text
}

TEST_F(DbfTableWriteTest, VarbinaryValuesReadBackAsWritten)
{
    TDbfTable table;
    CreateOneField(table, "bin", 30, ftVarBytes, 8);
    const std::string bytes("\x01\x00\xFF", 3);
    table.Append();
    table.Fields(0).SetValue(bytes);
    table.Post();
    table.Close();
    table.Open();
    EXPECT_EQ(table.Fields(0).Value(), TFieldValue(bytes));
}

TEST_F(DbfTableWriteTest, OemCodePageTablesAreWritable)
{
    using namespace table_bytes;
    const std::string path = dir_.File("cp437.dbf");
    std::ofstream(path, std::ios::binary)
        << TableBytes(0x03, 0x01, {{"T", 'C', 4}}, {{"\x81\x82"}});
    TDbfTable table;
    Open(table, path);
    EXPECT_EQ(table.CodePage(), 437u);
    EXPECT_TRUE(table.CanModify());
    EXPECT_EQ(table.Fields(0).AsString(), "\x81\x82");
    table.Edit();
    table.Fields(0).SetValue(std::string("\x9A"));
    table.Post();
    table.Close();
    Open(table, path);
    EXPECT_EQ(table.Fields(0).AsString(), "\x9A");
}

// Appends (with memos) in a child whose files may grow only so far: the failing append
// reports the full disk, the table keeps every record written before it, whole and
// readable, and once there is room again appends go on without the old failure.
TEST_F(DbfTableWriteTest, FullDiskDuringAppendsReachesTheCallerAndLosesNothing)
{
    struct Case {
        const char* Name;
        std::size_t MemoLength;
        rlim_t FileLimit;
    };
    for (const Case c : {Case{"records", 0, 4000}, Case{"memos", 1000, 8000}}) {
        SCOPED_TRACE(c.Name);
        const std::string path = CreatePeople(4, std::string(c.Name) + ".dbf");
        const std::string note(c.MemoLength, 'm');
        const int written = InChild([&] {
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            const rlim_t hard = limit.rlim_max;
            limit.rlim_cur = c.FileLimit;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            TDbfTable table;
            Open(table, path);
            int count = 0;
            try {
                for (;; ++count) AppendPerson(table, "p" + std::to_string(count), count, note);
            } catch (const EDbfWriteError& error) {
                if (std::string(error.what()).find("(Disk full?)") == std::string::npos) {
                    return 100;
                }
            }
            table.Cancel();
            limit.rlim_cur = hard;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            AppendPerson(table, "after", 0, note);  // the old failure is not blamed on it
            return count + 1;
        });
        ASSERT_GT(written, 1);
        ASSERT_LT(written, 99);
        EXPECT_EQ(HeaderCount(path), static_cast<std::uint32_t>(written));
        TDbfTable table;
        Open(table, path);
        std::vector<std::string> names = Column(table, "NAME");
        ASSERT_EQ(names.size(), static_cast<std::size_t>(written));
        EXPECT_EQ(names.back(), "after");
        std::vector<std::string> notes = Column(table, "NOTE");
        for (const std::string& value : notes) EXPECT_EQ(value, note);
    }
}

}  // namespace
}  // namespace tessomar::dbf
