/*
 * Drives TDelimitedDataSet through real files in a temporary directory, and through streams in one
 * test. The usual path is to write a file, set the options while the dataset is closed, open it,
 * move and edit, close it, then compare the file's bytes. Edits stay in memory until Close,
 * SaveFileAs or RemoveExtraColumns writes them. With the first line as schema, that line still
 * counts in RecordCount and RecNo, so the first record has number 2.
 */
#include "sdf/delimited_dataset.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <sstream>

#include "dataset/errors.h"
#include "sdf_test_util.h"

namespace tessomar::sdf {
namespace {

using dataset::EConvertError;
using dataset::EDatabaseError;
using dataset::EFileError;
using namespace testing_util;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

const std::string kHeader = "descr,host,port,user,pass,database,dbtype";
// The longest line of kServers, 63 characters. Its length is the size expected of each field, so a
// longer line added to kServers must take its place here.
const std::string kLongest = "Sede,db.example.org,5432,mario,segreto,contabilita,postgresql-8";
const std::string kServers = kHeader + "\n" + kLongest +
                             "\n"
                             "Filiale,10.0.0.7\\SQL,0,anna,pw,magazzino,mssql\n";

// The connection list as the wizard sets it up.
void SetUpServers(TDelimitedDataSet& ds, const std::string& path)
{
    ds.SetFileName(path);
    ds.SetFileMustExist(false);
    ds.SetFirstLineAsSchema(true);
}

// Moves the dataset's own cursor and leaves it at the end, so a caller must position again before
// it relies on the current record.
std::vector<std::string> Column(TDelimitedDataSet& ds, const std::string& name)
{
    std::vector<std::string> values;
    for (ds.First(); !ds.Eof(); ds.Next()) values.push_back(ds.FieldByName(name).AsString());
    return values;
}

TEST(DelimitedDataSet, ServersListIsEditedAppendedDeletedAndWrittenBack)
{
    TempDir dir;
    const std::string path = dir.File("servers.csv");
    WriteFile(path, kServers);
    TDelimitedDataSet ds;
    SetUpServers(ds, path);
    ds.Open();

    ASSERT_EQ(ds.FieldCount(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(ds.Fields(i).DataType(), core::ftString);
        EXPECT_EQ(ds.Fields(i).Size(), static_cast<int>(kLongest.size()));
    }
    // The header and two records make 3.
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(ds.RecNo(), 2);
    // Field names are found whatever their case: the header says host and port.
    EXPECT_EQ(ds.FieldByName("HOST").AsString(), "db.example.org");
    EXPECT_EQ(ds.FieldByName("Port").AsInteger(), 5432);

    ds.Edit();
    ds.FieldByName("host").SetAsString("db2.example.org");
    ds.Post();
    EXPECT_TRUE(ds.ChangesPending());

    ds.Append();
    ds.FieldByName("descr").SetAsString("Casa, \"nuova\"");
    ds.FieldByName("port").SetAsString("0");
    ds.FieldByName("dbtype").SetAsString("postgresql");
    ds.Post();
    EXPECT_EQ(ds.RecNo(), 4);
    EXPECT_EQ(ds.RecordCount(), 4);

    ds.Next();
    EXPECT_TRUE(ds.Eof());
    ds.First();
    ds.Next();  // Filiale
    ds.Delete();
    // Deleting Filiale makes the record after it current, with no call to Next.
    EXPECT_EQ(ds.FieldByName("descr").AsString(), "Casa, \"nuova\"");
    EXPECT_EQ(Column(ds, "descr"), (std::vector<std::string>{"Sede", "Casa, \"nuova\""}));
    ds.Close();

    // The appended value holds both the delimiter and quotes, so it is quoted and its quotes are
    // doubled. Fields that were never set are written as empty values, which keeps 0 and
    // postgresql in their columns.
    EXPECT_EQ(ReadFile(path),
              kHeader +
                  "\n"
                  "Sede,db2.example.org,5432,mario,segreto,contabilita,postgresql-8\n"
                  "\"Casa, \"\"nuova\"\"\",,0,,,,postgresql\n");
}

TEST(DelimitedDataSet, MissingFileIsCreatedEmptyWithTheRequestedMode)
{
    TempDir dir;
    const std::string path = dir.File("servers.csv");
    TDelimitedDataSet ds;
    SetUpServers(ds, path);
    // The mode has to be set before Open, because Open creates the file.
    ds.SetCreateMode(0600);
    ds.Open();
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(Mode(path), 0600u);
    // SetUpServers asked for a header, but an empty file has none. Open turns the option off and
    // falls back to a single field named Line.
    EXPECT_FALSE(ds.FirstLineAsSchema());
    ASSERT_EQ(ds.FieldCount(), 1);
    EXPECT_EQ(ds.Fields(0).FieldName(), "Line");
    EXPECT_EQ(ds.Fields(0).Size(), 250);
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_EQ(ds.RecordCount(), 0);
    EXPECT_EQ(ds.RecNo(), -1);
    EXPECT_THAT([&] { ds.FieldByName("port"); },
                ThrowsMessage<EDatabaseError>("Field not found : \"port\""));
}

TEST(DelimitedDataSet, MissingFileThatMustExistFailsAndStaysClosed)
{
    TempDir dir;
    TDelimitedDataSet ds;
    // SetFileMustExist is not called, so this relies on the default, which requires the file.
    ds.SetFileName(dir.File("none.csv"));
    EXPECT_THAT([&] { ds.Open(); },
                ThrowsMessage<EFileError>("Unable to open file \"" + dir.File("none.csv") + "\""));
    EXPECT_FALSE(ds.Active());
}

TEST(DelimitedDataSet, HeaderOnlyFileHasNoRecordAndCountsTheHeader)
{
    TempDir dir;
    const std::string path = dir.File("servers.csv");
    WriteFile(path, kHeader + "\n");
    TDelimitedDataSet ds;
    SetUpServers(ds, path);
    int scrolls = 0;
    ds.AfterScroll = [&](dataset::TDataSet&) { ++scrolls; };
    ds.Open();
    EXPECT_EQ(scrolls, 0);  // no record became current
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_TRUE(ds.Bof() && ds.Eof());
    // The count is 1 although there is no record, so emptiness has to be tested with IsEmpty and
    // not with RecordCount.
    EXPECT_EQ(ds.RecordCount(), 1);
    // Reading a field without a current record gives empty text, and the integer conversion then
    // fails on that text.
    EXPECT_EQ(ds.FieldByName("port").AsString(), "");
    EXPECT_THAT([&] { ds.FieldByName("port").AsInteger(); },
                ThrowsMessage<EConvertError>("\"\" is an invalid integer"));
    EXPECT_THAT([&] { ds.Delete(); }, ThrowsMessage<EDatabaseError>("The dataset is empty"));
    // Moving in an empty dataset does nothing and throws nothing.
    ds.Last();
    ds.Prior();
    EXPECT_TRUE(ds.IsEmpty());
}

TEST(DelimitedDataSet, DeletingLastRecordMakesPreviousCurrentAndOnlyRecordLeavesEmpty)
{
    TempDir dir;
    const std::string path = dir.File("t.csv");
    // No header is asked for, so a is a record too. Deleting c makes b current, deleting b makes a
    // current, and the third Delete leaves nothing.
    WriteFile(path, "a\nb\nc\n");
    TDelimitedDataSet ds;
    ds.SetFileName(path);
    ds.Open();
    ds.Last();
    ds.Delete();
    EXPECT_EQ(ds.Fields(0).AsString(), "b");
    ds.Delete();
    ds.Delete();
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_EQ(ds.RecordCount(), 0);
    ds.Close();
    EXPECT_EQ(ReadFile(path), "");
}

TEST(DelimitedDataSet, CancelAndReadOnlyNeverWrite)
{
    TempDir dir;
    const std::string path = dir.File("t.csv");
    // The line ends and the blanks around x and y would not survive a rewrite, which writes plain
    // newlines and trimmed values. Equal bytes at the end therefore show that no write took place.
    const std::string original = "h1,h2\r\n  x , y \r\n";
    WriteFile(path, original);
    // A rewrite that replaces the file gives the path another inode, even if the content happens
    // to be equal.
    const ino_t inode = Inode(path);
    {
        // Both blocks end without Close, so the final checks also cover what destroying an open
        // dataset does to the file.
        TDelimitedDataSet ds;
        ds.SetFileName(path);
        ds.SetFirstLineAsSchema(true);
        ds.Open();
        ds.Edit();
        ds.Fields(0).SetAsString("changed");
        ds.Cancel();
        EXPECT_EQ(ds.Fields(0).AsString(), "x");
        ds.Insert();
        ds.Fields(0).SetAsString("new");
        ds.Cancel();
        // The header and the old record: a cancelled Insert takes its new record away again.
        EXPECT_EQ(ds.RecordCount(), 2);
        EXPECT_FALSE(ds.ChangesPending());
    }
    {
        TDelimitedDataSet ds;
        ds.SetFileName(path);
        ds.SetReadOnly(true);
        ds.Open();
        // Pointers to the base class members let one loop check that the four changing actions are
        // refused with the same message.
        for (auto action : {&dataset::TDataSet::Edit, &dataset::TDataSet::Insert,
                            &dataset::TDataSet::Append, &dataset::TDataSet::Delete})
            EXPECT_THAT([&] { (ds.*action)(); },
                        ThrowsMessage<EDatabaseError>("Dataset is read-only."));
        ds.RemoveBlankRecords();  // nothing blank, but even a change is never written
        EXPECT_THAT([&] { ds.RemoveExtraColumns(); },
                    ThrowsMessage<EDatabaseError>("Dataset is read-only."));
    }
    EXPECT_EQ(Inode(path), inode);
    EXPECT_EQ(ReadFile(path), original);
}

TEST(DelimitedDataSet, EmptyRecordIsWrittenAsEmptyLineAndReadBackAsRecord)
{
    TempDir dir;
    const std::string path = dir.File("t.csv");
    WriteFile(path, "a,b\n");
    TDelimitedDataSet ds;
    ds.SetFileName(path);
    ds.SetFirstLineAsSchema(true);
    ds.Open();
    ds.Append();
    // A value made of blanks is trimmed when written. Both fields end up empty, and the record
    // becomes a line with nothing in it.
    ds.FieldByName("a").SetAsString(" ");
    ds.Post();
    ds.Close();
    EXPECT_EQ(ReadFile(path), "a,b\n\n");
    ds.Open();
    EXPECT_FALSE(ds.IsEmpty());
    // A field read from a blank line holds an empty value and is not null, unlike a field of a new
    // record.
    EXPECT_EQ(ds.FieldByName("b").AsString(), "");
    EXPECT_FALSE(ds.FieldByName("b").IsNull());
}

TEST(DelimitedDataSet, NewRecordHasNoValuesUntilSet)
{
    TempDir dir;
    const std::string path = dir.File("t.csv");
    WriteFile(path, "a,b,c\n1,2,3\n");
    TDelimitedDataSet ds;
    ds.SetFileName(path);
    ds.SetFirstLineAsSchema(true);
    ds.Open();
    ds.Insert();
    EXPECT_TRUE(ds.FieldByName("a").IsNull());
    // Values lie side by side in the record, so setting b fills a with blanks: a changes from null
    // to empty. Nothing after b is touched, and c stays null.
    ds.FieldByName("b").SetAsString("x");
    EXPECT_EQ(ds.FieldByName("a").AsString(), "");
    EXPECT_FALSE(ds.FieldByName("a").IsNull());
    EXPECT_TRUE(ds.FieldByName("c").IsNull());
    ds.Post();
    ds.Close();
    // The field c has no value and lies at the end, so no delimiter is written for it.
    EXPECT_EQ(ReadFile(path), "a,b,c\n,x\n1,2,3\n");  // inserted before the current record
}

TEST(DelimitedDataSet, EventsRunInOrder)
{
    TempDir dir;
    const std::string path = dir.File("t.csv");
    WriteFile(path, "port\n1\n");
    TDelimitedDataSet ds;
    ds.SetFileName(path);
    ds.SetFirstLineAsSchema(true);
    std::vector<std::string> events;
    auto log = [&](const char* name) {
        // The handler outlives this call, so it keeps its own copy of name. The list is held by
        // reference because all handlers must append to the same one.
        return [&events, name](dataset::TDataSet&) { events.push_back(name); };
    };
    ds.BeforeInsert = log("BeforeInsert");
    // Setting a field here works because the new record can already be edited when AfterInsert
    // runs.
    ds.AfterInsert = [&](dataset::TDataSet& d) {
        events.push_back("AfterInsert");
        d.FieldByName("port").SetAsString("0");
    };
    ds.BeforeScroll = log("BeforeScroll");
    ds.AfterScroll = log("AfterScroll");
    ds.BeforeDelete = log("BeforeDelete");
    ds.AfterDelete = log("AfterDelete");
    ds.AfterPost = log("AfterPost");
    ds.Open();
    ds.Append();
    ds.Post();
    ds.Delete();
    // Open gives the first AfterScroll, as a record becomes current. Append gives the next four
    // events, with AfterInsert before AfterScroll. Post gives AfterPost, and Delete the last four.
    // A handler that relies on this order breaks if a step moves.
    EXPECT_THAT(events, ElementsAre("AfterScroll", "BeforeInsert", "BeforeScroll", "AfterInsert",
                                    "AfterScroll", "AfterPost", "BeforeDelete", "BeforeScroll",
                                    "AfterDelete", "AfterScroll"));
    // The appended record held 0. Deleting it at the end of the list falls back to the one before.
    EXPECT_EQ(ds.FieldByName("port").AsString(), "1");
}

TEST(DelimitedDataSet, RecNoBookmarksAndFilter)
{
    TempDir dir;
    const std::string path = dir.File("t.csv");
    WriteFile(path, "n\n1\n2\n3\n");
    TDelimitedDataSet ds;
    ds.SetFileName(path);
    ds.SetFirstLineAsSchema(true);
    ds.Open();
    ds.SetRecNo(4);
    EXPECT_EQ(ds.Fields(0).AsString(), "3");
    ds.SetRecNo(1);  // the header line is no record: the next one becomes current
    EXPECT_EQ(ds.Fields(0).AsString(), "1");
    // No line has this number, and the position stays at 2.
    ds.SetRecNo(9);
    EXPECT_EQ(ds.RecNo(), 2);

    ds.Next();
    const dataset::TBookmark mark = ds.GetBookmark();
    ds.Last();
    ds.GotoBookmark(mark);
    EXPECT_EQ(ds.Fields(0).AsString(), "2");
    // A real bookmark sorts before a missing one.
    EXPECT_EQ(dataset::TDataSet::CompareBookmarks(mark, std::nullopt), -1);
    // The bookmark belongs to the record itself: once that record is deleted, going to it fails
    // and does not land on a neighbour.
    ds.Delete();
    EXPECT_THAT([&] { ds.GotoBookmark(mark); },
                ThrowsMessage<EDatabaseError>("Bookmark not found"));

    std::vector<int> seenRecNos;
    // While the handler runs, the fields and RecNo describe the record under test. With 2 deleted
    // the lines are the header, 1 and 3, so the record 3 is seen with RecNo 3.
    ds.OnFilterRecord = [&](dataset::TDataSet& d, bool& accept) {
        seenRecNos.push_back(d.RecNo());
        accept = d.Fields(0).AsString() != "1";
    };
    ds.SetFiltered(true);
    EXPECT_EQ(Column(ds, "n"), std::vector<std::string>{"3"});
    EXPECT_THAT(seenRecNos, ::testing::Contains(3));  // index + 1 while filtering
}

TEST(DelimitedDataSet, StreamsAndTheirMessages)
{
    TDelimitedDataSet ds;
    EXPECT_THAT([&] { ds.LoadFromStream(nullptr); },
                ThrowsMessage<EDatabaseError>("Invalid Stream Assigned (Load From Stream"));
    EXPECT_THAT([&] { ds.SaveToStream(nullptr); },
                ThrowsMessage<EDatabaseError>("Invalid Stream Assigned (Save To Stream"));
    // Three kinds of line end in one input: a lone carriage return, a pair, and none after the
    // last line.
    std::istringstream in("a;b\r1;2\r\n3;4");
    in.get();  // loading rewinds
    ds.SetDelimiter(';');
    ds.SetFirstLineAsSchema(true);
    // Loading also makes the dataset active, so no Open follows, and SetDelimiter is refused
    // further down.
    ds.LoadFromStream(&in);
    EXPECT_EQ(Column(ds, "b"), (std::vector<std::string>{"2", "4"}));
    std::ostringstream out;
    ds.SaveToStream(&out);
    // Saving writes a plain newline after each line, the last one included, whatever the input
    // used.
    EXPECT_EQ(out.str(), "a;b\n1;2\n3;4\n");
    EXPECT_THAT(
        [&] { ds.SetDelimiter(','); },
        ThrowsMessage<EDatabaseError>("Operation cannot be performed on an active dataset"));
}

TEST(DelimitedDataSet, RemoveBlankRecordsAndExtraColumns)
{
    TempDir dir;
    const std::string path = dir.File("t.csv");
    // The second line is empty and the fourth holds a blank and a tab. Both count as blank
    // records, which takes the count from 4 to 2. The third line has one value more than the
    // header has names.
    WriteFile(path, "a,b\n\n  1 ,\"2\",3\n \t\n");
    TDelimitedDataSet ds;
    ds.SetFileName(path);
    ds.SetFirstLineAsSchema(true);
    ds.Open();
    EXPECT_EQ(ds.RecordCount(), 4);
    ds.RemoveBlankRecords();
    EXPECT_EQ(ds.RecordCount(), 2);
    EXPECT_TRUE(ds.ChangesPending());
    ds.RemoveExtraColumns();
    // The file is read before any Close, because RemoveExtraColumns saves by itself. The third
    // value is gone, as are the blanks and the quotes.
    EXPECT_EQ(ReadFile(path), "a,b\n1,2\n");
    EXPECT_EQ(ds.FieldByName("a").AsString(), "1");
}

TEST(DelimitedDataSet, SchemaMakesHeaderOfEmptyFile)
{
    TempDir dir;
    const std::string path = dir.File("t.csv");
    TDelimitedDataSet ds;
    SetUpServers(ds, path);
    // The file does not exist yet, so Open builds its header from these entries. The part after
    // the equals sign is the width and not part of the field name.
    ds.SetSchema({"code=5", "full name"});
    ds.Open();
    EXPECT_TRUE(ds.FirstLineAsSchema());
    EXPECT_EQ(ds.RecordCount(), 1);
    ds.Append();
    // The width is 5, so 1234567 is cut to 12345 without an error.
    ds.FieldByName("code").SetAsString("1234567");
    ds.FieldByName("full name").SetAsString("x");
    ds.Post();
    ds.Close();
    // The header names come back from the file's first line on open.
    EXPECT_EQ(ReadFile(path), "code=5,\"full name\"\n12345,x\n");
}

TEST(DelimitedDataSet, WriteBackKeepsPermissionBitsAndNewFilesGetCreateMode)
{
    TempDir dir;
    const std::string path = dir.File("t.csv");
    WriteFile(path, "a\n1\n2\n");
    ::chmod(path.c_str(), 0640);
    TDelimitedDataSet ds;
    ds.SetFileName(path);
    ds.SetFirstLineAsSchema(true);
    ds.SetCreateMode(0600);
    ds.Open();
    ds.Delete();
    ds.Close();
    EXPECT_EQ(ReadFile(path), "a\n2\n");
    // The create mode 0600 applies to new files and does not replace the bits of an existing one.
    EXPECT_EQ(Mode(path), 0640u);

    ds.Open();
    ds.Delete();
    const std::string copy = dir.File("copy.csv");
    // The pending deletion goes to the copy, and the dataset works on the copy from then on. That
    // is why the old file still has its record 2 after Close.
    ds.SaveFileAs(copy);
    EXPECT_EQ(ds.FileName(), copy);
    EXPECT_FALSE(ds.ChangesPending());
    ds.Close();
    EXPECT_EQ(ReadFile(copy), "a\n");
    EXPECT_EQ(Mode(copy), 0600u);
    EXPECT_EQ(ReadFile(path), "a\n2\n");
    EXPECT_THAT(
        [&] { ds.SaveFileAs(path); },
        ThrowsMessage<EDatabaseError>("Operation cannot be performed on an inactive dataset"));
}

// A write that fails halfway (file size limit, like a full disk) or cannot start (the
// directory is gone) leaves the old file whole, and the error reaches the caller.
TEST(DelimitedDataSet, FailedWriteBackLeavesOldFileAndReportsError)
{
    TempDir dir;
    const std::string path = dir.File("t.csv");
    // These are 103 bytes, and the appended record makes 204. The limit of 150 set below lies
    // between them, so the write starts and then fails partway.
    const std::string original = "a\n" + std::string(100, 'x') + "\n";
    WriteFile(path, original);

    TDelimitedDataSet ds;
    ds.SetFileName(path);
    ds.SetFirstLineAsSchema(true);
    ds.Open();
    ds.Append();
    ds.Fields(0).SetAsString(std::string(100, 'y'));
    ds.Post();

    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // By default this signal ends the process. When it is ignored, the write returns an error that
    // the dataset can report.
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Copying the saved limits leaves the hard limit alone, so the soft one can be raised again
    // afterwards.
    struct rlimit small = saved;
    small.rlim_cur = 150;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_THAT([&] { ds.Close(); },
                ThrowsMessage<EFileError>("Unable to create file \"" + path + "\""));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    // The dataset counts as closed even though Close threw, so calling Close again is no way to
    // retry the save.
    EXPECT_FALSE(ds.Active());
    EXPECT_EQ(ReadFile(path), original);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.File("")),
                            std::filesystem::directory_iterator()),
              1);  // no temporary file left behind

