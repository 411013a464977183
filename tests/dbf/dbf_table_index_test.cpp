// The table dataset in index order over the real tables of the fixture folder: the index
// definitions read from the production index, walks by tag and by .ndx with the filter and
// deleted records, key searches, ranges, the indexed Locate, and tables whose production
// index is missing.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "core/errors.h"
#include "dbf/dbf_table.h"
#include "sidecar.h"

namespace tessomar::dbf {
namespace {

using namespace sidecar;
using dataset::TFieldValue;
namespace fs = std::filesystem;

const fs::path kSixTags = kFixtures / "DBASE4_MDX_SIX_TAGS.DBF";

// Reads the file in binary so that not a byte is translated. A file that cannot be opened gives an
// empty string.
std::string FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Takes the expected order from the sidecar. File and tag names must match exactly, case included;
// if the file is not listed the result is empty.
std::vector<std::int32_t> TreeOrder(const std::string& file, const std::string& tag)
{
    std::vector<std::int32_t> order;
    for (const QJsonValue index :
         Load(kFixtures / "DBASE4_MDX_SIX_TAGS.expected.json")["index_files"].toArray()) {
        if (index["file"].toString().toStdString() != file) continue;
        // The search starts from the file's own entry and replaces it when a tag matches. A .ndx
        // holds a single order without tags, so an empty tag name leaves the file's entry in use.
        QJsonObject found = index.toObject();
        for (const QJsonValue t : index["tags"].toArray()) {
            if (t["name"].toString().toStdString() == tag) found = t.toObject();
        }
        for (const QJsonValue recNo : found["record_order_from_tree"].toArray()) {
            order.push_back(recNo.toInt());
        }
    }
    return order;
}

// The table is opened without an index, so each test starts in file order with deleted records
// hidden, and chooses its own order.
class SixTagsTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(kSixTags)) GTEST_SKIP() << "no fixture " << kSixTags;
        table_.SetTableName(kSixTags.string());
        table_.SetReadOnly(true);
        table_.Open();
    }

    std::vector<std::int32_t> Walk()
    {
        std::vector<std::int32_t> order;
        for (table_.First(); !table_.Eof(); table_.Next()) order.push_back(table_.PhysicalRecNo());
        return order;
    }

    // The list is turned round at the end, so a correct backward walk equals the result of Walk.
    std::vector<std::int32_t> WalkBack()
    {
        std::vector<std::int32_t> order;
        for (table_.Last(); !table_.Bof(); table_.Prior()) order.push_back(table_.PhysicalRecNo());
        std::reverse(order.begin(), order.end());
        return order;
    }

    // The sidecar's order without the deleted records the table hides (some of which the
    // sidecar lists: the others are live).
    std::vector<std::int32_t> Visible(std::vector<std::int32_t> order)
    {
        // A second table is used so that showing deleted records changes neither the settings nor
        // the position of table_.
        TDbfTable all;
        all.SetTableName(kSixTags.string());
        all.SetReadOnly(true);
        all.SetShowDeleted(true);
        all.Open();
        // Record numbers start at 1. The extra element lets them index the list directly, with
        // element 0 unused.
        std::vector<bool> deleted(static_cast<std::size_t>(all.PhysicalRecordCount()) + 1);
        for (all.First(); !all.Eof(); all.Next()) {
            deleted[static_cast<std::size_t>(all.PhysicalRecNo())] = all.IsDeleted();
        }
        std::erase_if(order,
                      [&](std::int32_t recNo) { return deleted[static_cast<std::size_t>(recNo)]; });
        return order;
    }

    TDbfTable table_;
};

// The definitions must come in the order of the tags in the file. Each has the tag name as its
// IndexFile and the key expression as its SortField.
TEST_F(SixTagsTable, IndexDefsListTheProductionIndexTags)
{
    std::vector<std::pair<std::string, std::string>> defs;
    for (const TDbfIndexDef& def : table_.IndexDefs()) {
        defs.emplace_back(def.IndexFile(), def.SortField());
        EXPECT_TRUE(def.Temporary());
        EXPECT_TRUE(def.FromFile());
    }
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"NAME", "NAME"},          {"QTYTAG", "QTY"},         {"PRICE", "PRICE"},
        {"CITYNAME", "CITY+NAME"}, {"UPNAME", "UPPER(NAME)"}, {"BORNSTR", "DTOS(BORN)"}};
    EXPECT_EQ(defs, expected);
    EXPECT_EQ(table_.IndexDefs()[3].Options(), ixExpression | ixUnique);
    // The definitions were read from the index file and marked temporary, so closing the table
    // removes them.
    table_.Close();
    EXPECT_TRUE(table_.IndexDefs().empty());
}

