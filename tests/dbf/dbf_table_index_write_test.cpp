// A table dataset's indexes changed through the dataset: created with the table, added,
// deleted and rebuilt while it is open, and the .ndx files of its folder listed.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "core/errors.h"
#include "dbf/dbf_table.h"

namespace tessomar::dbf {
namespace {

using namespace core;
namespace fs = std::filesystem;

class DbfTableIndexWriteTest : public ::testing::Test {
protected:
    DbfTableIndexWriteTest() : dir_("tessomar_table_index") {}

    static std::vector<std::string> Names(TDbfTable& table)
    {
        std::vector<std::string> names;
        for (table.First(); !table.Eof(); table.Next()) {
            names.push_back(table.FieldByName("NAME").AsString());
        }
        return names;
    }

    testing::TTempDir dir_;
};

// IndexDefs given at creation become a production index tag and a .ndx; indexes added
// later are listed in IndexDefs and followed like the others; a deleted one is gone.
TEST_F(DbfTableIndexWriteTest, IndexesMadeWithTheTableAndWhileOpen)
{
    {
        TDbfTable table;
        table.SetTableName(dir_.File("people.dbf"));
        table.SetTableLevel(4);
        table.FieldDefs().Add("NAME", ftString, 10, false);
        table.FieldDefs().Add("QTY", ftInteger, 0, false);
        TDbfIndexDef& byName = table.IndexDefs().emplace_back();
        byName.SetIndexFile("byname");
        byName.SetSortField("NAME");
        TDbfIndexDef& byQty = table.IndexDefs().emplace_back();
        byQty.SetIndexFile("qty.ndx");
        byQty.SetSortField("QTY");
        byQty.SetOptions(ixDescending);
        table.CreateTable();
    }
    ASSERT_TRUE(fs::exists(dir_.File("people.mdx")));
    // Index definitions keep their names in upper case.
    ASSERT_TRUE(fs::exists(dir_.File("QTY.NDX")));

    TDbfTable table;
    table.SetTableName(dir_.File("people.dbf"));
    table.SetExclusive(true);
    table.Open();
    // A .ndx opens with the table only when IndexDefs names it.
    table.OpenIndexFile("qty.ndx");
    int qty = 0;
    for (const char* name : {"Moore", "Baker", "Clark", "Adams"}) {
        table.Append();
        table.FieldByName("NAME").SetValue(std::string(name));
        table.FieldByName("QTY").SetValue(++qty);
        table.Post();
    }
    table.SetIndexName("BYNAME");
    EXPECT_EQ(Names(table), (std::vector<std::string>{"Adams", "Baker", "Clark", "Moore"}));
    table.SetIndexName("qty.ndx");
    EXPECT_EQ(Names(table), (std::vector<std::string>{"Adams", "Clark", "Baker", "Moore"}));
    table.SetIndexName("QTY.NDX");

    table.AddIndex("upper", "UPPER(NAME)", ixDescending);
    std::vector<std::string> tags;
    table.GetIndexNames(tags);
    EXPECT_EQ(tags, (std::vector<std::string>{"BYNAME", "UPPER", "QTY.NDX"}));
    EXPECT_EQ(table.IndexName(), "QTY.NDX");
    table.SetIndexName("UPPER");
    EXPECT_EQ(Names(table), (std::vector<std::string>{"Moore", "Clark", "Baker", "Adams"}));

    table.DeleteIndex("UPPER");
    EXPECT_EQ(table.IndexName(), "");
    EXPECT_EQ(Names(table), (std::vector<std::string>{"Moore", "Baker", "Clark", "Adams"}));
    table.DeleteIndex("qty.ndx");
    EXPECT_FALSE(fs::exists(dir_.File("QTY.NDX")));
    EXPECT_THROW(table.DeleteIndex("UPPER"), EDbfError);
    tags.clear();
    table.GetIndexNames(tags);
    EXPECT_EQ(tags, (std::vector<std::string>{"BYNAME"}));
    table.RegenerateIndexes();
    table.SetIndexName("BYNAME");
    EXPECT_EQ(Names(table), (std::vector<std::string>{"Adams", "Baker", "Clark", "Moore"}));
}

// Index files copied from DOS and Windows keep upper-case names: every case of the
// extension is listed.
TEST_F(DbfTableIndexWriteTest, AllIndexFilesWhateverTheCase)
{
    for (const char* name : {"a.ndx", "B.NDX", "c.Ndx", "d.txt", "endx", "people.dbf"}) {
        std::ofstream(dir_.File(name)) << "x";
    }
    fs::create_directory(dir_.File("folder.ndx"));
    TDbfTable table;
    table.SetTableName(dir_.File("people.dbf"));
    std::vector<std::string> names{"stale"};
    table.GetAllIndexFiles(names);
    EXPECT_EQ(names, (std::vector<std::string>{"B.NDX", "a.ndx", "c.Ndx"}));
}

}  // namespace
}  // namespace tessomar::dbf
