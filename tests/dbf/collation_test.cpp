// Key collation: every weight table's kind, counts and anchors, the registry's shared
// entries and sentinels, and DbfCompareString.

#include "dbf/collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace tessomar::dbf {
namespace {

using namespace collation_format;

// The ways a table can order the letters. kUpperFirst puts all capitals before the small letters,
// kAdjacent each small letter directly before its capital, and kLowerFirst the small letter
// further ahead of it. kCaseless gives both the same weight, and kJapanese puts the capital
// directly before its small letter.
enum TKind { kIdentity, kUpperFirst, kAdjacent, kLowerFirst, kCaseless, kJapanese };

struct TExpectedTable {
    TKind Kind;
    // How many different weights the table holds. 256 means that no two bytes compare equal; a
    // lower number, such as 95 for FOXDE437, means that some share a weight.
    int Distinct;  // caseless kinds
};

const std::map<std::string, TExpectedTable> kExpected = {
    {"DB437US0", {kIdentity, 256}},   {"DB850US0", {kIdentity, 256}},
    {"DB866RU0", {kIdentity, 256}},   {"DBHEBREW", {kIdentity, 256}},
    {"DB865DA0", {kUpperFirst, 256}}, {"DB437NL0", {kUpperFirst, 256}},
    {"DB437FI0", {kUpperFirst, 256}}, {"DB437DE0", {kUpperFirst, 256}},
    {"DB437SV0", {kUpperFirst, 256}}, {"DB437ES1", {kUpperFirst, 256}},
    {"DB863CF1", {kUpperFirst, 256}}, {"DB850CF0", {kUpperFirst, 256}},
    {"DB852HDC", {kUpperFirst, 256}}, {"DB860PT0", {kUpperFirst, 256}},
    {"DB850PT0", {kUpperFirst, 256}}, {"DB857TR0", {kUpperFirst, 256}},
    {"CHINA", {kUpperFirst, 256}},    {"THAI", {kUpperFirst, 256}},
    {"DB850NL0", {kAdjacent, 256}},   {"DB850DE0", {kAdjacent, 256}},
    {"DB850SV1", {kAdjacent, 256}},   {"DB852CZ0", {kAdjacent, 256}},
    {"DB867CZ0", {kAdjacent, 256}},   {"DB852PO0", {kAdjacent, 256}},
    {"DBWINWE0", {kAdjacent, 256}},   {"GRCP437", {kAdjacent, 256}},
    {"SLOVENE", {kLowerFirst, 256}},  {"FOXDE437", {kCaseless, 95}},
    {"FOXNO437", {kCaseless, 96}},    {"FOXNO850", {kCaseless, 103}},
    {"FOXDEWIN", {kCaseless, 148}},   {"FOXNOWIN", {kCaseless, 150}},
    {"FOXCZWIN", {kCaseless, 165}},   {"FOXCZ895", {kCaseless, 173}},
    {"DB932JP1", {kJapanese, 225}},
};

// Finds a table by its exact name, with null for an unknown one, so a name has to be right before
// the result is indexed.
PCollationTable Table(const std::string& name)
{
    for (const TCollationTableInfo& info : CollationTables()) {
        if (info.Name == name) return info.Table;
    }
    return nullptr;
}

TEST(CollationTest, EveryTableHasTheOrderOfItsKind)
{
    // Equal counts, together with the lookup of each expected name below, show that the list has
    // no table this map leaves out.
    ASSERT_EQ(CollationTables().size(), kExpected.size());
    for (const auto& [name, expected] : kExpected) {
        SCOPED_TRACE(name);
        const PCollationTable w = Table(name);
        ASSERT_NE(w, nullptr);
        // Duplicates fall together in the set, so its size is the number of different weights.
        const std::set<int> distinct(w, w + kTableSize);
        EXPECT_EQ(static_cast<int>(distinct.size()), expected.Distinct);
        for (char lower = 'a'; lower <= 'z'; ++lower) {
            const auto l = static_cast<std::uint8_t>(lower);
            const auto u = static_cast<std::uint8_t>(lower - 'a' + 'A');
            switch (expected.Kind) {
                case kIdentity:
                    EXPECT_EQ(w[l], l);
                    break;
                case kUpperFirst:
                    // As the capitals rise from A to Z, a small letter above 'Z' is above all of
                    // them.
                    EXPECT_LT(w['Z'], w[l]);
                    // The letter a is left out because the bytes before 'a' and 'A' are no
                    // letters.
                    if (lower > 'a') {
                        EXPECT_LT(w[l - 1], w[l]);
                        EXPECT_LT(w[u - 1], w[u]);
                    }
                    break;
                case kAdjacent:
                    EXPECT_EQ(w[u], w[l] + 1);
                    if (lower > 'a') {
                        // The next small letter follows the capital before it, with room between:
                        // in DBWINWE0 'A' weighs 128 and 'b' 144.
                        EXPECT_LT(w[u - 1], w[l]);
                    }
                    break;
                case kLowerFirst:
                    // At least one weight lies between the two cases, which sets this kind apart
                    // from kAdjacent.
                    EXPECT_LT(w[l] + 1, w[u]);
                    break;
                case kCaseless:
                    EXPECT_EQ(w[u], w[l]);
                    if (lower > 'a') {
                        EXPECT_LT(w[l - 1], w[l]);
                    }
                    break;
                case kJapanese:
                    EXPECT_EQ(w[u] + 1, w[l]);
                    break;
            }
        }
        if (expected.Kind == kIdentity) {
            // The letter loop saw only the small letters; this covers the capitals and the other
            // bytes.
            for (int b = 0; b < 256; ++b) EXPECT_EQ(w[b], b);
        }
    }
}

TEST(CollationTest, ChinaAndThaiKeepByteOrderBelow128)
{
    for (const char* name : {"CHINA", "THAI"}) {
        const PCollationTable w = Table(name);
        for (int b = 0; b < 128; ++b) EXPECT_EQ(w[b], b) << name;
        // DB437US0 is plain byte order, so a difference in the upper half shows that these two
        // tables are more than that.
        EXPECT_FALSE(std::equal(w + 128, w + 256, Table("DB437US0") + 128)) << name;
    }
}

TEST(CollationTest, AnchorWeights)
{
    const PCollationTable we = Table("DBWINWE0");
    EXPECT_EQ(we[' '], 1);
    // The space has weight 1, and the control bytes follow it one place up: 0x01 weighs 2 and 0x1F
    // weighs 32.
    for (int b = 0x01; b <= 0x1F; ++b) EXPECT_EQ(we[b], b + 1);
    // The steps are uneven up to '4' (111, 115, 117, 119, 121) and one each from there, so the
    // weights are listed instead of computed from '0'.
    const int digits[] = {111, 115, 117, 119, 121, 122, 123, 124, 125, 126};
    for (int d = 0; d < 10; ++d) EXPECT_EQ(we['0' + d], digits[d]);
    EXPECT_EQ(we['a'], 127);
    EXPECT_EQ(we['A'], 128);
    EXPECT_EQ(we['b'], 144);
    EXPECT_EQ(we['B'], 145);
    EXPECT_EQ(we['z'], 246);
    EXPECT_EQ(we['Z'], 247);
    const PCollationTable fox = Table("FOXDE437");
    EXPECT_EQ(fox['A'], 171);
    EXPECT_EQ(fox['a'], 171);
    EXPECT_EQ(fox[' '], 127);
}

TEST(CollationTest, RegistrySharesTablesAndNames)
{
    const std::map<int, std::string> tables = {
        {0x08, "DB865DA0"}, {0x17, "DB865DA0"}, {0x09, "DB437NL0"}, {0x0D, "DB437NL0"},
        {0x11, "DB437NL0"}, {0x19, "DB437NL0"}, {0x0A, "DB850NL0"}, {0x0E, "DB850NL0"},
        {0x12, "DB850NL0"}, {0x14, "DB850NL0"}, {0x1A, "DB850NL0"}, {0x4D, "CHINA"},
        {0x4E, "CHINA"},    {0x4F, "CHINA"},    {0x58, "DBWINWE0"}, {0x59, "DBWINWE0"},
        {0x5E, "FOXDE437"}, {0x86, "GRCP437"},  {0x87, "SLOVENE"},  {0x9B, "FOXCZWIN"},
        {0x22, "DB852HDC"}, {0x85, "DBHEBREW"}, {0x56, "DB932JP1"}, {0x68, "FOXCZ895"}};
    // This compares pointers, so ids that share a collation must give the very same table and not
    // an equal copy.
    for (const auto& [id, name] : tables) EXPECT_EQ(GetCollationTable(id), Table(name)) << id;
    // 0x13 has a name and 0x30 has none, yet both give BINARY_COLLATION. The table alone does not
    // tell whether an id is registered; the name does for these two.
    EXPECT_EQ(GetCollationTable(0x13), BINARY_COLLATION);
    EXPECT_EQ(GetCollationTable(0x57), BINARY_COLLATION);
    EXPECT_EQ(GetCollationTable(0x30), BINARY_COLLATION);
    EXPECT_EQ(GetCollationTable(0), BINARY_COLLATION);
    // Outside 0 to 255 the answer is null, which differs from the binary sentinel an unused id
    // within the range gives.
    EXPECT_EQ(GetCollationTable(256), nullptr);
    EXPECT_EQ(GetCollationTable(-1), nullptr);
    // The name comes back in small letters although the table is listed as DB852HDC, so a
    // comparison of the two must not rely on case.
    EXPECT_EQ(GetCollationName(0x22), "db852hdc");
    EXPECT_EQ(GetCollationName(0x13), "DB932JP0");
    EXPECT_EQ(GetCollationName(0x30), "");
    EXPECT_NE(BINARY_COLLATION, UNKNOWN_COLLATION);
}

TEST(CollationTest, RegisteringOutsideTheIdsStoresNothing)
{
    EXPECT_FALSE(RegisterCollation(256, Table("DBWINWE0"), "X"));
    EXPECT_FALSE(RegisterCollation(-1, Table("DBWINWE0"), "X"));
    EXPECT_TRUE(RegisterCollation(0x30, Table("DBWINWE0"), "LONGNAME123"));
    // Of the eleven characters given, the registry keeps the first eight.
    EXPECT_EQ(GetCollationName(0x30), "LONGNAME");
    // This empties the registry, so even an id with a default table, such as 0x58, falls back to
    // binary order and an empty name.
    InitialiseCollationTables();
    EXPECT_EQ(GetCollationTable(0x58), BINARY_COLLATION);
    EXPECT_EQ(GetCollationName(0x58), "");
    // The registry is shared by the tests of this process, so the defaults go back in. 0x30 is
    // left binary and nameless, as RegistrySharesTablesAndNames expects it.
    RegisterDefaultCollations();
    EXPECT_TRUE(RegisterCollation(0x30, BINARY_COLLATION, ""));
    EXPECT_EQ(GetCollationTable(0x58), Table("DBWINWE0"));
}

// Passes the lengths of the strings, so a zero byte inside one is compared like other bytes.
int Compare(PCollationTable collation, const std::string& a, const std::string& b)
{
    return DbfCompareString(collation, a.data(), static_cast<int>(a.size()), b.data(),
                            static_cast<int>(b.size()));
}

TEST(CollationTest, CompareStringByWeightsThenLength)
{
    const PCollationTable we = GetCollationTable(0x58);
    // Decided at the first byte: 'a' weighs 127 and 'A' 128. In the next line 'A' with 128 comes
    // before 'b' with 144.
    EXPECT_EQ(Compare(we, "apple", "Apple"), kLessThan);
    EXPECT_EQ(Compare(we, "Apple", "banana"), kLessThan);
    EXPECT_EQ(Compare(we, "banana", "apple"), kGreaterThan);
    EXPECT_EQ(Compare(GetCollationTable(0x5E), "ABC", "abc"), kEqual);
    for (const int id : {0x57, 0x30}) {
        // In byte order 'B' (0x42) comes before 'a' (0x61), the reverse of the weights above. The
        // next line needs bytes taken as unsigned: 0xE9 as a signed char would be negative and
        // sort before 'f'.
        EXPECT_EQ(Compare(GetCollationTable(id), "B", "a"), kLessThan) << id;
        EXPECT_EQ(Compare(GetCollationTable(id), "\xE9", "f"), kGreaterThan) << id;
    }
    // The shorter string comes first when it is the beginning of the longer one.
    EXPECT_EQ(Compare(BINARY_COLLATION, "ab", "abc"), kLessThan);
    EXPECT_EQ(Compare(BINARY_COLLATION, std::string("a\0b", 3), std::string("a\0c", 3)), kLessThan);
    // With a length of 2 the differing third characters are not looked at.
    EXPECT_EQ(DbfCompareString(we, "abX", 2, "abY", 2), kEqual);
    EXPECT_EQ(Compare(UNKNOWN_COLLATION, "b", "a"), kGreaterThan);
}

}  // namespace
}  // namespace tessomar::dbf