TEST_F(SixTagsTable, WalksFollowTheTagBothWaysAndHideDeletedRecords)
{
    // The tag is found whatever the case, and IndexName returns the name as it was given.
    table_.SetIndexName("cityname");
    EXPECT_EQ(table_.IndexName(), "cityname");
    EXPECT_EQ(table_.IndexFieldNames(), "");  // the entry is named CITYNAME exactly
    const std::vector<std::int32_t> expected =
        Visible(TreeOrder("DBASE4_MDX_SIX_TAGS.MDX", "CITYNAME"));
    EXPECT_EQ(Walk(), expected);
    EXPECT_EQ(WalkBack(), expected);
    // The key of CITY+NAME is as long as both fields together, padding included, whatever text the
    // current record holds.
    EXPECT_EQ(table_.GetKeySize(), 35);

    table_.SetShowDeleted(true);
    EXPECT_EQ(Walk(), TreeOrder("DBASE4_MDX_SIX_TAGS.MDX", "CITYNAME"));

    // An unknown name does not throw: the table goes back to file order with no index. All 120
    // records are seen because deleted ones are still being shown.
    table_.SetIndexName("NO SUCH TAG");
    EXPECT_EQ(table_.IndexName(), "");
    EXPECT_EQ(table_.GetKeySize(), 0);
    EXPECT_EQ(Walk().size(), 120u);
}

// Blanks around the expression and its case do not matter. Selecting by expression also sets
// IndexName to the tag that was found.
TEST_F(SixTagsTable, IndexFieldNamesSelectsTheTagOfAnExpression)
{
    table_.SetIndexFieldNames(" upper(name) ");
    EXPECT_EQ(table_.IndexName(), "UPNAME");
    EXPECT_EQ(table_.IndexFieldNames(), "UPPER(NAME)");
    EXPECT_EQ(Walk(), Visible(TreeOrder("DBASE4_MDX_SIX_TAGS.MDX", "UPNAME")));
}

// The expected list is built without the filter under test: each record is visited with index and
// filter off, and its city is read directly. The end of each pass turns both on again, which is
// the state the final Walk needs.
TEST_F(SixTagsTable, FilterStillAppliesInIndexOrder)
{
    table_.SetIndexName("PRICE");
    table_.SetFilter("CITY = 'Miami'");
    table_.SetFiltered(true);
    std::vector<std::int32_t> expected;
    for (const std::int32_t recNo : Visible(TreeOrder("DBASE4_MDX_SIX_TAGS.MDX", "PRICE"))) {
        table_.SetIndexName({});
        table_.SetFiltered(false);
        table_.SetPhysicalRecNo(recNo);
        if (table_.FieldByName("CITY").AsString() == "Miami") expected.push_back(recNo);
        table_.SetIndexName("PRICE");
        table_.SetFiltered(true);
    }
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(Walk(), expected);
}

// Changing the order must not move the cursor, but it does change its neighbours: Next goes to the
// record after 57 by date, not to 58.
TEST_F(SixTagsTable, SwitchingTheOrderKeepsTheCurrentRecord)
{
    table_.SetPhysicalRecNo(57);
    table_.SetIndexName("BORNSTR");
    EXPECT_EQ(table_.PhysicalRecNo(), 57);
    table_.Next();
    const std::vector<std::int32_t> order =
        Visible(TreeOrder("DBASE4_MDX_SIX_TAGS.MDX", "BORNSTR"));
    const auto at = std::find(order.begin(), order.end(), 57);
    ASSERT_NE(at, order.end());
    // Taking the next element requires 57 to be in the list and not to be its last entry; the
    // assertion above covers the first condition.
    EXPECT_EQ(table_.PhysicalRecNo(), *std::next(at));
    EXPECT_EQ(table_.ExtractKey().size(), 8u);
}

// The search text is shorter than the stored key, which is padded to the field's width. Baker
// counts as equal to its padded key, while Bak is only the beginning of one and is not.
TEST_F(SixTagsTable, SearchKeyFindsEqualAndNearestKeys)
{
    table_.SetIndexName("NAME");
    EXPECT_TRUE(table_.SearchKey(std::string("Baker"), stEqual));
    EXPECT_EQ(table_.PhysicalRecNo(), 26);
    EXPECT_EQ(table_.ExtractKey(), "Baker               ");

    // Not there: no move for stEqual, the next key for stGreaterEqual.
    EXPECT_FALSE(table_.SearchKey(std::string("Bak"), stEqual));
    EXPECT_EQ(table_.PhysicalRecNo(), 26);
    EXPECT_TRUE(table_.SearchKey(std::string("Bb"), stGreaterEqual));
    EXPECT_EQ(table_.PhysicalRecNo(), 39);  // Clark 39
    // stGreater passes over all the keys equal to Baker, not just the current record, and arrives
    // at the same record as the search for Bb.
    EXPECT_TRUE(table_.SearchKey(std::string("Baker"), stGreater));
    EXPECT_EQ(table_.PhysicalRecNo(), 39);

    table_.SetIndexName("QTYTAG");
    EXPECT_TRUE(table_.SearchKey(std::int64_t{-37}, stEqual));
    EXPECT_EQ(table_.PhysicalRecNo(), 49);
    EXPECT_TRUE(table_.SearchKey(std::string("-37"), stEqual));  // text read as a number
    EXPECT_EQ(table_.PhysicalRecNo(), 49);
}

