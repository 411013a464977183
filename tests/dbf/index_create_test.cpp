// Indexes made, rebuilt and removed: rebuilt fixture indexes walk as other readers see the
// originals, new indexes from the originals' expressions walk the same, tag limits, the
// unique, distinct and descending options, and the refusals that leave indexes as they were.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "core/errors.h"
#include "dbf/byte_order.h"
#include "dbf/dbf_file.h"
#include "dbf/dbf_format.h"
#include "dbf/index_file.h"
#include "sidecar.h"

namespace tessomar::dbf {
namespace {

using namespace core;
namespace fs = std::filesystem;
using sidecar::kFixtures;
using sidecar::Load;

using TOrder = std::vector<std::int32_t>;

TOrder Walk(TIndexFile& index)
{
    TOrder order;
    index.First();
    while (index.Next()) order.push_back(index.PhysicalRecNo());
    return order;
}

TOrder WalkBack(TIndexFile& index)
{
    TOrder order;
    index.Last();
    while (index.Prev()) order.push_back(index.PhysicalRecNo());
    std::reverse(order.begin(), order.end());
    return order;
}

TOrder SidecarOrder(const QJsonObject& index)
{
    TOrder order;
    for (const QJsonValue recNo : index["record_order_from_tree"].toArray()) {
        order.push_back(recNo.toInt());
    }
    return order;
}

std::vector<std::uint8_t> FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The fixture tables with index files, copied into a directory of the test's own.
class FixtureCopy {
public:
    explicit FixtureCopy(const std::string& table) : dir_("tessomar_index_create")
    {
        sidecar_ = Load(kFixtures / (table + ".expected.json"));
        const std::string tableFile = sidecar_["table_file"].toString().toStdString();
        std::vector<std::string> files{tableFile};
        for (const QJsonValue file : sidecar_["companion_files"].toArray()) {
            files.push_back(file.toString().toStdString());
        }
        for (const std::string& file : files) {
            if (fs::exists(kFixtures / file)) fs::copy_file(kFixtures / file, dir_.Path() / file);
        }
        tablePath_ = dir_.File(tableFile);
    }

    const QJsonObject& Sidecar() const { return sidecar_; }
    const std::string& TablePath() const { return tablePath_; }
    const testing::TTempDir& Dir() const { return dir_; }

private:
    testing::TTempDir dir_;
    QJsonObject sidecar_;
    std::string tablePath_;
};

class IndexCreateFixtureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(kFixtures)) GTEST_SKIP() << "no fixture folder at " << kFixtures;
    }
};

// Every .ndx and every .mdx tag, rebuilt from the records, walks both ways in the order the
// sidecar read from the original tree, and so it stays once the files are read again and
// once each file is compacted or repaged.
TEST_F(IndexCreateFixtureTest, RegeneratedIndexesWalkAsTheOriginals)
{
    for (const char* table : {"DBASE4_MDX_SIX_TAGS", "DBASE4_MDX_TWO_TAGS",
                              "dbase3_ndx_character_key", "dbase3_ndx_numeric_key"}) {
        SCOPED_TRACE(table);
        FixtureCopy copy(table);
        const QJsonArray indexFiles = copy.Sidecar()["index_files"].toArray();
        for (const std::string step : {"regenerate", "reopen", "compact", "repage"}) {
            SCOPED_TRACE(step);
            TDbfFile dbf;
            dbf.SetFileName(copy.TablePath());
            dbf.SetMode(pfExclusiveOpen);
            dbf.Open();
            for (const QJsonValue file : indexFiles) {
                const std::string name = file["file"].toString().toStdString();
                if (!name.ends_with(".MDX")) dbf.OpenIndex(copy.Dir().File(name));
            }
            if (step == "regenerate") dbf.RegenerateIndexes();
            for (const auto& index : dbf.IndexFiles()) {
                if (step == "compact") dbf.CompactIndex(index->FileName());
                if (step == "repage") dbf.RepageIndex(index->FileName());
            }
            for (const QJsonValue file : indexFiles) {
                const std::string name = file["file"].toString().toStdString();
                TIndexFile* index = dbf.GetIndexByName(copy.Dir().File(name));
                if (!file.toObject().contains("tags")) {
                    ASSERT_NE(index, nullptr) << name;
                    index->SetIndexName({});
                    EXPECT_EQ(Walk(*index), SidecarOrder(file.toObject())) << name;
                    EXPECT_EQ(WalkBack(*index), SidecarOrder(file.toObject())) << name;
                }
                for (const QJsonValue tag : file["tags"].toArray()) {
                    const std::string tagName = tag["name"].toString().toStdString();
                    index = dbf.GetIndexByName(tagName);
                    ASSERT_NE(index, nullptr) << tagName;
                    index->SetIndexName(tagName);
                    EXPECT_EQ(Walk(*index), SidecarOrder(tag.toObject())) << tagName;
                    EXPECT_EQ(WalkBack(*index), SidecarOrder(tag.toObject())) << tagName;
                }
            }
            dbf.Close();
        }
    }
}

