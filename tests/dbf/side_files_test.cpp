// The files beside a table: memo and .cpg files found whatever the case of their names,
// a missing memo file told, and side files that are no regular files (folders, links that
// lead nowhere, FIFOs, devices) refused with the file's name instead of hanging or read
// forever.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/fifo_watch.h"
#include "common/temp_dir.h"
#include "core/errors.h"
#include "dbf/dbf_table.h"
#include "dbf/table_path.h"

namespace tessomar::dbf {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

const fs::path kData = fs::path(TESSOMAR_TEST_DATA_DIR) / "dbf";

class SideFilesTest : public ::testing::Test {
protected:
    // Copies fixtures into the test's folder; answers the path of the first.
    std::string Copy(const std::vector<std::string>& names)
    {
        for (const std::string& name : names) fs::copy_file(kData / name, dir_.Path() / name);
        return dir_.File(names.front());
    }

    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_.Path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // The memo texts of every record, in order.
    static std::vector<std::string> Memos(TDbfTable& table, const std::string& field)
    {
        std::vector<std::string> memos;
        for (table.First(); !table.Eof(); table.Next()) {
            memos.push_back(table.FieldByName(field).AsString());
        }
        return memos;
    }

    // The message the table's open fails with, "" when it opens.
    static std::string OpenError(const std::string& path)
    {
        TDbfTable table;
        table.SetTableName(path);
        table.SetReadOnly(true);
        try {
            table.Open();
        } catch (const core::EDbfError& error) {
            return error.what();
        }
        return {};
    }

    testing::TTempDir dir_{"side_files"};
};

TEST_F(SideFilesTest, SideFilesAreFoundWhateverTheCaseOfTheirNames)
{
    for (const char* name : {"t.dbf", "T.FPT", "t.Mdx", "T.cdx", "T.CPG", "u.DBT", "U.dbt"}) {
        std::ofstream(dir_.File(name)) << "x";
    }
    struct Case {
        const char* Wanted;
        const char* Found;
    };
    const Case cases[] = {
        {"t.fpt", "T.FPT"}, {"t.mdx", "t.Mdx"}, {"t.cdx", "T.cdx"},
        {"t.cpg", "T.CPG"}, {"t.dbf", "t.dbf"},  // the exact name first
        {"u.dbt", "U.dbt"},                      // several: the first in byte order
        {"t.dbt", "t.dbt"},                      // none: the exact name, to create
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindSideFile(dir_.File(c.Wanted)), dir_.File(c.Found)) << c.Wanted;
    }
}

TEST_F(SideFilesTest, UpperCaseMemoAndCpgFilesServeALowerCaseTable)
{
    const std::string path = Copy(
        {"lower_name_upper_memo.dbf", "LOWER_NAME_UPPER_MEMO.DBT", "LOWER_NAME_UPPER_MEMO.CPG"});
    const std::vector<std::string> before = Entries();
    for (const bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly ? "read-only" : "read-write");
        TDbfTable table;
        table.SetTableName(path);
        table.SetReadOnly(readOnly);
        table.Open();
        EXPECT_FALSE(table.DbfFile()->MemoFileMissing());
        EXPECT_EQ(table.DbfFile()->MemoFile()->FileName(), dir_.File("LOWER_NAME_UPPER_MEMO.DBT"));
        EXPECT_EQ(table.TextCodePage(), 1251u);
        EXPECT_EQ(Memos(table, "NOTES"), (std::vector<std::string>{"first note", "second note"}));
        table.Close();
        // No new memo file beside the real one.
        EXPECT_EQ(Entries(), before);
    }
}

TEST_F(SideFilesTest, AMissingMemoFileIsToldAndItsMemosAreEmpty)
{
    const std::string path = Copy({"memo_cut_short.dbf"});
    TDbfTable table;
    table.SetTableName(path);
    table.SetReadOnly(true);
    table.Open();
    EXPECT_TRUE(table.DbfFile()->MemoFileMissing());
    EXPECT_EQ(table.DbfFile()->MemoFileName(), dir_.File("memo_cut_short.fpt"));
    EXPECT_EQ(Memos(table, "NOTES"), (std::vector<std::string>{"", ""}));
    table.Close();

    // Opened for writing, the memo file is created empty, and it was missing all the same.
    table.SetReadOnly(false);
    table.Open();
    EXPECT_TRUE(table.DbfFile()->MemoFileMissing());
    EXPECT_TRUE(fs::exists(dir_.File("memo_cut_short.fpt")));
    table.Close();
    table.Open();
    EXPECT_FALSE(table.DbfFile()->MemoFileMissing());
}

TEST_F(SideFilesTest, MemoFilesThatCannotBeReadFailTheOpenNamingThem)
{
    const std::string path = Copy({"memo_cut_short.dbf"});
    const std::string memo = dir_.File("memo_cut_short.fpt");
    struct Case {
        const char* Kind;
        void (*Make)(const std::string& memo, const fs::path& dir);
        const char* Reason;
    };
    const Case cases[] = {
        {"a folder", [](const std::string& m, const fs::path&) { fs::create_directory(m); },
         "It is a folder, not a regular file."},
        {"a link that leads nowhere",
         [](const std::string& m, const fs::path& d) { fs::create_symlink(d / "gone.fpt", m); },
         "It is a symbolic link that leads nowhere."},
        {"a link loop", [](const std::string& m, const fs::path&) { fs::create_symlink(m, m); },
         "Too many levels of symbolic links"},
        // Read as memo blocks, a device of endless zeros made every memo 256 MB long.
        {"a link to /dev/zero",
         [](const std::string& m, const fs::path&) { fs::create_symlink("/dev/zero", m); },
         "It is a character device, not a regular file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Kind);
        c.Make(memo, dir_.Path());
        const std::string error = OpenError(path);
        EXPECT_THAT(error, HasSubstr("\"" + memo + "\""));
        EXPECT_THAT(error, HasSubstr(c.Reason));
        fs::remove(memo);
    }
}

TEST_F(SideFilesTest, FifosAreRefusedWithoutWaitingForAWriter)
{
    const std::string table = Copy({"lower_name_upper_memo.dbf", "LOWER_NAME_UPPER_MEMO.DBT"});
    struct Case {
        const char* Fifo;  // in the test's folder
        std::string Opened;
    };
    const Case cases[] = {
        {"fifo.dbf", dir_.File("fifo.dbf")},
        {"LOWER_NAME_UPPER_MEMO.CPG", table},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Fifo);
        std::string error;
        {
            testing::TFifoWatch fifo(dir_.File(c.Fifo));
            error = OpenError(c.Opened);
            EXPECT_FALSE(fifo.ReaderCame()) << "the open waited for a writer";
        }
        EXPECT_THAT(error, HasSubstr("\"" + dir_.File(c.Fifo) + "\""));
        EXPECT_THAT(error, HasSubstr("It is a FIFO, not a regular file."));
        fs::remove(dir_.File(c.Fifo));
    }
    // A FIFO in place of the memo file.
    fs::rename(dir_.File("LOWER_NAME_UPPER_MEMO.DBT"), dir_.File("memo.keep"));
    testing::TFifoWatch fifo(dir_.File("LOWER_NAME_UPPER_MEMO.DBT"));
    EXPECT_THAT(OpenError(table), HasSubstr("It is a FIFO, not a regular file."));
    EXPECT_FALSE(fifo.ReaderCame()) << "the open waited for a writer";
}

}  // namespace
}  // namespace tessomar::dbf
