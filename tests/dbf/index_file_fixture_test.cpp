// Walks every .ndx file and .mdx tag of the fixture folder and compares what the engine
// sees with the sidecar, whose record order two other readers agree on: the order both
// ways, the first keys byte for byte, the key built from each record, seeks and ranges.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dbf/byte_order.h"
#include "dbf/dbf_file.h"
#include "dbf/index_file.h"
#include "sidecar.h"

namespace tessomar::dbf {
namespace {

using namespace core;
using namespace sidecar;
namespace fs = std::filesystem;

// One index of a fixture: a .ndx file or a tag of the production .mdx.
struct TFixtureIndex {
    std::string Table;  // the sidecar's name
    std::string File;   // the index file
    std::string Tag;    // empty for a .ndx
};

// Builds the parameter list for the suite, before a test or SetUp runs. A .ndx gives one entry
// with an empty Tag; a file listed with "tags" gives one entry for each tag. The list may come out
// empty, since a table whose sidecar is absent is passed over.
std::vector<TFixtureIndex> FixtureIndexes()
{
    std::vector<TFixtureIndex> indexes;
    for (const char* table : {"DBASE4_MDX_SIX_TAGS", "DBASE4_MDX_TWO_TAGS",
                              "dbase3_ndx_character_key", "dbase3_ndx_numeric_key"}) {
        const fs::path path = kFixtures / (std::string(table) + ".expected.json");
        if (!fs::exists(path)) continue;
        for (const QJsonValue file : Load(path)["index_files"].toArray()) {
            const std::string name = file["file"].toString().toStdString();
            if (!file.toObject().contains("tags")) {
                indexes.push_back({table, name, {}});
            }
            for (const QJsonValue tag : file["tags"].toArray()) {
                indexes.push_back({table, name, tag["name"].toString().toStdString()});
            }
        }
    }
    return indexes;
}

// Returns the object of the one index, the file's own for a .ndx or the tag's for an .mdx, so both
// kinds are read alike afterwards. When nothing matches, the object is empty and Order() gives an
// empty list.
QJsonObject SidecarOf(const TFixtureIndex& index)
{
    const QJsonObject sidecar = Load(kFixtures / (index.Table + ".expected.json"));
    for (const QJsonValue file : sidecar["index_files"].toArray()) {
        if (file["file"].toString().toStdString() != index.File) continue;
        if (index.Tag.empty()) return file.toObject();
        for (const QJsonValue tag : file["tags"].toArray()) {
            if (tag["name"].toString().toStdString() == index.Tag) return tag.toObject();
        }
    }
    return {};
}

std::vector<std::int32_t> Order(const QJsonObject& index)
{
    std::vector<std::int32_t> order;
    for (const QJsonValue recNo : index["record_order_from_tree"].toArray()) {
        order.push_back(recNo.toInt());
    }
    return order;
}

// The key the sidecar lists, as the index stores it.
std::vector<std::uint8_t> SidecarKey(const TIndexFile& file, const QJsonArray& entry)
{
    // Starting from blanks pads a text shorter than the key; the two numeric kinds overwrite them.
    std::vector<std::uint8_t> key(static_cast<std::size_t>(file.KeyLen()), ' ');
    switch (file.KeyKind()) {
        case ikCharacter: {
            const std::string text = entry[1].toString().toStdString();
            std::copy_n(text.begin(), std::min(text.size(), key.size()), key.begin());
            break;
        }
        case ikDouble:
            byte_order::PutLE64(key.data(), byte_order::DoubleToBits(entry[1].toDouble()));
            break;
        case ikBcd: {
            // The third element holds hex pairs with one separator between them, so byte i starts
            // at character 3 * i: in "37 11 12", byte 2 is read from offset 6. A text with too few
            // pairs makes substr or stoi throw.
            const std::string hex = entry[2].toString().toStdString();
            for (std::size_t i = 0; i < key.size(); ++i) {
                key[i] = static_cast<std::uint8_t>(std::stoi(hex.substr(i * 3, 2), nullptr, 16));
            }
            break;
        }
    }
    return key;
}

// Opens the table and selects the index under test, so each test starts with index_ ready to walk.
// A fatal assertion or a skip in SetUp keeps the test body from running on a null or unselected
// index.
class IndexFixture : public ::testing::TestWithParam<TFixtureIndex> {
protected:
    void SetUp() override
    {
        if (!fs::exists(kFixtures)) GTEST_SKIP() << "no fixture folder at " << kFixtures;
        sidecar_ = SidecarOf(GetParam());
        const QJsonObject table = Load(kFixtures / (GetParam().Table + ".expected.json"));
        dbf_.SetFileName((kFixtures / table["table_file"].toString().toStdString()).string());
        dbf_.SetMode(pfReadOnly);
        dbf_.Open();
        // A .ndx has to be opened by its path, while a tag is looked up by name once the table is
        // open and must come from the table's own .mdx.
        if (GetParam().Tag.empty()) {
            index_ = dbf_.OpenIndex((kFixtures / GetParam().File).string());
            ASSERT_NE(index_, nullptr);
            index_->SetIndexName({});
        } else {
            index_ = dbf_.GetIndexByName(GetParam().Tag);
            ASSERT_NE(index_, nullptr);
            ASSERT_EQ(index_, dbf_.MdxFile());
            index_->SetIndexName(GetParam().Tag);
        }
        ASSERT_GE(index_->SelectedIndex(), 0);
    }

