/*
 * Checks the rules that link a field's native type letter to its field type, size and precision,
 * in both directions and for several dialects. Most tests run a table of cases, building a fresh
 * definition for each row so that no state carries over. The dialect is set before any type,
 * either on the owning list or through the definition's constructor, because the same letter or
 * type can give different results by dialect. The last test turns to property values, which are
 * fitted to the field's size.
 */
#include "dbf/field_def.h"

#include <gtest/gtest.h>

#include <string>

#include "core/errors.h"

namespace tessomar::dbf {
namespace {

using namespace core;

// One row of the letter-to-type table: the Stored values are set before the letter, and Type,
// Native, Size and Precision are what the definition must report afterwards.
struct MappingCase {
    char Letter;
    TXBaseVersion Version;
    int StoredSize, StoredPrecision;
    TFieldType Type;
    char Native;  // 0 when the letter is unknown in the dialect
    int Size, Precision;
};

// For 'N' without decimals the size picks the type: up to 4 gives ftSmallint, 5 to 9 ftInteger, 10
// and more ftLargeint, with the size held between 1 and 20. Decimals make it ftFloat and leave
// room for a digit and the point, so size 4 with precision 3 comes back as precision 2, and size 1
// with precision 1 as 0.
TEST(FieldDefTest, TypeMappingAndSizeRules)
{
    // Rows come in contrasting pairs. A 'C' of 300 is cut to 255 in xBaseIII but kept in xFoxPro,
    // and a memo in xVisualFoxPro keeps 4 or 10 while 8 becomes 4. A letter the dialect lacks
    // gives ftUnknown and leaves the size as it was.
    const MappingCase cases[] = {
        {'C', xBaseIII, 300, 0, ftString, 'C', 255, 0},
        {'C', xFoxPro, 300, 0, ftString, 'C', 300, 0},
        {'C', xBaseIV, -5, 3, ftString, 'C', 0, 0},
        {'c', xBaseIV, 10, 0, ftString, 'C', 10, 0},
        {static_cast<char>(0x91), xBaseIII, 300, 7, ftString, static_cast<char>(0x91), 300, 7},
        {'V', xVisualFoxPro, 10, 0, ftString, 'V', 10, 0},
        {'V', xFoxPro, 10, 0, ftUnknown, 0, 10, 0},
        {'N', xBaseIII, 4, 0, ftSmallint, 'N', 4, 0},
        {'N', xBaseIII, 5, 0, ftInteger, 'N', 5, 0},
        {'N', xBaseIII, 9, 0, ftInteger, 'N', 9, 0},
        {'N', xBaseIII, 10, 0, ftLargeint, 'N', 10, 0},
        {'N', xBaseIII, 25, 0, ftLargeint, 'N', 20, 0},
        {'N', xBaseIII, 0, 0, ftSmallint, 'N', 1, 0},
        {'N', xBaseIII, 8, 2, ftFloat, 'N', 8, 2},
        {'N', xBaseIII, 4, 3, ftFloat, 'N', 4, 2},
        {'N', xBaseIII, 1, 1, ftFloat, 'N', 1, 0},
        {'F', xBaseIV, 4, 2, ftFloat, 'F', 4, 2},
        {'L', xBaseIII, 0, 2, ftBoolean, 'L', 1, 0},
        {'D', xBaseIII, 6, 0, ftDate, 'D', 8, 0},
        {'M', xBaseIII, 4, 0, ftMemo, 'M', 10, 0},
        {'M', xFoxPro, 4, 0, ftMemo, 'M', 10, 0},
        {'M', xVisualFoxPro, 4, 0, ftMemo, 'M', 4, 0},
        {'M', xVisualFoxPro, 10, 0, ftMemo, 'M', 10, 0},
        {'M', xVisualFoxPro, 8, 0, ftMemo, 'M', 4, 0},
        {'B', xFoxPro, 8, 4, ftFloat, 'B', 8, 0},
        {'B', xBaseIV, 10, 0, ftBlob, 'B', 10, 0},
        {'G', xBaseIV, 10, 0, ftDBaseOle, 'G', 10, 0},
        {'P', xFoxPro, 10, 0, ftBlob, 'P', 10, 0},
        {'P', xBaseIV, 10, 0, ftUnknown, 0, 10, 0},
        {'W', xVisualFoxPro, 4, 0, ftBlob, 'W', 4, 0},
        {'W', xFoxPro, 4, 0, ftUnknown, 0, 4, 0},
        {'I', xBaseVII, 4, 0, ftInteger, 'I', 4, 0},
        {'+', xBaseVII, 4, 0, ftAutoInc, '+', 4, 0},
        {'+', xBaseIV, 4, 0, ftUnknown, 0, 4, 0},
        {'O', xBaseVII, 8, 0, ftFloat, 'O', 8, 0},
        {'@', xBaseVII, 8, 0, ftDateTime, '@', 8, 0},
        {'T', xVisualFoxPro, 8, 0, ftDateTime, 'T', 8, 0},
        {'T', xBaseIII, 8, 0, ftDateTime, 'T', 14, 0},
        {'Y', xVisualFoxPro, 8, 0, ftBCD, 'Y', 8, 4},
        {'Q', xVisualFoxPro, 10, 0, ftVarBytes, 'Q', 10, 0},
        {'Q', xBaseVII, 10, 0, ftUnknown, 0, 10, 0},
        {'0', xVisualFoxPro, 3, 0, ftBytes, '0', 3, 0},
        {'X', xBaseIII, 5, 0, ftUnknown, 0, 5, 0},
    };
    for (const MappingCase& c : cases) {
        TDbfFieldDefs defs;
        defs.SetVersion(c.Version);
        TDbfFieldDef& def = defs.AddFieldDef();
        // Size and precision go in ahead of the letter, so that its rules meet the stored values,
        // out-of-range ones included.
        def.SetSize(c.StoredSize);
        def.SetPrecision(c.StoredPrecision);
        def.SetNativeFieldType(c.Letter);
        SCOPED_TRACE(std::string(1, c.Letter) + " in dialect " + std::to_string(c.Version));
        EXPECT_EQ(def.FieldType(), c.Type);
        EXPECT_EQ(def.NativeFieldType(), c.Native);
        EXPECT_EQ(def.Size(), c.Size);
        EXPECT_EQ(def.Precision(), c.Precision);
    }
}

TEST(FieldDefTest, CurrencySettingAndAutoIncrementStep)
{
    TDbfFieldDefs defs;
    defs.SetVersion(xVisualFoxPro);
    // With this off, 'Y' reads as ftCurrency; the mapping table, which leaves the setting alone,
    // expects ftBCD for the same letter and dialect.
    defs.SetCurrencyAsBCD(false);
    TDbfFieldDef& currency = defs.AddFieldDef();
    currency.SetNativeFieldType('Y');
    EXPECT_EQ(currency.FieldType(), ftCurrency);
    TDbfFieldDef& counter = defs.AddFieldDef();
    counter.SetNativeFieldType('I');
    // The step is what turns 'I' into ftAutoInc; without one the letter reads as ftInteger in the
    // mapping table.
    counter.SetAutoIncStep(1);
    EXPECT_EQ(counter.FieldType(), ftAutoInc);
    // Indexes count from 0, so the second definition added has 1.
    EXPECT_EQ(counter.FieldIndex(), 1);
}

// A GivenSize of 0 asks for the default of the type and dialect, as when ftString becomes 30 long.
struct CreateCase {
    TFieldType Type;
    TXBaseVersion Version;
    int GivenSize;
    char Native;
    int Size, Precision;
};

TEST(FieldDefTest, CreatingFromDatasetTypes)
{
    const CreateCase cases[] = {
        {ftString, xBaseIV, 0, 'C', 30, 0},
        {ftWideString, xBaseIV, 12, 'C', 12, 0},
        {ftSmallint, xBaseIV, 0, 'N', 4, 0},
        {ftInteger, xBaseIII, 0, 'N', 9, 0},
        {ftInteger, xVisualFoxPro, 0, 'I', 4, 0},
        {ftInteger, xBaseVII, 0, 'I', 4, 0},
        {ftWord, xBaseIV, 0, 'N', 5, 0},
        {ftFloat, xBaseIV, 0, 'N', 18, 8},
        {ftLargeint, xBaseIV, 0, 'N', 18, 0},
        {ftCurrency, xVisualFoxPro, 20, 'Y', 8, 4},
        {ftBCD, xFoxPro, 0, 'Y', 8, 4},
        {ftBoolean, xBaseIV, 0, 'L', 1, 0},
        {ftDate, xBaseIV, 0, 'D', 8, 0},
        {ftDateTime, xBaseVII, 0, '@', 8, 0},
        {ftDateTime, xFoxPro, 0, 'T', 8, 0},
        {ftDateTime, xBaseIV, 0, 'D', 8, 0},
        {ftVarBytes, xVisualFoxPro, 10, 'Q', 10, 0},
        {ftAutoInc, xVisualFoxPro, 0, 'I', 4, 0},
        {ftAutoInc, xBaseVII, 0, '+', 4, 0},
        {ftBlob, xBaseIII, 0, 'M', 10, 0},
        {ftBlob, xBaseVII, 0, 'B', 10, 0},
        {ftBlob, xFoxPro, 0, 'P', 10, 0},
        {ftBlob, xVisualFoxPro, 0, 'W', 4, 0},
        {ftMemo, xBaseIV, 0, 'M', 10, 0},
        {ftGraphic, xBaseIV, 0, 'B', 10, 0},
        {ftDBaseOle, xBaseIV, 0, 'G', 10, 0},
    };
    for (const CreateCase& c : cases) {
        TDbfFieldDef def(c.Version);
        // A given size does not override a fixed one: ftCurrency asked for with 20 still ends up
        // as 8.
        def.AssignFromDataset("F", c.Type, c.GivenSize, 0, true);
        SCOPED_TRACE(std::string(FieldTypeName(c.Type)) + " in dialect " +
                     std::to_string(c.Version));
        // The requested type is kept even where the letter alone would read differently:
        // ftDateTime in xBaseIV is stored as 'D', which the mapping table reads as ftDate.
        EXPECT_EQ(def.FieldType(), c.Type);
        EXPECT_EQ(def.NativeFieldType(), c.Native);
        EXPECT_EQ(def.Size(), c.Size);
        EXPECT_EQ(def.Precision(), c.Precision);
        EXPECT_TRUE(def.Required());
    }
}

// The two directions are not symmetric: '0' reads as ftBytes in xVisualFoxPro, yet setting ftBytes
// there is refused.
TEST(FieldDefTest, DatasetTypeWithoutLetterFails)
{
    struct Case {
        TFieldType Type;
        TXBaseVersion Version;
        const char* Message;
    };
    for (const Case& c :
         {Case{ftCurrency, xBaseIV,
               "Cannot create field \"PRICE\", VCL field type 7 not supported by DBF."},
          Case{ftVarBytes, xBaseIII,
               "Cannot create field \"PRICE\", VCL field type c not supported by DBF."},
          Case{ftBytes, xVisualFoxPro,
               "Cannot create field \"PRICE\", VCL field type b not supported by DBF."}}) {
        TDbfFieldDef def(c.Version);
        // The name must be set first, since the expected message quotes it.
        def.SetFieldName("PRICE");
        try {
            def.SetFieldType(c.Type);
            // Records the failure without leaving the loop, so the remaining types are still
            // tried.
            ADD_FAILURE() << "no error for " << FieldTypeName(c.Type);
        } catch (const EDbfError& error) {
            EXPECT_STREQ(error.what(), c.Message);
        }
    }
}

// 'B' counts as a memo field in xBaseIV but not in xVisualFoxPro, while 'W' and 'P' are the other
// way round. 'C' is the control that must be false in both.
TEST(FieldDefTest, MemoTypeFieldsByDialect)
{
    for (const char letter : {'B', 'G', 'M', 'W', 'P', 'C'}) {
        TDbfFieldDef dbase(xBaseIV);
        dbase.SetNativeFieldType(letter);
        EXPECT_EQ(dbase.IsBlob(), letter == 'B' || letter == 'G' || letter == 'M') << letter;
        TDbfFieldDef vfp(xVisualFoxPro);
        vfp.SetNativeFieldType(letter);
        EXPECT_EQ(vfp.IsBlob(), letter == 'G' || letter == 'M' || letter == 'W' || letter == 'P')
            << letter;
    }
}

TEST(FieldDefTest, PropertyValuesAreCutOrPaddedToTheSize)
{
    TDbfFieldDef def(xBaseVII);
    // The size has to be known before the values are set, as they are cut or padded to it.
    def.SetSize(4);
    def.SetNativeFieldType('C');
    const std::uint8_t longer[] = {'a', 'b', 'c', 'd', 'e', 'f'};
    const std::uint8_t shorter[] = {'x'};
    def.SetDefaultValue(longer);
    def.SetMaxValue(shorter);
    EXPECT_TRUE(def.HasDefault());
    // Setting the default and the maximum must not mark the minimum as present.
    EXPECT_FALSE(def.HasMin());
    EXPECT_EQ(std::string(def.DefaultValue().begin(), def.DefaultValue().end()), "abcd");
    // The explicit length keeps the three padding zeros in the expected string; built from the
    // literal alone it would end after "x".
    EXPECT_EQ(std::string(def.MaxValue().begin(), def.MaxValue().end()), std::string("x\0\0\0", 4));
}

}  // namespace
}  // namespace tessomar::dbf