// A new .ndx made from the key expression of each dBase III original walks as the original
// and has the header the original's layout gives: key type, lengths and keys per node.
TEST_F(IndexCreateFixtureTest, NdxFromTheOriginalsExpressionMatchesTheOriginal)
{
    for (const char* table : {"dbase3_ndx_character_key", "dbase3_ndx_numeric_key"}) {
        SCOPED_TRACE(table);
        FixtureCopy copy(table);
        const QJsonObject original = copy.Sidecar()["index_files"].toArray()[0].toObject();
        const std::string expression =
            original["header"]["key_expression"].toString().toStdString();
        TDbfFile dbf;
        dbf.SetFileName(copy.TablePath());
        dbf.SetMode(pfExclusiveOpen);
        dbf.Open();
        const std::string made = copy.Dir().File("made.ndx");
        TIndexFile* index = dbf.OpenIndex(made, expression, true, 0);
        ASSERT_NE(index, nullptr);
        EXPECT_EQ(Walk(*index), SidecarOrder(original));
        dbf.Close();

        const std::vector<std::uint8_t> mine = FileBytes(made);
        const std::vector<std::uint8_t> theirs =
            FileBytes(copy.Dir().Path() / original["file"].toString().toStdString());
        ASSERT_GE(mine.size(), 512u);
        ASSERT_GE(theirs.size(), 512u);
        for (const std::size_t offset :
             {index_format::kKeyLengthOffset, index_format::kMaxKeysOffset,
              index_format::kNumericWordOffset, index_format::kEntryLengthOffset}) {
            EXPECT_EQ(byte_order::GetLE16(mine.data() + offset),
                      byte_order::GetLE16(theirs.data() + offset))
                << "offset " << offset;
        }
        // A .ndx is not the table's production index.
        EXPECT_EQ(FileBytes(copy.TablePath())[dbf_format::kTableFlagsOffset], 0);
    }
}

// Tables made by the test: one character field NAME (10) and one numeric field QTY (6).
class IndexCreateTest : public ::testing::Test {
protected:
    IndexCreateTest() : dir_("tessomar_index_create") {}

    void Create(TXBaseVersion version, const std::vector<std::pair<std::string, int>>& rows,
                const std::string& file = "people.dbf")
    {
        TDbfFieldDefs defs;
        defs.SetVersion(version);
        defs.AddFieldDef().AssignFromDataset("NAME", ftString, 10, 0, false);
        defs.AddFieldDef().AssignFromDataset("QTY", ftInteger, 6, 0, false);
        path_ = dir_.File(file);
        dbf_.SetDbfVersion(version);
        dbf_.SetFileName(path_);
        dbf_.SetMode(pfExclusiveCreate);
        dbf_.Open();
        dbf_.FinishCreate(defs, 0);
        for (const auto& [name, qty] : rows) Append(name, qty);
    }