// The keys are DTOS text of eight digits, so text order is date order. The check uses 1970 as an
// open upper end because a key such as 19691231 sorts after the bare text 1969.
TEST_F(SixTagsTable, RangeLimitsTheWalkAndCancelRestoresIt)
{
    table_.SetIndexName("BORNSTR");
    table_.SetRange(std::string("1960"), std::string("1969"));
    std::vector<std::int32_t> walked;
    for (table_.First(); !table_.Eof(); table_.Next()) {
        walked.push_back(table_.PhysicalRecNo());
        const std::string born = table_.ExtractKey();
        EXPECT_TRUE(born >= "1960" && born < "1970") << born;
    }
    ASSERT_FALSE(walked.empty());
    EXPECT_EQ(WalkBack(), walked);
    table_.CancelRange();
    EXPECT_EQ(Walk(), Visible(TreeOrder("DBASE4_MDX_SIX_TAGS.MDX", "BORNSTR")));
}

// The current order is by PRICE while the search is on NAME. Whatever Locate uses to find the
// name, it must leave the selected index as it was, and a miss must leave the record as it was.
TEST_F(SixTagsTable, LocateUsesTheIndexOnTheField)
{
    table_.SetIndexName("PRICE");
    EXPECT_TRUE(table_.Locate("NAME", {std::string("Owens")}, 0));
    EXPECT_EQ(table_.FieldByName("NAME").AsString(), "Owens");
    // A partial key finds the first name that begins with it, and no other.
    EXPECT_TRUE(table_.Locate("NAME", {std::string("Adams 9")}, loPartialKey));
    EXPECT_EQ(table_.PhysicalRecNo(), 90);
    EXPECT_FALSE(table_.Locate("NAME", {std::string("Adamz")}, loPartialKey));
    EXPECT_EQ(table_.PhysicalRecNo(), 90);
    EXPECT_EQ(table_.IndexName(), "PRICE");
}

TEST_F(SixTagsTable, SeparateNdxFileGivesTheOrder)
{
    // The lower-case name still finds the file, which GetIndexNames later lists in capitals.
    table_.SetIndexOrder("dbase4_mdx_six_tags_qty.ndx");
    EXPECT_EQ(Walk(), Visible(TreeOrder("DBASE4_MDX_SIX_TAGS_QTY.NDX", "")));
    // Unlike SetIndexName, SetIndexOrder throws when the name is neither a tag nor an index file.
    // The seven names below are the six tags followed by the .ndx.
    EXPECT_THROW(table_.SetIndexOrder("NOTATAG"), core::EDbfError);
    std::vector<std::string> names;
    table_.GetIndexNames(names);
    EXPECT_EQ(names.size(), 7u);
    EXPECT_EQ(names.back(), "DBASE4_MDX_SIX_TAGS_QTY.NDX");
}

// The detail's index is on the field that links it to the master, so moving the master limits the
// detail to the keys equal to the master's NAME. The detail is never positioned by hand.
TEST_F(SixTagsTable, DetailFollowsTheMastersCurrentRecord)
{
    TDbfTable master;
    master.SetTableName(kSixTags.string());
    master.SetReadOnly(true);
    master.Open();
    table_.SetIndexName("NAME");
    table_.SetMasterFields("NAME");
    table_.SetMasterSource(&master);
    master.SetPhysicalRecNo(26);  // Baker
    EXPECT_EQ(Walk(), Visible({26, 56, 86, 116}));
    master.SetPhysicalRecNo(39);
    EXPECT_EQ(Walk(), (std::vector<std::int32_t>{39}));
    // Bookmarks are record numbers, in key order as in file order.
    table_.First();
    const dataset::TBookmark bookmark = table_.GetBookmark();
    // Once the master is closed nothing limits the detail, and it shows all 113 records that are
    // not deleted. The bookmark taken under the limit still leads to record 39.
    master.Close();
    EXPECT_EQ(Walk().size(), 113u);
    table_.GotoBookmark(bookmark);
    EXPECT_EQ(table_.PhysicalRecNo(), 39);
    // master is local and is destroyed before table_, which belongs to the fixture, so the link
    // has to be cut while both exist.
    table_.SetMasterSource(nullptr);
}

