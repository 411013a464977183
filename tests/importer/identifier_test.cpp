#include "importer/identifier.h"

#include <gtest/gtest.h>

namespace tessomar::importer {

TEST(IdentifierTest, TableNames)
{
    struct Case {
        const char* Name;
        bool Valid;
    };
    const Case cases[] = {
        {"clienti", true}, {"_tmp1", true}, {"anagrafe.clienti", true}, {"a.b.c", true},
        {"", false},       {"   ", false},  {"1clienti", false},        {"a..b", false},
        {".a", false},     {"a.", false},   {"a;drop", false},          {"a b", false},
        {"a'b", false},    {"a\"b", false}, {"città", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidTableName(c.Name), c.Valid) << c.Name;
}

TEST(IdentifierTest, FieldNamesAreSingleParts)
{
    EXPECT_TRUE(IsValidFieldName("ORDER"));
    EXPECT_TRUE(IsValidFieldName("NAME2"));
    EXPECT_FALSE(IsValidFieldName("a.b"));
    EXPECT_FALSE(IsValidFieldName("_NULL FLAGS"));
    EXPECT_FALSE(IsValidFieldName(""));
}

}  // namespace tessomar::importer
