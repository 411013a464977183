// The SQL Server path through the real FreeTDS client, against the TDS test double.
#include "sql/mssql_driver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "sql/sql_error.h"
#include "sql/sql_value.h"
#include "sql/zconnection.h"
#include "sql/zquery.h"
#include "tds_test_server.h"

namespace tessomar::sql {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr char kUser[] = "sa";
constexpr char kPassword[] = "Tds-Pass-7";

// googletest builds a new fixture for each test, so each test has a server double of its own with
// its own list of statements, and answers or failures set up in one test do not reach another.
class MSSQLDriverTest : public ::testing::Test {
protected:
    TConnectionParams Params(std::string password = kPassword) const
    {
        return {.HostName = "127.0.0.1",
                .Port = server_.Port(),
                .Database = "Magazzino",
                .User = kUser,
                .Password = std::move(password),
                .LoginTimeout = 5};
    }

    // What the driver sent after its own login.
    std::vector<std::string> SentSince(std::size_t start) const
    {
        // The list is kept in a local because begin and end must come from one container. start
        // must be a count read earlier from the same server; the statements before it are skipped.
        auto all = server_.Statements();
        return {all.begin() + static_cast<std::ptrdiff_t>(start), all.end()};
    }

    testing::TTdsTestServer server_{kUser, kPassword};
};

TEST_F(MSSQLDriverTest, QueryTextArrivesUnchanged)
{
    TZConnection connection;
    connection.Protocol = "mssql";
    connection.HostName = "127.0.0.1\\SQLEXPRESS";  // the port wins over the instance
    connection.Port = server_.Port();
    connection.User = kUser;
    connection.Password = kPassword;
    connection.Database = "Magazzino";
    TZQuery query(connection);
    query.SQL = {"-- MSSQL",          "CREATE TABLE Clienti (", "idkey int IDENTITY(1,1),",
                 "nome varchar(30),", "PRIMARY KEY (idkey)",    ")"};
    query.ExecSQL();
    EXPECT_EQ(server_.LoginDatabase(), "Magazzino");
    // The connection opens at the first ExecSQL, so there is no moment between login and statement
    // to take the count. Once that has run, its text is the last entry, and size - 1 points at it.
    const auto start = server_.Statements().size() - 1;
    query.SQL = {"insert into Clienti ( ", "nome)", "values ( ", "N'Città ''Ђ''')"};
    query.ExecSQL();
    EXPECT_THAT(SentSince(start),
                ElementsAre("-- MSSQL\nCREATE TABLE Clienti (\nidkey int IDENTITY(1,1),\n"
                            "nome varchar(30),\nPRIMARY KEY (idkey)\n)\n",
                            "insert into Clienti ( \nnome)\nvalues ( \nN'Città ''Ђ''')\n"));
}

TEST_F(MSSQLDriverTest, TransactionsAndExistenceQueries)
{
    server_.AnswerInt("[dbo].[Clienti]", 901578250);
    // The query for dbo.Clienti contains both fragments and must get the number; the one for
    // O'Brien matches just this one and gets NULL, which means no such table.
    server_.AnswerInt("OBJECT_ID", std::nullopt);
    auto driver = ConnectMSSQL(Params());
    const auto start = server_.Statements().size();
    driver->BeginTransaction();
    EXPECT_TRUE(driver->TableExists("dbo.Clienti"));
    EXPECT_FALSE(driver->TableExists("O'Brien"));
    driver->Commit();
    driver->Rollback();
    EXPECT_EQ(driver->QueryValue("SELECT OBJECT_ID(N'[dbo].[Clienti]', N'U')"), "901578250");
    EXPECT_THAT(SentSince(start),
                ElementsAre("BEGIN TRANSACTION", "SELECT OBJECT_ID(N'[dbo].[Clienti]', N'U')",
                            "SELECT OBJECT_ID(N'[O''Brien]', N'U')", "COMMIT", "ROLLBACK",
                            "SELECT OBJECT_ID(N'[dbo].[Clienti]', N'U')"));
}

TEST_F(MSSQLDriverTest, FailingStatementCarriesTheServersMessage)
{
    server_.FailOn("VALUES (3)",
                   "The INSERT statement conflicted with the CHECK constraint \"ck\".");
    auto driver = ConnectMSSQL(Params());
    driver->Execute("INSERT INTO t VALUES (2)");
    try {
        driver->Execute("INSERT INTO t VALUES (3)");
        FAIL() << "the refused statement succeeded";
    } catch (const ESqlError& e) {
        EXPECT_STREQ(e.what(), "The INSERT statement conflicted with the CHECK constraint \"ck\".");
    }
    // The connection is still usable after the error.
    driver->Execute("INSERT INTO t VALUES (4)");
    EXPECT_EQ(server_.Statements().back(), "INSERT INTO t VALUES (4)");
}

TEST_F(MSSQLDriverTest, RefusedLoginNeverShowsThePassword)
{
    // A short password leaves the letters of the message alone, and one that is the user's
    // name leaves the name as the server wrote it: stars in its place would tell what the
    // password is.
    for (const std::string password : {"Wrong-Secret-42", "s", kUser}) {
        try {
            ConnectMSSQL(Params(password));
            FAIL() << "login accepted";
        } catch (const ESqlError& e) {
            EXPECT_THAT(e.what(), HasSubstr("Login failed for user 'sa'."));
            EXPECT_THAT(e.what(), Not(HasSubstr("Wrong-Secret-42")));
            // Blind replacement would put stars into the word user for the password s, and over
            // the quoted name for sa. One star anywhere fails the case.
            EXPECT_THAT(e.what(), Not(HasSubstr("*")));
        }
    }
}

TEST_F(MSSQLDriverTest, ClosedPortFailsWithTheLibrarysMessage)
{
    TConnectionParams params = Params();
    params.Port = 1;  // nothing listens there
    const auto started = std::chrono::steady_clock::now();
    try {
        ConnectMSSQL(params);
        FAIL() << "connected to a closed port";
    } catch (const ESqlError& e) {
        EXPECT_THAT(e.what(), HasSubstr("Unable to connect"));
        EXPECT_THAT(e.what(), Not(HasSubstr(kPassword)));
    }
    // The login timeout is 5 seconds, so ten leaves room for a slow machine and still catches a
    // connect that hangs.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST_F(MSSQLDriverTest, ValuesBecomeLiteralsThatCannotAlterTheStatement)
{
    // The NUL cases pass a length, since a plain C string would end at the NUL. Such text is cut
    // at each NUL and joined with NCHAR(0): the four bytes a, NUL, b and apostrophe become N'a',
    // NCHAR(0) and N'b'''. The cast to nvarchar(max) on the first piece keeps SQL Server from
    // limiting the joined string to 4000 characters.
    const struct {
        TSqlValue Value;
        const char* Literal;
    } cases[] = {
        {TSqlValue::Null(), "NULL"},
        {TSqlValue::Text(""), "N''"},
        {TSqlValue::Text("O'Neil'); DROP TABLE x; --"), "N'O''Neil''); DROP TABLE x; --'"},
        {TSqlValue::Text("C:\\dati\\x"), "N'C:\\dati\\x'"},
        {TSqlValue::Text("città Ђ\n漢字"), "N'città Ђ\n漢字'"},
        {TSqlValue::Text(std::string("a\0b'", 4)), "CAST(N'a' AS nvarchar(max))+NCHAR(0)+N'b'''"},
        {TSqlValue::Text(std::string("\0", 1)), "CAST(N'' AS nvarchar(max))+NCHAR(0)+N''"},
        {TSqlValue::Binary(std::string("\0\x7f\xff", 3)), "0x007fff"},
        {TSqlValue::Binary(""), "0x"},
    };
    auto driver = ConnectMSSQL(Params());
    for (const auto& c : cases) {
        driver->InsertRow("dbo.T", {"Nome"}, {&c.Value, 1});
        EXPECT_EQ(server_.Statements().back(),
                  std::string("INSERT INTO [dbo].[T] ([Nome]) VALUES (") + c.Literal + ")");
    }
}

// SQL Server takes at most 1000 rows in one VALUES list, so 2500 rows have to leave as inserts of
// 1000, 1000 and 500.
TEST_F(MSSQLDriverTest, BatchSendsInsertsOfAtMostAThousandRowsInOneTransaction)
{
    auto driver = ConnectMSSQL(Params());
    const auto start = server_.Statements().size();
    auto writer = driver->BeginBulk("Clienti", {"id", "nome"});
    for (int id = 1; id <= 2500; ++id) {
        writer->AddRow(std::vector{TSqlValue::Text(std::to_string(id)), TSqlValue::Null()});
    }
    writer->Commit();
    const auto sent = SentSince(start);
    // BEGIN, three inserts and COMMIT make five. ASSERT stops the test here, because the indexes
    // below would run past a shorter list.
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[0], "BEGIN TRANSACTION");
    const std::string head =
        "INSERT INTO [Clienti] ([id], [nome]) VALUES (N'1', NULL), (N'2', NULL)";
    EXPECT_EQ(sent[1].substr(0, head.size()), head);
    // One parenthesis opens the column list and one opens each row, so a full insert has 1001 and
    // the result is 1000. This holds because no value contains a parenthesis.
    const auto rows = [](const std::string& s) { return std::count(s.begin(), s.end(), '(') - 1; };
    EXPECT_EQ(rows(sent[1]), 1000);
    EXPECT_EQ(rows(sent[2]), 1000);
    EXPECT_EQ(rows(sent[3]), 500);
    EXPECT_TRUE(sent[3].ends_with("(N'2500', NULL)"));
    EXPECT_EQ(sent[4], "COMMIT");
}

TEST_F(MSSQLDriverTest, RefusedOrAbandonedBatchIsRolledBack)
{
    server_.FailOn("N'bad'",
                   "Conversion failed when converting the nvarchar value 'bad' to "
                   "data type int.");
    auto driver = ConnectMSSQL(Params());
    // The server may already have ended the transaction on its own after an error, and a bare
    // ROLLBACK would then fail; the @@TRANCOUNT test avoids that.
    const std::string rollback = "IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION";

    auto start = server_.Statements().size();
    try {
        // Declared inside the try block, so the writer is destroyed before the handler runs and
        // its rollback is in the list by the time that is checked.
        auto writer = driver->BeginBulk("t", {"id"});
        writer->AddRow(std::vector{TSqlValue::Text("1")});
        writer->AddRow(std::vector{TSqlValue::Text("bad")});
        writer->Commit();
        FAIL() << "the refused batch was committed";
    } catch (const ESqlError& e) {
        EXPECT_THAT(e.what(), HasSubstr("'bad' to data type int"));
    }
    EXPECT_THAT(SentSince(start),
                ElementsAre("BEGIN TRANSACTION", "INSERT INTO [t] ([id]) VALUES (N'1'), (N'bad')",
                            rollback));

    start = server_.Statements().size();
    // The writer is a temporary that dies at the end of this line. Its row was still waiting in
    // memory, so the server sees the rollback and no INSERT.
    driver->BeginBulk("t", {"id"})->AddRow(std::vector{TSqlValue::Text("2")});
    EXPECT_THAT(SentSince(start), ElementsAre("BEGIN TRANSACTION", rollback));
}

}  // namespace
}  // namespace tessomar::sql
