// Index files made byte by byte: packed decimal keys, zero keys written either way, tags
// whose expression does not compile, and hostile nodes that must give the engine's error
// naming the file, never a crash, a loop or a read outside the node.

#include "dbf/index_file.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "core/errors.h"
#include "dbf/dbf_file.h"
#include "dbf/index_key.h"
#include "table_bytes.h"

namespace tessomar::dbf {
namespace {

using Key = std::array<std::uint8_t, 12>;

Key Bcd(double value)
{
    Key key{};
    FloatToBcdKey(value, key.data());
    return key;
}

TEST(IndexKey, PackedDecimalKeysOfNumbers)
{
    struct Case {
        double Value;
        Key Expected;
    };
    const std::vector<Case> cases = {
        {123, {0x37, 0x11, 0x12, 0x30}},
        {1.0 / 3, {0x34, 0x41, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x30}},
        {100, {0x37, 0x09, 0x10}},
        {-5, {0x35, 0x89, 0x50}},
        {0.05, {0x33, 0x09, 0x50}},
        {0, {0x34, 0x01}},
        // The double nearest 607.17 lies below it; the key holds the digits written.
        {-607.17, {0x37, 0x99, 0x60, 0x71, 0x70}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Bcd(c.Value), c.Expected) << c.Value;
    }
    Key integer{};
    IntegerToBcdKey(-1234567890123456789, integer.data());
    EXPECT_EQ(integer,
              (Key{0x47, 0xD1, 0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34, 0x56, 0x78, 0x90}));
}

// Writers store zero as 34 01 or as 01 34: both are zero, between negatives and positives.
TEST(IndexKey, ZeroKeysSortAsZeroWhicheverWayWritten)
{
    const Key written = Bcd(0);
    const Key swapped = {0x01, 0x34};
    EXPECT_EQ(CompareBcdKeys(written.data(), swapped.data()), 0);
    for (const Key& zero : {written, swapped}) {
        EXPECT_LT(CompareBcdKeys(zero.data(), Bcd(0.05).data()), 0);
        EXPECT_GT(CompareBcdKeys(zero.data(), Bcd(-0.05).data()), 0);
    }
    EXPECT_LT(CompareBcdKeys(Bcd(-5).data(), Bcd(-0.05).data()), 0);
    EXPECT_LT(CompareBcdKeys(Bcd(99).data(), Bcd(100).data()), 0);
}

// A .ndx over a table of one character field NAME (10 bytes) with records A to E.
class NdxFile : public ::testing::Test {
protected:
    static constexpr int kKeyLength = 10;
    static constexpr int kEntryLength = 20;

    struct Entry {
        std::int32_t Child = 0;
        std::int32_t RecNo = 0;
        std::string Key;
    };

    void SetUp() override
    {
        std::ofstream(dir_.File("t.dbf"), std::ios::binary) << table_bytes::TableBytes(
            0x03, 0, {{"NAME", 'C', kKeyLength}}, {{"A"}, {"B"}, {"C"}, {"D"}, {"E"}});
    }

    static std::string Node(const std::vector<Entry>& entries, int count = -1)
    {
        std::string node(512, '\0');
        const int n = count >= 0 ? count : static_cast<int>(entries.size());
        std::memcpy(&node[0], &n, 4);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            char* at = &node[4 + i * kEntryLength];
            std::memcpy(at, &entries[i].Child, 4);
            std::memcpy(at + 4, &entries[i].RecNo, 4);
            std::string key = entries[i].Key;
            key.resize(kKeyLength, ' ');
            std::memcpy(at + 8, key.data(), key.size());
        }
        return node;
    }

    static std::string Leaf() { return Node({{0, 1, "A"}, {0, 2, "B"}, {0, 3, "C"}}); }

    // Writes the .ndx: its header, then the nodes from page 1.
    void WriteNdx(const std::vector<std::string>& nodes, std::int32_t root = 1,
                  std::uint16_t entryLength = kEntryLength, const std::string& expression = "NAME")
    {
        std::string header(512, '\0');
        const auto pages = static_cast<std::int32_t>(nodes.size() + 1);
        const std::uint16_t keyLength = kKeyLength;
        const std::uint16_t maxKeys = 25;
        std::memcpy(&header[0], &root, 4);
        std::memcpy(&header[4], &pages, 4);
        header[9] = 'C';
        std::memcpy(&header[12], &keyLength, 2);
        std::memcpy(&header[14], &maxKeys, 2);
        std::memcpy(&header[18], &entryLength, 2);
        std::memcpy(&header[24], expression.data(), expression.size());
        std::ofstream out(dir_.File("t.ndx"), std::ios::binary);
        out << header;
        for (const std::string& node : nodes) out << node;
    }