    std::vector<std::uint8_t> Record(const std::string& name, int qty, bool deleted = false)
    {
        std::vector<std::uint8_t> record(static_cast<std::size_t>(dbf_.RecordSize()));
        dbf_.InitRecord(record.data());
        const TDbfFieldDef& nameField = dbf_.FieldDefs()[0];
        const TDbfFieldDef& qtyField = dbf_.FieldDefs()[1];
        std::memcpy(record.data() + nameField.Offset(), name.data(), name.size());
        const std::string number = std::to_string(qty);
        std::string text(static_cast<std::size_t>(qtyField.StoredSize()) - number.size(), ' ');
        text += number;
        std::memcpy(record.data() + qtyField.Offset(), text.data(), text.size());
        if (deleted) record[0] = dbf_format::kRecordDeleted;
        return record;
    }

    std::int32_t Append(const std::string& name, int qty, bool deleted = false)
    {
        std::vector<std::uint8_t> record = Record(name, qty, deleted);
        return dbf_.Insert(record.data());
    }

    void Reopen()
    {
        dbf_.Close();
        dbf_.SetFileName(path_);
        dbf_.SetMode(pfExclusiveOpen);
        dbf_.Open();
    }

    TOrder TagWalk(const std::string& tag)
    {
        TIndexFile* index = dbf_.GetIndexByName(tag);
        EXPECT_NE(index, nullptr) << tag;
        if (index == nullptr) return {};
        index->SetIndexName(tag);
        EXPECT_EQ(WalkBack(*index), Walk(*index)) << tag;
        return Walk(*index);
    }

    std::string MdxPath() const { return fs::path(path_).replace_extension(".mdx").string(); }

    testing::TTempDir dir_;
    std::string path_;
    TDbfFile dbf_;
};

const std::vector<std::pair<std::string, int>> kPeople = {
    {"Moore", 5}, {"Baker", 3}, {"Moore", 1}, {"Adams", 3}, {"Clark", 9}};

