/*
 * Checks what ConnectSQLite and the driver it returns do with real database files, from creating
 * them to refusing bad paths and bad statements. Each test works in a folder named after itself,
 * which the fixture clears before and after, so no test sees another's tables.
 */
#include "sql/sqlite_driver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "sql/sql_error.h"

namespace tessomar::sql {
namespace {

using ::testing::HasSubstr;

TConnectionParams AtPath(const std::filesystem::path& path)
{
    TConnectionParams params;
    params.Database = path.string();
    return params;
}

class SQLiteDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::path(::testing::TempDir()) /
               ("sqlite_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A crashed run skips TearDown and may leave files. The folder is only removed, not
        // created, because CreatesTheFileAndItsFolder expects ConnectSQLite to make it.
        std::filesystem::remove_all(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path dir_;
};

TEST_F(SQLiteDriverTest, CreatesTheFileAndItsFolder)
{
    const auto path = dir_ / "nested" / "data.db";
    auto driver = ConnectSQLite(AtPath(path));
    // Created as t and looked up below as T, so the lookup must ignore case.
    driver->Execute("CREATE TABLE t (a TEXT)\n");
    EXPECT_TRUE(std::filesystem::exists(path));

    // A second connection to the same file sees the committed table.
    EXPECT_TRUE(ConnectSQLite(AtPath(path))->TableExists("T"));
}

TEST_F(SQLiteDriverTest, RefusesWhatItCannotOpen)
{
    std::filesystem::create_directories(dir_);
    EXPECT_THROW(ConnectSQLite({}), ESqlError);
    // The database path names a folder.
    try {
        // Execute stands inside the try too, so the refusal may come from connecting or from the
        // first statement.
        ConnectSQLite(AtPath(dir_))->Execute("CREATE TABLE t (a)");
        FAIL() << "a folder opened as a database";
    } catch (const ESqlError& e) {
        EXPECT_THAT(e.what(), HasSubstr(dir_.string()));
    }
}

TEST_F(SQLiteDriverTest, RunsExactlyOneStatement)
{
    auto driver = ConnectSQLite(AtPath(dir_ / "a.db"));
    driver->Execute("-- comment first\nCREATE TABLE t (a INTEGER CHECK (a > 0))\n-- and after\n");
    driver->Execute("insert into t ( \na)\nvalues ( \n'1')\n");
    EXPECT_THROW(driver->Execute("insert into t values (2); drop table t"), ESqlError);
    // The table must survive, which shows that the second statement did not run.
    EXPECT_TRUE(driver->TableExists("t"));
    try {
        driver->Execute("insert into t values (-1)");
        FAIL() << "the check constraint did not refuse the row";
    } catch (const ESqlError& e) {
        EXPECT_THAT(e.what(), HasSubstr("CHECK constraint failed"));
    }
}

}  // namespace
}  // namespace tessomar::sql
