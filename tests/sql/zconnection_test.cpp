/*
 * Checks how TZConnection picks a driver by protocol name, how TZQuery joins its lines, and how
 * real PostgreSQL logins succeed or fail. Failures must arrive as ESqlError, and for connections
 * the text must name the cause. The tests that need a server ask TPgTestServer::Find for one and
 * are skipped when there is none.
 */
#include "sql/zconnection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pg_test_server.h"
#include "sql/sql_error.h"
#include "sql/zquery.h"

namespace tessomar::sql {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(ZConnectionTest, UnknownProtocolNamesTheType)
{
    TZConnection connection;
    // The match is exact: "PostgreSQL" is refused though "postgresql" works further down. The
    // empty name is checked through its quotes, since an empty substring would match anything.
    for (const char* protocol : {"oracle", "PostgreSQL", ""}) {
        connection.Protocol = protocol;
        try {
            connection.Connect();
            FAIL() << protocol;
        } catch (const ESqlError& e) {
            EXPECT_THAT(e.what(), HasSubstr("\"" + std::string(protocol) + "\""));
            EXPECT_THAT(e.what(), HasSubstr("postgresql-8"));
        }
        EXPECT_FALSE(connection.Connected());
    }
}

TEST(ZQueryTest, LinesEndWithALineFeedEach)
{
    TZQuery query;
    EXPECT_EQ(query.Text(), "");
    query.SQL = {"CREATE TABLE t (", "a int", ")"};
    EXPECT_EQ(query.Text(), "CREATE TABLE t (\na int\n)\n");
    EXPECT_THROW(query.ExecSQL(), ESqlError);  // no connection
}

TEST(ZConnectionTest, RefusedPostgreSQLLoginNeverShowsThePassword)
{
    const auto server = testing::TPgTestServer::Find();
    if (!server) {
        GTEST_SKIP() << "no PostgreSQL server: run through ctest (fixture PostgreSQL)";
    }
    const struct {
        std::string User;
        std::string Password;
    } cases[] = {
        {server->User, "Wrong-Secret-42"},
        // The server names the user: a password that is the user's name stays the name,
        // since stars in its place would tell what the password is.
        {"Wrong-Secret-42", "Wrong-Secret-42"},
        {server->User, server->Password + "x"},
        {server->User, "e"},
    };
    for (const auto& c : cases) {
        // Protocol is left at its default here, and the server's own login error shows that this
        // default reaches PostgreSQL as well.
        TZConnection connection;
        connection.HostName = server->Host;
        connection.Port = server->Port;
        connection.Database = server->Database;
        connection.User = c.User;
        connection.Password = c.Password;
        try {
            connection.Connect();
            FAIL() << "login accepted for " << c.User;
        } catch (const ESqlError& e) {
            EXPECT_THAT(e.what(),
                        HasSubstr("password authentication failed for user \"" + c.User + "\""));
            // The server never repeats the password, so nothing of its text is hidden.
            EXPECT_THAT(e.what(), Not(HasSubstr("*")));
            // "e" also occurs in "authentication", and a password equal to the user name is quoted
            // as that name, so neither can be required to be absent.
            if (c.Password.size() > 1 && c.User != c.Password) {
                EXPECT_THAT(e.what(), Not(HasSubstr(c.Password)));
            }
        }
        EXPECT_FALSE(connection.Connected());
    }

    TZConnection good;
    good.HostName = server->Host;
    good.Port = server->Port;
    good.Database = server->Database;
    good.User = server->User;
    good.Password = server->Password;
    good.Protocol = "postgresql";
    good.Connect();
    // This query proves that the login is usable and that the session exchanges text as UTF-8.
    EXPECT_EQ(good.Driver().QueryValue("SHOW client_encoding"), "UTF8");
    // A second Connect keeps the open connection.
    good.Connect();
    EXPECT_TRUE(good.Connected());
}

TEST(ZConnectionTest, PostgreSQLValuesCannotAddConnectionOptions)
{
    const auto server = testing::TPgTestServer::Find();
    if (!server) {
        GTEST_SKIP() << "no PostgreSQL server: run through ctest (fixture PostgreSQL)";
    }
    TZConnection connection;
    connection.HostName = server->Host;
    connection.Port = server->Port;
    connection.User = server->User;
    connection.Password = server->Password;
    // Pasted into a connection string this would log in to the real database.
    connection.Database = "dbname=" + server->Database;
    try {
        connection.Connect();
        FAIL() << "a database name was read as connection options";
    } catch (const ESqlError& e) {
        // The server's answer quotes the whole value, prefix included, so it arrived as a plain
        // name and was not parsed.
        EXPECT_THAT(e.what(),
                    HasSubstr("database \"dbname=" + server->Database + "\" does not exist"));
    }
}

}  // namespace
}  // namespace tessomar::sql
