/*
 * Checks the dataset whose fields are cut from each line by position, with the widths taken from
 * the schema. Lines that were not edited must return to the file unchanged, trailing blanks and
 * short lengths included.
 */
#include "sdf/fixed_width_dataset.h"

#include <gtest/gtest.h>

#include "sdf_test_util.h"

namespace tessomar::sdf {
namespace {

using namespace testing_util;

TEST(FixedWidthDataSet, ReadsFieldsSideBySideAndWritesLinesUnchanged)
{
    TempDir dir;
    const std::string path = dir.File("t.txt");
    WriteFile(path, "001Anna \n002Bo\n0\n");
    TFixedWidthDataSet ds;
    ds.SetFileName(path);
    ds.SetSchema({"code=3", "name=5"});
    ds.Open();
    ASSERT_EQ(ds.FieldCount(), 2);
    EXPECT_EQ(ds.FieldByName("name").AsString(), "Anna");
    ds.Next();
    EXPECT_EQ(ds.FieldByName("name").AsString(), "Bo");
    ds.Next();
    EXPECT_EQ(ds.FieldByName("code").AsString(), "0");
    EXPECT_TRUE(ds.FieldByName("name").IsNull());  // past the end of the short line
    ds.Edit();
    ds.FieldByName("name").SetAsString("Carla!");
    ds.Post();
    ds.Close();
    // The code 0 is padded to its width of 3 so that the name starts in its column, and Carla! is
    // cut to 5.
    EXPECT_EQ(ReadFile(path), "001Anna \n002Bo\n0  Carla\n");
}

TEST(FixedWidthDataSet, TrimSpaceOffKeepsTrailingSpaces)
{
    TempDir dir;
    const std::string path = dir.File("t.txt");
    WriteFile(path, "ab  \n");
    TFixedWidthDataSet ds;
    ds.SetFileName(path);
    ds.SetTrimSpace(false);
    ds.SetSchema({"x=6"});
    ds.Open();
    // The width is 6, but the value has just the 4 characters of the line.
    EXPECT_EQ(ds.Fields(0).AsString(), "ab  ");
}

}  // namespace
}  // namespace tessomar::sdf