    // Opens the table and its .ndx.
    TIndexFile* OpenNdx(TDbfFile& table, TPagedFileMode mode)
    {
        table.SetFileName(dir_.File("t.dbf"));
        table.SetMode(mode);
        table.Open();
        return table.OpenIndex(dir_.File("t.ndx"));
    }

    // Opens the table and the .ndx and walks it both ways; the error's message, or empty.
    std::string OpenAndWalk(std::vector<std::int32_t>* order = nullptr)
    {
        TDbfFile table;
        try {
            TIndexFile* index = OpenNdx(table, pfReadOnly);
            index->SetIndexName({});
            index->First();
            for (int steps = 0; index->Next(); ++steps) {
                if (order != nullptr) order->push_back(index->PhysicalRecNo());
                if (steps > 100) return "the walk does not end";
            }
            index->Last();
            for (int steps = 0; index->Prev(); ++steps) {
                if (steps > 100) return "the walk back does not end";
            }
        } catch (const core::EDbfError& error) {
            return error.what();
        }
        return {};
    }

    testing::TTempDir dir_{"index_file"};
};

TEST_F(NdxFile, TwoLevelTreeIsWalkedInKeyOrder)
{
    WriteNdx({Node({{0, 5, "E"}, {0, 1, "A"}}), Node({{0, 3, "C"}, {0, 4, "D"}}),
              Node({{1, 0, "A"}, {2, 0, "D"}}, 1)},
             3);
    // The first leaf is out of order on purpose: the walk follows the tree, not the keys.
    std::vector<std::int32_t> order;
    EXPECT_EQ(OpenAndWalk(&order), "");
    EXPECT_EQ(order, (std::vector<std::int32_t>{5, 1, 3, 4}));
}

TEST_F(NdxFile, HostileNodesGiveTheEnginesErrorNamingTheFile)
{
    struct Case {
        const char* What;
        std::vector<std::string> Nodes;
        std::int32_t Root = 1;
        std::uint16_t EntryLength = kEntryLength;
        const char* Message;
    };
    const std::vector<Case> cases = {
        {"key count beyond the node",
         {Node({{0, 1, "A"}}, 400)},
         1,
         kEntryLength,
         "holds 400 keys, more than the 25"},
        {"entry length 0", {Leaf()}, 1, 0, "the entry length is 0"},
        {"root beyond the file", {Leaf()}, 9, kEntryLength, "outside the 2 pages"},
        {"child beyond the file",
         {Node({{7, 0, "A"}, {1, 0, "Z"}}, 1)},
         1,
         kEntryLength,
         "points to page 7"},
        {"node its own child",
         {Node({{1, 0, "A"}, {1, 0, "Z"}}, 1)},
         1,
         kEntryLength,
         "lies below itself"},
        {"cycle of two nodes",
         {Node({{2, 0, "A"}, {2, 0, "Z"}}, 1), Node({{1, 0, "A"}, {1, 0, "Z"}}, 1)},
         1,
         kEntryLength,
         "lies below itself"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        WriteNdx(c.Nodes, c.Root, c.EntryLength);
        const std::string message = OpenAndWalk();
        EXPECT_NE(message.find("Index file \"" + dir_.File("t.ndx") + "\" is damaged"),
                  std::string::npos)
            << message;
        EXPECT_NE(message.find(c.Message), std::string::npos) << message;
    }
}

// A key shorter than the key length is filled with blanks, as a search key is.
TEST_F(NdxFile, ShortCharacterKeysArePaddedWithBlanks)
{
    WriteNdx({Leaf()}, 1, kEntryLength, "TRIM(NAME)");
    TDbfFile table;
    TIndexFile* index = OpenNdx(table, pfReadOnly);
    index->SetIndexName({});
    std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()));
    table.ReadRecord(2, record.data());
    const std::uint8_t* key = index->ExtractKeyFromBuffer(record.data());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(key), kKeyLength), "B         ");
    ASSERT_TRUE(index->SearchKey(key, stEqual));
    EXPECT_EQ(index->PhysicalRecNo(), 2);
}

