#include "importer/identifier.h"

#include <gtest/gtest.h>

#include <string>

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

// Field names are quoted as a whole: letters of every script, blanks and dots are names;
// the empty name, control characters, broken UTF-8 and names too long for a server are not.
TEST(IdentifierTest, FieldNamesOfEveryScript)
{
    struct Case {
        std::string Name;
        bool Valid;
        const char* Readable;
    };
    const Case cases[] = {
        {"ORDER", true, "ORDER"},
        {"a.b", true, "a.b"},
        {"NOME CAMPO", true, "NOME CAMPO"},
        {"Цена", true, "Цена"},
        {"票价", true, "票价"},
        {std::string(63, 'x'), true, nullptr},
        {std::string(64, 'x'), false, nullptr},
        {"", false, ""},
        {"A\x01"
         "B",
         false, "A\\x01B"},
        {"A\x7f", false, "A\\x7F"},
        {"\xc2\x85", false, "\\xC2\\x85"},  // a C1 control character
        {"\xff\xfe", false, "\\xFF\\xFE"},  // not UTF-8
        {"\xc3", false, "\\xC3"},           // cut in the middle of a character
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidFieldName(c.Name), c.Valid) << c.Name;
        if (c.Readable) {
            EXPECT_EQ(ReadableName(c.Name), c.Readable);
        }
    }
}

}  // namespace tessomar::importer
