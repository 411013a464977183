/*
 * Checks a few field type names, the fallback "ftUnknown" for a number outside the enumeration,
 * and which types count as blobs.
 */
#include "core/field_type.h"

#include <gtest/gtest.h>

namespace tessomar::core {

TEST(FieldTypeTest, NamesAndBlobKinds)
{
    EXPECT_EQ(FieldTypeName(ftString), "ftString");
    EXPECT_EQ(FieldTypeName(ftLargeint), "ftLargeint");
    EXPECT_EQ(FieldTypeName(static_cast<TFieldType>(99)), "ftUnknown");
    EXPECT_TRUE(IsBlobType(ftMemo));
    EXPECT_TRUE(IsBlobType(ftDBaseOle));
    EXPECT_FALSE(IsBlobType(ftBytes));
}

}  // namespace tessomar::core