    // First() stands before the first entry, not on it, so the first Next() yields that entry.
    // Last() and Prev() mirror this in the backward walk.
    std::vector<std::int32_t> WalkForward()
    {
        std::vector<std::int32_t> order;
        index_->First();
        while (index_->Next()) order.push_back(index_->PhysicalRecNo());
        return order;
    }

    // The records walked from the last, in key order.
    std::vector<std::int32_t> WalkBackward()
    {
        std::vector<std::int32_t> order;
        index_->Last();
        while (index_->Prev()) order.push_back(index_->PhysicalRecNo());
        std::reverse(order.begin(), order.end());
        return order;
    }

    // Copies the bytes of each key, because CurrentKey() is only a view of the entry the walk is
    // on.
    std::vector<std::vector<std::uint8_t>> KeysInOrder()
    {
        std::vector<std::vector<std::uint8_t>> keys;
        index_->First();
        while (index_->Next()) {
            keys.emplace_back(index_->CurrentKey(), index_->CurrentKey() + index_->KeyLen());
        }
        return keys;
    }

    QJsonObject sidecar_;
    TDbfFile dbf_;
    // Obtained from dbf_ and not deleted here.
    TIndexFile* index_ = nullptr;
};

// The check for an empty order comes first, as two empty lists would otherwise compare equal and
// prove nothing.
TEST_P(IndexFixture, WalksInTheOrderOtherReadersSeeBothWays)
{
    const std::vector<std::int32_t> expected = Order(sidecar_);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(WalkForward(), expected);
    EXPECT_EQ(WalkBackward(), expected);
}

// Compares raw bytes, which is stricter than CompareKeys: two encodings of one value may be equal
// in key order and still differ here.
TEST_P(IndexFixture, FirstKeysEqualTheSidecarsByteForByte)
{
    const QJsonArray keys = sidecar_["keys_in_order_first_20"].toArray();
    index_->First();
    for (const QJsonValue entry : keys) {
        ASSERT_TRUE(index_->Next());
        EXPECT_EQ(index_->PhysicalRecNo(), entry[0].toInt());
        const std::vector<std::uint8_t> key = SidecarKey(*index_, entry.toArray());
        EXPECT_EQ(std::memcmp(index_->CurrentKey(), key.data(), key.size()), 0)
            << "record " << entry[0].toInt();
    }
}

// Deleted records keep their keys, so every record of the table is in the order.
TEST_P(IndexFixture, KeyBuiltFromEachRecordIsTheStoredOne)
{
    std::vector<std::uint8_t> record(static_cast<std::size_t>(dbf_.RecordSize()));
    index_->First();
    int count = 0;
    while (index_->Next()) {
        ++count;
        const std::int32_t recNo = index_->PhysicalRecNo();
        std::vector<std::uint8_t> stored(index_->CurrentKey(),
                                         index_->CurrentKey() + index_->KeyLen());
        ASSERT_EQ(dbf_.ReadRecord(recNo, record.data()), dbf_.RecordSize());
        const std::uint8_t* built = index_->ExtractKeyFromBuffer(record.data());
        // Equality is judged by the index's own key order, not by bytes.
        EXPECT_EQ(index_->CompareKeys(built, stored.data()), 0) << "record " << recNo;
    }
    EXPECT_EQ(count, dbf_.RecordCount());
}

TEST_P(IndexFixture, SeeksFindTheFirstRecordOfEachKey)
{
    const std::vector<std::int32_t> order = Order(sidecar_);
    const std::vector<std::vector<std::uint8_t>> keys = KeysInOrder();
    ASSERT_EQ(keys.size(), order.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Among equal keys only the first entry is sought, since stEqual has to land there. With
        // keys A, B, B, C the search for B must give order[1], and i = 2 is skipped.
        if (i > 0 && index_->CompareKeys(keys[i - 1].data(), keys[i].data()) == 0) continue;
        // Moves away from the previous result, so that each search starts from the same place.
        index_->Last();
        ASSERT_TRUE(index_->SearchKey(keys[i].data(), stEqual)) << "entry " << i;
        EXPECT_EQ(index_->PhysicalRecNo(), order[i]);
        // The entry found and its neighbours are walked as in a full walk.
        if (i + 1 < keys.size()) {
            // A search leaves the walk on the entry found, so Next() gives the one after it,
            // unlike after First().
            ASSERT_TRUE(index_->Next());
            EXPECT_EQ(index_->PhysicalRecNo(), order[i + 1]);
        }
    }
}

TEST_P(IndexFixture, RangeGivesTheRecordsBetweenTwoKeys)
{
    const std::vector<std::int32_t> order = Order(sidecar_);
    const std::vector<std::vector<std::uint8_t>> keys = KeysInOrder();
    // With 20 keys the bounds are the keys at 5 and 15.
    const std::size_t lowAt = keys.size() / 4;
    const std::size_t highAt = keys.size() * 3 / 4;
    std::vector<std::int32_t> expected;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Both bounds are inclusive and compared by key, not by position. Entries equal to the low
        // key but placed before lowAt therefore belong to the range, as do those equal to the high
        // key after highAt.
        if (index_->CompareKeys(keys[i].data(), keys[lowAt].data()) >= 0 &&
            index_->CompareKeys(keys[i].data(), keys[highAt].data()) <= 0) {
            expected.push_back(order[i]);
        }
    }
    index_->SetRange(keys[lowAt].data(), keys[highAt].data());
    EXPECT_EQ(WalkForward(), expected);
    EXPECT_EQ(WalkBackward(), expected);
    // The full walk afterwards shows that no bound outlives the range.
    index_->CancelRange();
    EXPECT_EQ(WalkForward(), order);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, IndexFixture, ::testing::ValuesIn(FixtureIndexes()), [](const auto& info) {
        std::string name =
            info.param.Table + "_" + (info.param.Tag.empty() ? info.param.File : info.param.Tag);
        // GoogleTest accepts only letters, digits and underscores in these names, so the dot of a
        // file name becomes an underscore. The cast matters because isalnum is undefined for
        // negative char values.
        std::replace_if(
            name.begin(), name.end(),
            [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });
// Without this GoogleTest reports a failure when FixtureIndexes() returns nothing, as happens
// where the fixtures are absent.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(IndexFixture);

}  // namespace
}  // namespace tessomar::dbf
