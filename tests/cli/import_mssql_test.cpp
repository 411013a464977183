// tessomar-import into SQL Server, through the real FreeTDS client against the TDS test
// double: what the server is sent, and the replay after a refused batch.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "run_program.h"
#include "tds_test_server.h"

namespace tessomar::cli {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

const fs::path kFixtures = TESSOMAR_FIXTURES_DIR;
constexpr char kUser[] = "sa";
constexpr char kPassword[] = "Tds-Pass-7";

class ImportMSSQLTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(kFixtures)) GTEST_SKIP() << "no fixtures at " << kFixtures;
        // The table's import lock is granted.
        server_.AnswerInt("sp_getapplock", 0);
    }

    testing::TRunResult Import(const std::string& batchSize)
    {
        return testing::RunProgram(
            {TESSOMAR_IMPORT_BINARY, "--dbtype", "mssql", "--host", "127.0.0.1", "--port",
             std::to_string(server_.Port()), "--user", kUser, "--database", "Magazzino", "--table",
             "dbo.Clienti", "--create", "--batch-size", batchSize,
             (kFixtures / "dbase3_memo_cp437_python_dbf.dbf").string()},
            {{"TESSOMAR_PASSWORD", kPassword}}, dir_.Path());
    }

    // The statements that inserted rows.
    std::vector<std::string> Inserts() const
    {
        std::vector<std::string> inserts;
        for (const auto& statement : server_.Statements())
            if (statement.starts_with("INSERT")) inserts.push_back(statement);
        return inserts;
    }

    testing::TTempDir dir_{"tessomar_cli_mssql"};
    testing::TTdsTestServer server_{kUser, kPassword};
};

TEST_F(ImportMSSQLTest, TableIsCreatedAndTextTravelsAsUnicodeLiterals)
{
    const auto result = Import("1000");
    ASSERT_EQ(result.Status, 0) << result.Err;
    EXPECT_EQ(server_.LoginDatabase(), "Magazzino");
    const auto statements = server_.Statements();
    const auto create = std::find_if(statements.begin(), statements.end(), [](const auto& s) {
        return s.find("CREATE TABLE") != std::string::npos;
    });
    ASSERT_NE(create, statements.end());
    EXPECT_THAT(*create, HasSubstr("CREATE TABLE [dbo].[Clienti] ("));
    // The server resolves the name (the test double answers nothing, so the lock keeps the
    // name as given), and the table is held for the import, from before it is created to
    // the end.
    EXPECT_TRUE(std::any_of(statements.begin(), create, [](const auto& s) {
        return s.find("QUOTENAME(OBJECT_SCHEMA_NAME(OBJECT_ID(N'[dbo].[Clienti]', N'U')))") !=
               std::string::npos;
    }));
    EXPECT_TRUE(std::any_of(statements.begin(), create, [](const auto& s) {
        return s.find("sp_getapplock @Resource = N'tessomar import [dbo].[Clienti]'") !=
               std::string::npos;
    }));
    EXPECT_THAT(statements.back(), HasSubstr("sp_releaseapplock"));
    EXPECT_THAT(*create, HasSubstr("[NAME] nvarchar(25)"));
    EXPECT_THAT(*create, HasSubstr("[PRICE] decimal(19,9)"));
    EXPECT_THAT(*create, HasSubstr("[BORN] date"));
    EXPECT_THAT(*create, HasSubstr("[NOTES] nvarchar(max)"));
    // One batch of the four visible records, accented text as N'' literals.
    const auto inserts = Inserts();
    ASSERT_EQ(inserts.size(), 1u);
    EXPECT_THAT(inserts[0], HasSubstr("N'Zoë Müller'"));
    EXPECT_THAT(inserts[0], HasSubstr("N'Åsa Æresån'"));
    EXPECT_THAT(inserts[0], Not(HasSubstr("Deleted Row")));
}

TEST_F(ImportMSSQLTest, RefusedBatchIsReplayedUpToTheRefusedRecord)
{
    server_.FailOn("José", "The INSERT statement conflicted with the CHECK constraint");
    const auto result = Import("1000");
    EXPECT_EQ(result.Status, 1);
    EXPECT_THAT(result.Err, HasSubstr("conflicted with the CHECK constraint"));
    EXPECT_THAT(result.Err, HasSubstr("importazione fallita dopo 1 record importati"));
    // The batch, then the first record alone, then the refused one alone; nothing after.
    const auto inserts = Inserts();
    ASSERT_EQ(inserts.size(), 3u);
    EXPECT_THAT(inserts[0], HasSubstr("N'Plain ASCII'"));
    EXPECT_THAT(inserts[1], HasSubstr("N'Zoë Müller'"));
    EXPECT_THAT(inserts[1], Not(HasSubstr("José")));
    EXPECT_THAT(inserts[2], HasSubstr("José"));
    EXPECT_THAT(inserts[2], Not(HasSubstr("Plain ASCII")));
    EXPECT_THAT(server_.Statements(), Contains(HasSubstr("ROLLBACK")));
}

}  // namespace
}  // namespace tessomar::cli