// The table is named in lower case and its index in capitals. Where file names are case-sensitive,
// the index is found only if the search ignores case.
TEST(ProductionIndex, FoundWhateverTheCaseOfItsName)
{
    const fs::path fixture = kFixtures / "DBASE4_MDX_TWO_TAGS.DBF";
    if (!fs::exists(fixture)) GTEST_SKIP() << "no fixture " << fixture;
    testing::TTempDir dir("production_index");
    fs::copy_file(fixture, dir.File("two.dbf"));
    fs::copy_file(kFixtures / "DBASE4_MDX_TWO_TAGS.MDX", dir.File("TWO.MDX"));
    TDbfTable table;
    table.SetTableName(dir.File("two.dbf"));
    table.SetReadOnly(true);
    table.Open();
    ASSERT_EQ(table.IndexDefs().size(), 2u);
    table.SetIndexName("TEST2");
    std::vector<std::int32_t> order;
    for (table.First(); !table.Eof(); table.Next()) order.push_back(table.PhysicalRecNo());
    EXPECT_EQ(order, (std::vector<std::int32_t>{1, 3, 2}));  // 10, 15, 20
}

// The index file names another language than the table: without a handler it is not
// opened (and the table takes no changes); the handler may choose binary order.
TEST(ProductionIndex, LanguageMismatchIsTheHandlersChoice)
{
    const fs::path fixture = kFixtures / "DBASE4_MDX_TWO_TAGS.DBF";
    if (!fs::exists(fixture)) GTEST_SKIP() << "no fixture " << fixture;
    testing::TTempDir dir("index_language");
    fs::copy_file(fixture, dir.File("T.DBF"));
    std::string mdx = FileBytes(kFixtures / "DBASE4_MDX_TWO_TAGS.MDX");
    // This one byte is the only difference from the fixture, so the mismatch alone accounts for
    // the results below.
    mdx[31] = 0x58;
    std::ofstream(dir.File("T.MDX"), std::ios::binary) << mdx;

    TDbfTable table;
    table.SetTableName(dir.File("T.DBF"));
    table.SetReadOnly(true);
    table.Open();
    EXPECT_TRUE(table.IndexDefs().empty());
    // The open itself succeeds. The reason for refusing changes is kept as text, and only a word
    // of it is checked.
    EXPECT_NE(table.DbfFile()->ChangesRefused().find("language"), std::string::npos);
    table.Close();

    TLocaleError seen = leNone;
    // The handler is asked during Open, so it must be set before the second one. It answers
    // through the solution reference, and lsBinary lets the index be opened with binary collation.
    table.OnLocaleError = [&](TLocaleError& error, TLocaleSolution& solution) {
        seen = error;
        solution = lsBinary;
    };
    table.Open();
    EXPECT_EQ(seen, leTableIndexMismatch);
    ASSERT_EQ(table.IndexDefs().size(), 2u);
    table.SetIndexName("TEST1");
    EXPECT_EQ(table.IndexFile()->Collation(), BINARY_COLLATION);
}

// Tables that say they have a production index that is not there.
TEST(MissingProductionIndex, ReadOnlyOpenLeavesEveryByteAndRefusesChanges)
{
    for (const char* name :
         {"dbase3_schema_only_language_1b.dbf", "dbase7_autoinc_long_binary_memo.dbf",
          "dbase7_autoinc_memo_without_dbt_or_mdx.dbf",
          "dbase7_double_logical_memo_dbwinus0.dbf"}) {
        const fs::path path = kFixtures / name;
        if (!fs::exists(path)) GTEST_SKIP() << "no fixture " << path;
        SCOPED_TRACE(name);
        // The bytes are taken before the table is opened and compared after it is closed, so a
        // write at either point would show.
        const std::string before = FileBytes(path);
        TDbfTable table;
        table.SetTableName(path.string());
        table.SetReadOnly(true);
        bool asked = false;
        // deleteLink arrives as true and the handler leaves it so, agreeing to have the link to
        // the index removed. Even then a table opened read-only must not be written to.
        table.OnIndexMissing = [&](bool& deleteLink) {
            asked = true;
            EXPECT_TRUE(deleteLink);
        };
        table.Open();
        EXPECT_TRUE(asked);
        EXPECT_TRUE(table.IndexDefs().empty());
        table.Close();
        EXPECT_EQ(FileBytes(path), before);
    }
}

}  // namespace
}  // namespace tessomar::dbf
