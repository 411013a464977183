// Packing, zapping and restructuring tables: records kept and moved, numbers aligned on
// their point and too wide ones refused, backups of changed layouts, exclusive use held
// against other opens in any process, and a process killed at every step of a rebuild
// leaving a table that opens with all its records.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "core/errors.h"
#include "dbf/dbf_file.h"
#include "dbf/dbf_table.h"
#include "dbf/file_swap.h"
#include "table_bytes.h"

namespace tessomar::dbf {
namespace {

using namespace core;
using table_bytes::FieldSpec;
using table_bytes::Row;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

// Builds small tables, either byte by byte or through TDbfTable, rebuilds them by packing,
// restructuring or zapping, and reads the result back through a new open. The rebuild usually sits
// in an inner block, because its exclusive open has to end before Visible or Column can open the
// same table. Tests about other processes fork a child that reports through its exit status, which
// ExitStatus turns into one number. The crash test adds a hook that kills the child at a chosen
// file step.
const std::string kFixtures = TESSOMAR_FIXTURES_DIR;

// Waits for the child and folds both ways of ending into one number: its exit code, or 128 plus
// the signal, so SIGKILL (9) gives 137. Call it once for a child, as the wait also reaps it.
int ExitStatus(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class TablePackTest : public ::testing::Test {
protected:
    std::string WriteTable(const std::string& name, const std::vector<FieldSpec>& fields,
                           const std::vector<Row>& rows)
    {
        const std::string path = dir_.File(name);
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete when the path is returned. An existing file of that name is overwritten.
        std::ofstream(path, std::ios::binary) << table_bytes::TableBytes(0x03, 0, fields, rows);
        return path;
    }

    // NAME C(10), QTY N(8,2), NOTE M: a memo in every record, the second one deleted.
    std::string CreateOrders(const std::string& name = "orders.dbf", int level = 4)
    {
        TDbfTable table;
        table.SetTableName(dir_.File(name));
        table.SetTableLevel(level);
        table.FieldDefs().Add("NAME", ftString, 10, false);
        // Add returns the new definition, so the two decimals are set on it directly.
        table.FieldDefs().Add("QTY", ftFloat, 8, false).Precision = 2;
        table.FieldDefs().Add("NOTE", ftMemo, 0, false);
        table.CreateTable();
        table.Open();
        for (const char* who : {"Ada", "Bob", "Cy", "Di"}) {
            table.Append();
            table.FieldByName("NAME").SetValue(std::string(who));
            table.FieldByName("QTY").SetValue(12.5);
            table.FieldByName("NOTE").SetValue(std::string("note of ") + who);
            table.Post();
        }
        // First and then Next stand on the second record, Bob. Tests that read visible records
        // therefore expect Ada, Cy and Di, while the physical count before a pack is 4.
        table.First();
        table.Next();
        table.Delete();
        return table.FullTableName();
    }

    // "NAME=NOTE" for every visible record, in file order.
    static std::vector<std::string> Visible(const std::string& path)
    {
        // Deleted records are not asked for, so they stay out of the list. Opening also finishes a
        // swap that a crash interrupted, which the crash test relies on.
        TDbfTable table;
        table.SetTableName(path);
        table.SetReadOnly(true);
        table.Open();
        std::vector<std::string> rows;
        for (table.First(); !table.Eof(); table.Next()) {
            rows.push_back(table.FieldByName("NAME").AsString() + "=" +
                           table.FieldByName("NOTE").AsString());
        }
        return rows;
    }

    // Unlike Visible, this shows deleted records too, so a shorter list proves that they are
    // physically gone and not merely hidden.
    static std::vector<std::string> Column(const std::string& path, const std::string& field)
    {
        TDbfTable table;
        table.SetTableName(path);
        table.SetReadOnly(true);
        table.SetShowDeleted(true);
        table.Open();
        std::vector<std::string> values;
        for (table.First(); !table.Eof(); table.Next()) {
            values.push_back(table.FieldByName(field).AsString());
        }
        return values;
    }

    // The caller owns the file, and letting the pointer go closes it. An error from Open reaches
    // the caller, which the exclusive-use tests depend on.
    static std::unique_ptr<TDbfFile> OpenFile(const std::string& path, TPagedFileMode mode)
    {
        auto file = std::make_unique<TDbfFile>();
        file->SetFileName(path);
        file->SetMode(mode);
        file->Open();
        return file;
    }

    // The table's fields with one changed: its name, letter, size and decimals.
    static TDbfFieldDefs Reshaped(const TDbfFile& file, const std::string& name, char letter,
                                  int size, int decimals)
    {
        TDbfFieldDefs defs;
        defs.SetVersion(file.DbfVersion());
        for (int i = 0; i < file.FieldDefs().Count(); ++i) {
            const TDbfFieldDef& old = file.FieldDefs()[i];
            TDbfFieldDef& def = defs.AddFieldDef();
            def.SetFieldName(old.FieldName());
            def.SetNativeFieldType(old.FieldName() == name ? letter : old.NativeFieldType());
            def.SetSize(old.FieldName() == name ? size : old.Size());
            def.SetPrecision(old.FieldName() == name ? decimals : old.Precision());
            // Ties the new field to the old one by position, so its values are carried over
            // whatever else about the field changes.
            def.SetCopyFrom(i);
        }
        return defs;
    }

    testing::TTempDir dir_{"dbf_pack"};
};

TEST_F(TablePackTest, FastPackMovesTheLastRecordsIntoTheGaps)
{
    const std::vector<FieldSpec> fields{{"NAME", 'C', 4}};
    struct Case {
        std::vector<Row> Rows;
        std::vector<std::string> Kept;
    };
    // In the first case the gap left by B is filled with the last record, D, which gives A, D, C:
    // file order is not kept. A table without gaps stays as it is, and one with only deleted
    // records ends up empty.
    const std::vector<Case> cases{
        {{{"A"}, {"B", true}, {"C"}, {"D"}}, {"A", "D", "C"}},
        {{{"A"}, {"B"}}, {"A", "B"}},
        {{}, {}},
        {{{"A", true}, {"B", true}}, {}},
    };
    for (const Case& c : cases) {
        const std::string path = WriteTable("fast.dbf", fields, c.Rows);
        {
            // The block ends the exclusive open before Column opens the table again.
            auto file = OpenFile(path, pfExclusiveOpen);
            file->FastPackTable();
        }
        EXPECT_EQ(Column(path, "NAME"), c.Kept);
        fs::remove(path);
    }
}

TEST_F(TablePackTest, PackKeepsTheActiveRecordsWithTheirMemosAndLeavesNoBackup)
{
    for (const int level : {3, 4, 7, 25, 30}) {
        SCOPED_TRACE(level);
        const std::string path = CreateOrders("orders.dbf", level);
        {
            TDbfTable table;
            table.SetTableName(path);
            table.SetExclusive(true);
            table.Open();
            table.PackTable();
            // Four records were written and Bob was deleted, so three remain.
            EXPECT_EQ(table.ExactRecordCount(), 3);
        }
        EXPECT_THAT(Visible(path),
                    ElementsAre("Ada=note of Ada", "Cy=note of Cy", "Di=note of Di"));
        EXPECT_EQ(Column(path, "NAME").size(), 3u);
        // Only the table and its memo file are left.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_.File("")), {}), 2);
        // The folder is emptied so that the next level's count of two files starts from nothing.
        for (const auto& entry : fs::directory_iterator(dir_.File(""))) fs::remove(entry.path());
    }
}

// Records are read and written in runs of many: a table of many runs keeps every record
// in order across their edges.
TEST_F(TablePackTest, PackOfALargeTableKeepsEveryRecordInOrder)
{
    std::vector<Row> rows;
    std::vector<std::string> kept;
    for (int n = 0; n < 5000; ++n) {
        // Numbers 3, 10, 17 and so on are deleted, 714 of the 5000, so 4286 records must come back
        // in their old order.
        rows.push_back({"R" + std::to_string(n), n % 7 == 3});
        if (n % 7 != 3) kept.push_back("R" + std::to_string(n));
    }
    const std::string path = WriteTable("large.dbf", {{"NAME", 'C', 40}}, rows);
    {
        auto file = OpenFile(path, pfExclusiveOpen);
        // Null definitions keep the present layout, and true drops the deleted records.
        file->RestructureTable(nullptr, true);
    }
    EXPECT_EQ(Column(path, "NAME"), kept);
}

TEST_F(TablePackTest, RebuildingNeedsExclusiveAccess)
{
    const std::string path = CreateOrders();
    auto file = OpenFile(path, pfReadWriteOpen);
    const std::string message = "Exclusive access is required for this operation.";
    // The three operations are tried on one file under shared access. ADD_FAILURE does not leave
    // the test, so the later ones are still tried if an earlier one is accepted.
    for (const auto& rebuild :
         std::vector<std::function<void()>>{[&] { file->RestructureTable(nullptr, true); },
                                            [&] { file->Zap(); }, [&] { file->FastPackTable(); }}) {
        try {
            rebuild();
            ADD_FAILURE() << "rebuilt under shared access";
        } catch (const EDbfError& error) {
            EXPECT_EQ(std::string(error.what()), message);
        }
    }
    // Bob's deleted record is still counted, so none of the refused calls removed anything.
    EXPECT_EQ(file->RecordCount(), 4);
}

TEST_F(TablePackTest, ChangedLayoutKeepsTheOldTableAsBackup)
{
    const std::string path = CreateOrders();
    {
        auto file = OpenFile(path, pfExclusiveOpen);
        TDbfFieldDefs defs = Reshaped(*file, "NAME", 'C', 30, 0);
        file->RestructureTable(&defs, false);
        // The open object already describes the new layout, without being closed and opened again.
        EXPECT_EQ(file->FieldDefs()[0].Size(), 30);
    }
    EXPECT_THAT(Visible(path), ElementsAre("Ada=note of Ada", "Cy=note of Cy", "Di=note of Di"));
    // The backup is a complete table under the name with _1 added. Its notes can be read, so it
    // has a working memo file of its own.
    EXPECT_THAT(Visible(dir_.File("orders_1.dbf")),
                ElementsAre("Ada=note of Ada", "Cy=note of Cy", "Di=note of Di"));
    EXPECT_TRUE(fs::exists(dir_.File("orders_1.dbt")));
    // One restructure makes one backup; a second number would mean that the swap ran twice or left
    // a working file behind.
    EXPECT_FALSE(fs::exists(dir_.File("orders_2.dbf")));
}

TEST_F(TablePackTest, DroppingAFieldAnIndexReadsIsRefusedBeforeAnythingChanges)
{
    const std::string path = CreateOrders();
    {
        TDbfTable table;
        table.SetTableName(path);
        table.SetExclusive(true);
        table.Open();
        // The index is made in its own block, so the table is closed before the exclusive open
        // below, which then meets an index on QTY.
        table.AddIndex("BYQTY", "QTY", {});
    }
    auto file = OpenFile(path, pfExclusiveOpen);
    TDbfFieldDefs defs;
    defs.SetVersion(file->DbfVersion());
    for (const int kept : {0, 2}) {  // NAME and NOTE; QTY goes
        const TDbfFieldDef& old = file->FieldDefs()[kept];
        TDbfFieldDef& def = defs.AddFieldDef();
        def.SetFieldName(old.FieldName());
        def.SetNativeFieldType(old.NativeFieldType());
        def.SetSize(old.Size());
        // This is the position in the old table: NOTE is field 2 there but becomes field 1 of the
        // new layout.
        def.SetCopyFrom(kept);
    }
    try {
        file->RestructureTable(&defs, false);
        FAIL() << "a layout its index cannot read was accepted";
    } catch (const EDbfError& error) {
        EXPECT_THAT(error.what(),
                    HasSubstr("The index BYQTY (key QTY) does not fit the new fields"));
    }
    // The exclusive open must end before Visible can open the table.
    file.reset();
    EXPECT_THAT(Visible(path), ElementsAre("Ada=note of Ada", "Cy=note of Cy", "Di=note of Di"));
    // No backup exists, so the refusal came before any file was put in place of another.
    EXPECT_FALSE(fs::exists(dir_.File("orders_1.dbf")));
}

TEST_F(TablePackTest, NumbersAreAlignedOnTheirPointAndNeverLoseDigits)
{
    struct Case {
        std::string Stored;  // in an N(8,2) field
        char Letter;
        int Size;
        int Decimals;
        TNumberOverflow Overflow;
        std::string Expected;  // the new field's bytes; empty: refused
    };
    // The point fixes the place of the digits. N(7,1) leaves 5 places before it, so 123.45 becomes
    // "  123.4", the extra decimal being cut. N(10,3) leaves 6 and fills the missing decimal with
    // a blank. N(6,2) leaves 3: 45.67 fits, but 12345.67 needs 5 and -345.67 needs 4 with its
    // sign, so both are refused, or turned into asterisks where the case asks for it.
    const std::vector<Case> cases{
        {"  123.45", 'N', 7, 1, noRefuse, "  123.4"},
        {"  123.45", 'N', 10, 3, noRefuse, "   123.45 "},
        {"  123.45", 'N', 5, 0, noRefuse, "  123"},
        {"12345.67", 'N', 6, 2, noRefuse, ""},
        {"12345.67", 'N', 6, 2, noAsterisks, "******"},
        {" -345.67", 'N', 6, 2, noRefuse, ""},
        {"   45.67", 'N', 6, 2, noRefuse, " 45.67"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Stored + " into " + c.Letter + std::to_string(c.Size));
        // The second record, 1.00, fits each of these layouts, so the outcome depends on the first
        // record alone.
        const std::string path =
            WriteTable("nums.dbf", {{"QTY", 'N', 8, 2}}, {{c.Stored}, {"    1.00"}});
        {
            auto file = OpenFile(path, pfExclusiveOpen);
            TDbfFieldDefs defs = Reshaped(*file, "QTY", c.Letter, c.Size, c.Decimals);
            if (c.Expected.empty()) {
                EXPECT_THROW(file->RestructureTable(&defs, false, c.Overflow), EDbfError);
            } else {
                file->RestructureTable(&defs, false, c.Overflow);
                std::string bytes(static_cast<std::size_t>(c.Size), '\0');
                // Raw bytes are read, since the padding is part of what is tested. The added 1
                // steps over the deletion flag to QTY, the only field.
                file->ReadBlock(bytes.data(), c.Size, file->CalcPageOffset(1) + 1);
                EXPECT_EQ(bytes, c.Expected);
            }
        }
        if (c.Expected.empty()) {
            // Refused: the table as it was, and nothing left beside it.
            EXPECT_EQ(Column(path, "QTY").front().substr(0, 5),
                      c.Stored.substr(0, 5) == "12345" ? "12345" : "-345.");
            // Only the table itself is left, so a refused restructure leaves neither a backup nor
            // a half-written file.
            EXPECT_EQ(std::distance(fs::directory_iterator(dir_.File("")), {}), 1);
        }
        // An accepted case leaves a backup, which would spoil the file count of a later refused
        // case.
        for (const auto& entry : fs::directory_iterator(dir_.File(""))) fs::remove(entry.path());
    }
}

TEST_F(TablePackTest, ZapEmptiesTheTable)
{
    const std::string path = CreateOrders();
    {
        TDbfTable table;
        table.SetTableName(path);
        table.SetExclusive(true);
        table.Open();
        table.Zap();
    }
    // Column shows deleted records as well, so Bob's record is gone too.
    EXPECT_TRUE(Column(path, "NAME").empty());
}

// Exclusive use keeps out every other open of the table, in another process or in this
// one, and a shared open keeps an exclusive one out.
TEST_F(TablePackTest, ExclusiveUseExcludesEveryOtherOpen)
{
    const std::string path = CreateOrders();
    // Each of three ways to hold the table meets two ways to ask for it. Sharing works only when
    // neither side is exclusive: read-only then read-write passes, read-only then exclusive is
    // refused.
    for (const TPagedFileMode held : {pfReadWriteOpen, pfReadOnly, pfExclusiveOpen}) {
        for (const TPagedFileMode asked : {pfReadWriteOpen, pfExclusiveOpen}) {
            const bool mayShare = held != pfExclusiveOpen && asked != pfExclusiveOpen;
            SCOPED_TRACE(std::to_string(held) + " then " + std::to_string(asked));
            // The holder lives until the end of the round, so it is open during both attempts, the
            // one in this process and the one in the child.
            auto holder = OpenFile(path, held);
            if (mayShare) {
                // The second open is dropped at the end of the statement, so only the holder is
                // left when the child tries.
                EXPECT_NO_THROW(OpenFile(path, asked));
            } else {
                EXPECT_THROW(OpenFile(path, asked), EFOpenError);
            }
            const pid_t child = ::fork();
            if (child == 0) {
                try {
                    // The child exits with 0 if the open worked, 1 if it was refused and 2 for any
                    // other error, so an unrelated failure is not taken for a refusal.
                    OpenFile(path, asked);
                    ::_exit(0);
                } catch (const EFOpenError&) {
                    ::_exit(1);
                } catch (...) {
                    ::_exit(2);
                }
            }
            EXPECT_EQ(ExitStatus(child), mayShare ? 0 : 1);
        }
    }
}

TEST_F(TablePackTest, TryExclusiveFailsWhileAnotherProcessHasTheTableOpen)
{
    const std::string path = CreateOrders();
    // Two pipes set the order: the child reports that it has the table open, then keeps it open
    // until the parent sends a byte back.
    int toParent[2];
    int toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        auto file = OpenFile(path, pfReadWriteOpen);
        char byte = 'o';
        (void)!::write(toParent[1], &byte, 1);
        (void)!::read(toChild[0], &byte, 1);
        ::_exit(0);
    }
    char byte = 0;
    // Blocks until the child has opened the table; without this the attempt below could come first
    // and succeed.
    ASSERT_EQ(::read(toParent[0], &byte, 1), 1);
    auto file = OpenFile(path, pfReadWriteOpen);
    // A failed attempt does not throw. The file stays open with shared access, and a rebuild is
    // refused as before.
    file->TryExclusive();
    EXPECT_TRUE(file->IsSharedAccess());
    EXPECT_THROW(file->RestructureTable(nullptr, true), EDbfError);
    (void)!::write(toChild[1], &byte, 1);
    // Waiting for the child to end makes sure that its open is gone before the second attempt,
    // which must now succeed.
    EXPECT_EQ(ExitStatus(child), 0);
    file->TryExclusive();
    EXPECT_FALSE(file->IsSharedAccess());
    for (const int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) ::close(fd);
}

// A record lock survives another object of the same file closing, in this process.
TEST_F(TablePackTest, ClosingAnotherOpenKeepsTheRecordLocks)
{
    const std::string path = CreateOrders();
    auto editor = OpenFile(path, pfReadWriteOpen);
    ASSERT_TRUE(editor->LockPage(3, false));
    // Opens the table a second time and closes it at once. With traditional POSIX record locks,
    // closing any descriptor of a file drops all the locks the process holds on it, which would
    // lose the editor's lock on record 3.
    OpenFile(path, pfReadWriteOpen).reset();
    const pid_t child = ::fork();
    if (child == 0) {
        try {
            auto other = OpenFile(path, pfReadWriteOpen);
            ::_exit(other->LockPage(3, false) ? 0 : 1);
        } catch (...) {
            ::_exit(2);
        }
    }
    // 1 means that the child could open the table but not lock record 3. 0 would mean that the
    // lock was lost, and 2 that something else failed.
    EXPECT_EQ(ExitStatus(child), 1);
}

// Set only in the forked child, which has its own copy, so the parent's value stays 0.
int stepsLeft = 0;

// Counts the file steps down and kills the process at the chosen one: with a count of 1 it dies at
// the first step. SIGKILL cannot be caught, so no handler or destructor tidies up, just as in a
// real crash.
void KillAtStep(const char*)
{
    if (--stepsLeft == 0) ::kill(::getpid(), SIGKILL);
}

// The process is killed before each file step in turn, until one run gets through; every
// time the table opens with all its visible records and memos.
TEST_F(TablePackTest, KilledAtAnyStepTheTableOpensWhole)
{
    const std::vector<std::string> expected{"Ada=note of Ada", "Cy=note of Cy", "Di=note of Di"};
    for (const bool restructure : {false, true}) {
        bool finished = false;
        int kills = 0;
        // The step at which the child dies moves on by one each round. The loop ends at the first
        // run that has fewer steps than that and so exits normally.
        for (int step = 1; !finished && step < 100; ++step) {
            SCOPED_TRACE((restructure ? "restructure, step " : "pack, step ") +
                         std::to_string(step));
            // A new folder for each round keeps the remains of one killed run out of the next.
            const testing::TTempDir dir("dbf_pack_kill");
            const std::string original = CreateOrders("kill.dbf");
            const std::string path = dir.File("kill.dbf");
            // Table and memo file move together. This also frees the names in the first folder, so
            // CreateOrders can use them again in the next round.
            fs::rename(original, path);
            fs::rename(dir_.File("kill.dbt"), dir.File("kill.dbt"));
            const pid_t child = ::fork();
            if (child == 0) {
                stepsLeft = step;
                // The hook is installed after the fork, so the steps of the parent's own opens are
                // never counted.
                SetFileStepHook(KillAtStep);
                try {
                    auto file = OpenFile(path, pfExclusiveOpen);
                    if (restructure) {
                        TDbfFieldDefs defs = Reshaped(*file, "NAME", 'C', 30, 0);
                        file->RestructureTable(&defs, true);
                    } else {
                        file->RestructureTable(nullptr, true);
                    }
                } catch (...) {
                    ::_exit(2);
                }
                ::_exit(0);
            }
            const int status = ExitStatus(child);
            // Only a clean finish or the intended kill is accepted; 2 would mean that the rebuild
            // threw an error.
            ASSERT_TRUE(status == 0 || status == 128 + SIGKILL) << status;
            finished = status == 0;
            kills += finished ? 0 : 1;
            // This is the first open after the kill, so it has to complete or ignore whatever the
            // child left. Old and new table both pass, as Bob is hidden in one and gone from the
            // other.
            EXPECT_EQ(Visible(path), expected);
            if (finished) {
                // Checked only after a complete run, since a killed one may leave the old table
                // with Bob's deleted record still in it.
                EXPECT_EQ(Column(path, "NAME").size(), 3u);
            }
        }
        EXPECT_TRUE(finished);
        // Syncs, journal, renames and the journal's removal: each a step to be killed at.
        EXPECT_GE(kills, 8);
    }
}

// A journal left by a crash is carried out by the next open; one that names files outside
// the table's folder is refused and moves nothing.
TEST_F(TablePackTest, JournalOfAnInterruptedSwapIsFinishedByTheNextOpen)
{
    const std::string path = WriteTable("t.dbf", {{"NAME", 'C', 4}}, {{"old"}});
    WriteTable("t_1.dbf", {{"NAME", 'C', 4}}, {{"new"}, {"more"}});
    // The line holds the letter R, the file to move and the name it gets, separated by tabs:
    // t_1.dbf is to take the place of t.dbf.
    std::ofstream(SwapJournalName(path)) << "R\tt_1.dbf\tt.dbf\n";
    // Even the read-only open in Column finishes the swap, so the two records of t_1.dbf are read,
    // not "old".
    EXPECT_THAT(Column(path, "NAME"), ElementsAre("new", "more"));
    {
        auto file = OpenFile(path, pfExclusiveOpen);
    }
    EXPECT_FALSE(fs::exists(SwapJournalName(path)));
    EXPECT_FALSE(fs::exists(dir_.File("t_1.dbf")));

    // The first journal reaches outside the folder through its source and the second through an
    // absolute target. The third has another letter and a single name.
    for (const char* journal : {"R\t../t_1.dbf\tt.dbf\n", "R\tt_1.dbf\t/tmp/x\n", "X\tt.dbf\n"}) {
        SCOPED_TRACE(journal);
        WriteTable("t_1.dbf", {{"NAME", 'C', 4}}, {{"evil"}});
        std::ofstream(SwapJournalName(path)) << journal;
        EXPECT_THROW(OpenFile(path, pfExclusiveOpen), EDbfError);
        EXPECT_TRUE(fs::exists(dir_.File("t_1.dbf")));
        // The journal has to go first, as it would make the open in Column fail as well.
        fs::remove(SwapJournalName(path));
        EXPECT_THAT(Column(path, "NAME"), ElementsAre("new", "more"));
    }
}

// Every tag, of the production index and of two .ndx files, walks the kept records in the order it
// walked them before the pack (packing keeps the file order, so equal keys stay in order too).
TEST_F(TablePackTest, PackOfSixTagTableKeepsEveryTagInKeyOrder)
{
    if (!fs::exists(kFixtures)) GTEST_SKIP() << "no fixture folder at " << kFixtures;
    for (const char* name :
         {"DBASE4_MDX_SIX_TAGS.DBF", "DBASE4_MDX_SIX_TAGS.DBT", "DBASE4_MDX_SIX_TAGS.MDX",
          "DBASE4_MDX_SIX_TAGS_NAME.NDX", "DBASE4_MDX_SIX_TAGS_QTY.NDX"}) {
        fs::copy_file(kFixtures + "/" + name, dir_.File(name));
    }
    TDbfTable table;
    table.SetTableName(dir_.File("DBASE4_MDX_SIX_TAGS.DBF"));
    table.SetExclusive(true);
    table.Open();
    // Bare names are given, so the index files are looked for beside the table.
    table.OpenIndexFile("DBASE4_MDX_SIX_TAGS_NAME.NDX");
    table.OpenIndexFile("DBASE4_MDX_SIX_TAGS_QTY.NDX");
    std::vector<std::string> tags;
    table.GetIndexNames(tags);
    ASSERT_EQ(tags.size(), 8u);
    // Each tag's walk, a record told by its values, memo included.
    const auto walks = [&] {
        std::vector<std::vector<std::string>> result;
        for (const std::string& tag : tags) {
            table.SetIndexName(tag);
            std::vector<std::string>& walk = result.emplace_back();
            for (table.First(); !table.Eof(); table.Next()) {
                std::string values;
                for (int i = 0; i < table.FieldCount(); ++i) {
                    // Enough of each value to tell the records apart in a failure report.
                    values += table.Fields(i).AsString().substr(0, 24) + "|";
                }
                walk.push_back(values);
            }
        }
        table.SetIndexName("");
        return result;
    };
    const std::vector<std::vector<std::string>> before = walks();
    // The indexes stay open during the pack, so the second walk uses them as the pack leaves them,
    // without reopening the table.
    table.PackTable();
    // Counts physical records, so it equals the length of each walk only when no deleted record is
    // left.
    EXPECT_EQ(table.DbfFile()->RecordCount(), 113);
    const std::vector<std::vector<std::string>> after = walks();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < tags.size(); ++i) {
        SCOPED_TRACE(tags[i]);
        // The fixed length keeps two walks that are equally incomplete from passing the comparison
        // below.
        EXPECT_EQ(after[i].size(), 113u);
        EXPECT_EQ(after[i], before[i]);
    }
}

}  // namespace
}  // namespace tessomar::dbf