// The options as each tag keeps its keys: a plain tag keeps equal keys in record order, a
// unique tag the first record of a key, a descending tag the keys from the greatest (equal
// keys still in record order); a numeric key sorts by number.
TEST_F(IndexCreateTest, OptionsOrderTheKeysAsTheyDescribe)
{
    Create(xBaseIV, kPeople);
    struct Case {
        const char* Tag;
        const char* Expression;
        TIndexOptions Options;
        TOrder Order;
    };
    const Case cases[] = {
        {"NAME", "NAME", 0, {4, 2, 5, 1, 3}},
        {"UNAME", "NAME", ixUnique, {4, 2, 5, 1}},
        {"DNAME", "NAME", ixDescending, {1, 3, 5, 2, 4}},
        {"QTY", "QTY", 0, {3, 2, 4, 1, 5}},
        {"DQTY", "qty", ixDescending | ixUnique, {5, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        ASSERT_NE(dbf_.OpenIndex(c.Tag, c.Expression, true, c.Options), nullptr) << c.Tag;
    }
    for (const bool reopened : {false, true}) {
        if (reopened) Reopen();
        for (const Case& c : cases) EXPECT_EQ(TagWalk(c.Tag), c.Order) << c.Tag;
    }
    EXPECT_EQ(FileBytes(path_)[dbf_format::kTableFlagsOffset], 1);
    // Kept up to date afterwards like any tag.
    Append("Aaron", 4);
    EXPECT_EQ(TagWalk("NAME"), (TOrder{6, 4, 2, 5, 1, 3}));
    EXPECT_EQ(TagWalk("DQTY"), (TOrder{5, 1, 6, 2, 3}));
}

// A distinct tag refuses a table where a live record repeats a key: the violation names the
// record that holds the key, and no tag or file is left behind. Records marked deleted have no
// key in it.
TEST_F(IndexCreateTest, DistinctTagMeetingARepeatedKeyIsNotLeftBehind)
{
    Create(xBaseIV, kPeople);
    try {
        dbf_.OpenIndex("PNAME", "NAME", true, ixPrimary);
        FAIL() << "no key violation";
    } catch (const EDbfError& error) {
        EXPECT_STREQ(error.what(),
                     "Key violation. (Key already present in file).\r\nIndex: PNAME\r\n"
                     "Record=1 Key='Moore'.");
    }
    EXPECT_EQ(dbf_.MdxFile(), nullptr);
    EXPECT_FALSE(fs::exists(MdxPath()));
    // In a file that exists already, only the new tag goes.
    ASSERT_NE(dbf_.OpenIndex("QTY", "QTY", true, 0), nullptr);
    EXPECT_THROW(dbf_.OpenIndex("PNAME", "NAME", true, ixPrimary), EDbfError);
    EXPECT_EQ(dbf_.MdxFile()->TagCount(), 1);
    EXPECT_EQ(TagWalk("QTY"), (TOrder{3, 2, 4, 1, 5}));

    std::vector<std::uint8_t> third = Record("Moore", 1, true);
    dbf_.RecordDeleted(3, third.data());
    dbf_.WriteRecord(3, third.data());
    ASSERT_NE(dbf_.OpenIndex("PNAME", "NAME", true, ixPrimary), nullptr);
    EXPECT_EQ(TagWalk("PNAME"), (TOrder{4, 2, 5, 1}));
}

// Rebuilding a distinct tag that now meets a repeated key raises the violation and keeps the
// tag with the tree it had; it is not removed.
TEST_F(IndexCreateTest, RegeneratingARefusedDistinctTagKeepsIt)
{
    Create(xBaseIV, {{"Adams", 1}, {"Baker", 2}});
    ASSERT_NE(dbf_.OpenIndex("PNAME", "NAME", true, ixPrimary), nullptr);
    ASSERT_NE(dbf_.OpenIndex("QTY", "QTY", true, 0), nullptr);
    // Another program wrote a record without keeping the indexes.
    std::vector<std::uint8_t> record = Record("Adams", 0);
    dbf_.WriteRecord(3, record.data());
    dbf_.SetRecordCount(3);
    EXPECT_THROW(dbf_.RegenerateIndexes(), EDbfError);
    ASSERT_EQ(dbf_.MdxFile()->TagCount(), 2);
    EXPECT_EQ(TagWalk("PNAME"), (TOrder{1, 2}));
    EXPECT_EQ(TagWalk("QTY"), (TOrder{1, 2}));
    Reopen();
    EXPECT_EQ(TagWalk("PNAME"), (TOrder{1, 2}));
}

// Tags are stored in upper case and cut to the layout's length; expressions keep their text
// constants as written and fit in 219 characters.
TEST_F(IndexCreateTest, NamesAndExpressionsAsStored)
{
    Create(xBaseIV, kPeople);
    ASSERT_NE(dbf_.OpenIndex("longer_than_ten", "name + 'ab\"c' + \"d'e\"", true, 0), nullptr);
    // Cut to 219 characters the expression would no longer compile when the file is read
    // again: a longer one is refused.
    std::string longExpression = "NAME";
    while (longExpression.size() < 220) longExpression += " + ''";
    try {
        dbf_.OpenIndex("TOOLONG", longExpression, true, 0);
        ADD_FAILURE() << "expression of " << longExpression.size() << " characters taken";
    } catch (const EDbfError& error) {
        EXPECT_STREQ(
            error.what(),
            ("Index expression \"" + longExpression + "\" is longer than 219 characters.").c_str());
    }
    longExpression.resize(219);
    ASSERT_NE(dbf_.OpenIndex("LONGEST", longExpression, true, 0), nullptr);
    Reopen();
    TIndexFile* index = dbf_.GetIndexByName("LONGER_THA");
    ASSERT_NE(index, nullptr);
    index->SetIndexName("LONGER_THA");
    EXPECT_EQ(index->IndexName(), "LONGER_THA");
    EXPECT_EQ(index->Expression(), "NAME + 'ab\"c' + \"d'e\"");
    EXPECT_EQ(index->KeyLen(), 17);
    EXPECT_EQ(Walk(*index), (TOrder{4, 2, 5, 1, 3}));
    EXPECT_EQ(TagWalk("LONGEST"), (TOrder{4, 2, 5, 1, 3}));
}

// Refused expressions change nothing: a key that is neither text nor number, and a key whose
// length depends on the record.
TEST_F(IndexCreateTest, RefusedExpressionsLeaveNoTag)
{
    Create(xBaseIV, kPeople);
    ASSERT_NE(dbf_.OpenIndex("QTY", "QTY", true, 0), nullptr);
    struct Case {
        const char* Expression;
        const char* Message;
    };
    const Case cases[] = {
        {"QTY > 3", "Invalid index type: can only be string or float."},
        {"TRIM(NAME)",
         "Index key \"TRIM(NAME)\" has no fixed length: 0 characters on a blank record, 10 on "
         "a filled one. Keys of an index must all have the same length."},
    };
    for (const Case& c : cases) {
        try {
            dbf_.OpenIndex("BAD", c.Expression, true, 0);
            ADD_FAILURE() << c.Expression;
        } catch (const EDbfError& error) {
            EXPECT_STREQ(error.what(), c.Message);
        }
        EXPECT_EQ(dbf_.MdxFile()->TagCount(), 1);
    }
    Reopen();
    EXPECT_EQ(dbf_.MdxFile()->TagCount(), 1);
    EXPECT_EQ(TagWalk("QTY"), (TOrder{3, 2, 4, 1, 5}));
}

// A .mdx holds 47 tags, in the dBase IV and in the dBase 7 layout, whose tag entries must not
// overlap; the 48th is refused.
TEST_F(IndexCreateTest, FortySevenTagsFitTheFortyEighthIsRefused)
{
    for (const TXBaseVersion version : {xBaseIV, xBaseVII}) {
        SCOPED_TRACE(TableLevel(version));
        Create(version, kPeople, "level" + std::to_string(TableLevel(version)) + ".dbf");
        for (int i = 1; i <= 47; ++i) {
            const std::string name = "TAG" + std::to_string(i);
            ASSERT_NE(dbf_.OpenIndex(name, i % 2 ? "NAME" : "QTY", true, 0), nullptr) << i;
        }
        try {
            dbf_.OpenIndex("TAG48", "NAME", true, 0);
            ADD_FAILURE() << "48th tag made";
        } catch (const EDbfError& error) {
            EXPECT_STREQ(error.what(), "Can not create index: too many indexes in file.");
        }
        Reopen();
        ASSERT_NE(dbf_.MdxFile(), nullptr);
        ASSERT_EQ(dbf_.MdxFile()->TagCount(), 47);
        for (int i = 1; i <= 47; ++i) {
            const std::string name = "TAG" + std::to_string(i);
            EXPECT_EQ(dbf_.MdxFile()->TagInfo(i - 1).Name, name);
            EXPECT_EQ(TagWalk(name), i % 2 ? (TOrder{4, 2, 5, 1, 3}) : (TOrder{3, 2, 4, 1, 5}));
        }
        dbf_.Close();
    }
}

// Deleting a tag keeps the others; deleting the last one removes the file and the table's
// link to it. A .ndx goes with its file.
TEST_F(IndexCreateTest, DeletedIndexesAreGone)
{
    Create(xBaseIV, kPeople);
    ASSERT_NE(dbf_.OpenIndex("NAME", "NAME", true, 0), nullptr);
    ASSERT_NE(dbf_.OpenIndex("QTY", "QTY", true, 0), nullptr);
    const std::string ndx = dir_.File("qty.ndx");
    ASSERT_NE(dbf_.OpenIndex(ndx, "QTY", true, ixDescending), nullptr);
    EXPECT_TRUE(dbf_.DeleteIndex("name"));
    EXPECT_FALSE(dbf_.DeleteIndex("name"));
    Reopen();
    ASSERT_NE(dbf_.MdxFile(), nullptr);
    EXPECT_EQ(dbf_.MdxFile()->TagCount(), 1);
    EXPECT_EQ(TagWalk("QTY"), (TOrder{3, 2, 4, 1, 5}));
    EXPECT_TRUE(dbf_.DeleteIndex("QTY"));
    EXPECT_EQ(dbf_.MdxFile(), nullptr);
    EXPECT_FALSE(fs::exists(MdxPath()));
    EXPECT_EQ(FileBytes(path_)[dbf_format::kTableFlagsOffset], 0);
    ASSERT_NE(dbf_.OpenIndex(ndx), nullptr);
    EXPECT_TRUE(dbf_.DeleteIndex(ndx));
    EXPECT_FALSE(fs::exists(ndx));
    Reopen();
    EXPECT_TRUE(dbf_.IndexFiles().empty());
}

// A tree built in bulk takes insertions that split its full nodes, on many levels.
TEST_F(IndexCreateTest, BulkBuiltTreesGrowByInsertions)
{
    std::vector<std::pair<std::string, int>> rows;
    for (int i = 0; i < 3000; ++i) rows.emplace_back("N" + std::to_string(i * 7919 % 3001), i);
    Create(xBaseIV, rows);
    ASSERT_NE(dbf_.OpenIndex("NAME", "NAME", true, 0), nullptr);
    ASSERT_NE(dbf_.OpenIndex(dir_.File("name.ndx"), "NAME", true, 0), nullptr);
    for (int i = 0; i < 1500; ++i) {
        rows.emplace_back("N" + std::to_string(i * 31 % 3001), i);
        Append(rows.back().first, i);
    }
    const auto keyOrder = [&] {
        TOrder order(rows.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i) + 1;
        std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
            return rows[static_cast<std::size_t>(a - 1)].first <
                   rows[static_cast<std::size_t>(b - 1)].first;
        });
        return order;
    };
    TOrder expected = keyOrder();
    Reopen();
    EXPECT_EQ(TagWalk("NAME"), expected);
    TIndexFile* ndx = dbf_.OpenIndex(dir_.File("name.ndx"));
    ASSERT_NE(ndx, nullptr);
    ndx->SetIndexName({});
    EXPECT_EQ(Walk(*ndx), expected);

    // Compacted, the split nodes are full again and the files shrink.
    const auto mdxSize = fs::file_size(MdxPath());
    const auto ndxSize = fs::file_size(dir_.File("name.ndx"));
    dbf_.CompactIndex({});
    dbf_.CompactIndex(dir_.File("name.ndx"));
    EXPECT_LT(fs::file_size(MdxPath()), mdxSize);
    EXPECT_LT(fs::file_size(dir_.File("name.ndx")), ndxSize);
    EXPECT_FALSE(fs::exists(dir_.File("people_1.mdx")));
    EXPECT_EQ(TagWalk("NAME"), expected);
    EXPECT_EQ(Walk(*ndx), expected);
    // Repaged, the trees keep their nodes: the files keep their size.
    const auto compactedMdx = fs::file_size(MdxPath());
    const auto compactedNdx = fs::file_size(dir_.File("name.ndx"));
    dbf_.RepageIndex({});
    dbf_.RepageIndex(dir_.File("name.ndx"));
    EXPECT_EQ(fs::file_size(MdxPath()), compactedMdx);
    EXPECT_EQ(fs::file_size(dir_.File("name.ndx")), compactedNdx);
    EXPECT_EQ(TagWalk("NAME"), expected);
    EXPECT_EQ(Walk(*ndx), expected);
    Reopen();
    EXPECT_EQ(TagWalk("NAME"), expected);

    // Split by insertions, built again in one go (the .ndx cut to its new tree), then grown
    // past that end again: the nodes written since read back.
    ndx = dbf_.OpenIndex(dir_.File("name.ndx"));
    ASSERT_NE(ndx, nullptr);
    ndx->SetIndexName({});
    const auto appendRows = [&](const char* prefix, int count) {
        for (int i = 0; i < count; ++i) {
            rows.emplace_back(prefix + std::to_string(i * 17 % 601), i);
            Append(rows.back().first, i);
        }
    };
    appendRows("M", 600);
    const auto splitNdx = fs::file_size(dir_.File("name.ndx"));
    dbf_.RegenerateIndexes();
    EXPECT_LT(fs::file_size(dir_.File("name.ndx")), splitNdx);
    appendRows("P", 600);
    expected = keyOrder();
    EXPECT_EQ(TagWalk("NAME"), expected);
    EXPECT_EQ(Walk(*ndx), expected);
}

}  // namespace
}  // namespace tessomar::dbf