    TDelimitedDataSet gone;
    const std::string lost = dir.File("sub/t.csv");
    std::filesystem::create_directory(dir.File("sub"));
    WriteFile(lost, original);
    gone.SetFileName(lost);
    gone.Open();
    gone.Delete();
    // Moving the directory while the dataset is open leaves no place for the new file at the old
    // path. The old file can still be compared under its new path.
    std::filesystem::rename(dir.File("sub"), dir.File("moved"));
    EXPECT_THAT([&] { gone.Close(); }, ThrowsMessage<EFileError>(HasSubstr("Unable to create")));
    EXPECT_FALSE(gone.Active());
    EXPECT_EQ(ReadFile(dir.File("moved/t.csv")), original);
}

TEST(DelimitedDataSet, HostileFilesOpenAndRead)
{
    TempDir dir;
    std::string garbage;
    // The factor is odd, so the sequence runs through all 256 byte values before it repeats, with
    // NUL, quotes and line ends among them.
    for (int i = 0; i < 20000; ++i) garbage += static_cast<char>((i * 7919) % 256);
    std::string manyColumns;
    for (int i = 0; i < 5000; ++i) manyColumns += "c" + std::to_string(i) + ",";
    // The second text needs its length of 13 because it contains NUL bytes. The third has a first
    // line of 3 MiB, far above the largest field size of 65535. The fourth has 5000 names and then
    // a row of 70000 delimiters.
    const std::string cases[] = {
        garbage,
        std::string("a\0b,\"c\0\n\0\0,x\n", 13),
        std::string(3 << 20, 'z') + "\n\"unterminated,,\n",
        manyColumns + "\n" + std::string(70000, ',') + "q\n",
        "\"\n\"\"\n\"\"\"\n,,,\n",
    };
    for (bool multiLine : {false, true}) {
        for (const std::string& data : cases) {
            const std::string path = dir.File("bad.csv");
            WriteFile(path, data);
            TDelimitedDataSet ds;
            ds.SetFileName(path);
            ds.SetFirstLineAsSchema(true);
            ds.SetAllowMultiLine(multiLine);
            ds.Open();
            for (int i = 0; i < ds.FieldCount(); ++i) EXPECT_LE(ds.Fields(i).Size(), 65535);
            // Reading one field in 97 keeps the wide case quick: 52 reads for a row of 5000
            // columns.
            for (ds.First(); !ds.Eof(); ds.Next())
                for (int i = 0; i < ds.FieldCount(); i += 97) ds.Fields(i).AsString();
            if (!ds.IsEmpty()) {
                ds.Edit();
                // Setting the last field means that the room of all the fields before it has to be
                // filled as well.
                ds.Fields(ds.FieldCount() - 1).SetAsString("v");
                ds.Post();
            }
            ds.Close();
        }
    }
}

}  // namespace
}  // namespace tessomar::sdf