// Shared, a walk goes on from its record in what another program made of the file since:
// keys added after it and before it, and a tree grown by a level.
TEST_F(NdxFile, WalkFollowsChangesOtherProgramsMakeInSharedMode)
{
    WriteNdx({Leaf()});
    TDbfFile table;
    TIndexFile* index = OpenNdx(table, pfReadWriteOpen);
    ASSERT_TRUE(index->IsSharedAccess());
    index->SetIndexName({});
    index->First();
    ASSERT_TRUE(index->Next());
    ASSERT_TRUE(index->Next());
    ASSERT_EQ(index->PhysicalRecNo(), 2);  // B

    WriteNdx({Node({{0, 1, "A"}, {0, 4, "AB"}, {0, 2, "B"}, {0, 5, "BB"}, {0, 3, "C"}})});
    std::vector<std::int32_t> rest;
    while (index->Next()) rest.push_back(index->PhysicalRecNo());
    EXPECT_EQ(rest, (std::vector<std::int32_t>{5, 3}));

    index->First();
    ASSERT_TRUE(index->Next());
    ASSERT_TRUE(index->Next());
    ASSERT_EQ(index->PhysicalRecNo(), 4);  // AB
    WriteNdx({Node({{0, 1, "A"}, {0, 4, "AB"}}), Node({{0, 2, "B"}, {0, 3, "C"}}),
              Node({{1, 0, "AB"}, {2, 0, "C"}}, 1)},
             3);
    rest.clear();
    while (index->Next()) rest.push_back(index->PhysicalRecNo());
    EXPECT_EQ(rest, (std::vector<std::int32_t>{2, 3}));
    index->Last();
    ASSERT_TRUE(index->Prev());
    EXPECT_EQ(index->PhysicalRecNo(), 3);
}

// Shared, nodes are read through a view of the file. Another program cutting the file
// short under a walk is damage reported as such, not the end of the process, and the
// file written whole again is walked again.
TEST_F(NdxFile, FileCutShortUnderASharedWalkIsReportedAsDamage)
{
    // Nine one-key leaves (pages 1 to 9) under a root at page 10: the last leaves lie past
    // the first 4096 bytes of the file.
    std::vector<std::string> nodes;
    std::vector<Entry> children;
    for (int i = 0; i < 9; ++i) {
        const std::string key(1, static_cast<char>('A' + i));
        nodes.push_back(Node({{0, i + 1, key}}));
        children.push_back({i + 1, 0, key});
    }
    nodes.push_back(Node(children, 8));
    WriteNdx(nodes, 10);
    TDbfFile table;
    TIndexFile* index = OpenNdx(table, pfReadOnly);
    index->SetIndexName({});
    index->First();
    for (int i = 0; i < 9; ++i) ASSERT_TRUE(index->Next());
    ASSERT_EQ(index->PhysicalRecNo(), 9);

    std::filesystem::resize_file(dir_.File("t.ndx"), 4096);
    try {
        index->Next();
        ADD_FAILURE() << "a walk on a node cut off the file went on";
    } catch (const core::EDbfError& error) {
        EXPECT_NE(std::string(error.what()).find("is damaged"), std::string::npos) << error.what();
    }

    WriteNdx(nodes, 10);
    std::vector<std::int32_t> order;
    index->First();
    while (index->Next()) order.push_back(index->PhysicalRecNo());
    EXPECT_EQ(order, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// The table opens and reads; the index cannot be selected and the table takes no changes.
TEST_F(NdxFile, ExpressionThatDoesNotCompileMarksTheIndexUnusable)
{
    WriteNdx({Leaf()}, 1, kEntryLength, "NOSUCH");
    TDbfFile table;
    TIndexFile* index = OpenNdx(table, pfReadOnly);
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->TagInfo(0).Error, "Index based on unknown field \"NOSUCH\".");
    EXPECT_THROW(index->SetIndexName({}), core::EDbfError);
    EXPECT_NE(table.ChangesRefused().find("cannot be kept up to date"), std::string::npos);
}

}  // namespace
}  // namespace tessomar::dbf
