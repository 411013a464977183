// Server and library messages with the connection's password hidden where it stands as
// the password, and nowhere else.

#include "sql/password_mask.h"

#include <gtest/gtest.h>

#include "sql/sql_error.h"

namespace tessomar::sql {
namespace {

// Host, user and database stay fixed, so that a case can choose a password equal to the user ada
// or the database shop.
TConnectionParams Params(const std::string& password)
{
    return {.HostName = "db.local", .Database = "shop", .User = "ada", .Password = password};
}

TEST(PasswordMaskTest, HidesThePasswordOnlyWhereItStandsAsThePassword)
{
    struct Case {
        // Printed when the case fails, since the messages themselves look much alike.
        const char* Name;
        std::string Password;
        std::string Message;
        std::string Expected;
    };
    // What decides is the position. After a password key the value is hidden even when it is
    // other-one, which is not the configured password. Elsewhere a quoted value is hidden when the
    // whole of it equals the password, with a doubled quote read as one, unless it is the user's
    // or the database's name.
    const Case cases[] = {
        {"a short password leaves the other letters", "e",
         "FATAL:  password authentication failed for user \"ada\"\n",
         "FATAL:  password authentication failed for user \"ada\""},
        {"a short password as a quoted value", "e", "invalid value \"e\" for option",
         "invalid value \"********\" for option"},
        {"a password that is the user's name", "ada",
         "FATAL:  password authentication failed for user \"ada\"",
         "FATAL:  password authentication failed for user \"ada\""},
        {"a password that is the database's name", "shop", "database \"shop\" does not exist",
         "database \"shop\" does not exist"},
        {"a password that is the user's name as a key's value", "ada",
         "cannot log in with user=ada password=ada",
         "cannot log in with user=ada password=********"},
        {"a connection string", "s3cret",
         "bad conninfo \"host=db.local password=s3cret dbname=shop\"",
         "bad conninfo \"host=db.local password=******** dbname=shop\""},
        {"a quoted key value with quotes and spaces", "it's a pass",
         "host=db.local password='it\\'s a pass' user=ada",
         "host=db.local password='********' user=ada"},
        {"an unquoted key value with spaces", "my pass", "Server=db;PWD=my pass;UID=ada",
         "Server=db;PWD=********;UID=ada"},
        {"any value of a password key", "s3cret", "Passwd: other-one, retry",
         "Passwd: ********, retry"},
        {"a server echoing the password after its key", "Tds-Pass-7",
         "Login failed: the password 'Tds-Pass-7' has expired.",
         "Login failed: the password '********' has expired."},
        {"a server echoing the password in a quoted value", "Tds-Pass-7",
         "Login failed for \"Tds-Pass-7\".", "Login failed for \"********\"."},
        {"a quoted value with its quote doubled", "O'Brien!", "syntax error near 'O''Brien!'",
         "syntax error near '********'"},
        {"the password inside a longer quoted value", "Tds", "table \"Tds_2\" exists",
         "table \"Tds_2\" exists"},
        {"the password as a plain word", "secret", "the secret table is locked",
         "the secret table is locked"},
        {"a quoted column named password", "x1", "near \"password\": syntax error",
         "near \"password\": syntax error"},
        {"a word that begins like the key", "x1", "passed: pass_count=3", "passed: pass_count=3"},
        {"no password to hide", "", "password=abc", "password=abc"},
    };
    for (const Case& c : cases) {
        // CleanMessage also drops the trailing line break, as the first case shows. With an empty
        // password the mask does nothing at all, so password=abc comes through.
        EXPECT_EQ(CleanMessage(c.Message, TPasswordMask(Params(c.Password))), c.Expected) << c.Name;
    }
}

TEST(PasswordMaskTest, MaskTellsNothingOfTheLength)
{
    // The passwords have 1 and 17 characters, and each message carries its password twice, after a
    // key and as a quoted value, so both ways of masking are measured.
    const std::string shortOne = CleanMessage("password=a \"a\"", TPasswordMask(Params("a")));
    const std::string longOne = CleanMessage("password=a-much-longer-one \"a-much-longer-one\"",
                                             TPasswordMask(Params("a-much-longer-one")));
    EXPECT_EQ(shortOne, longOne);
    // Equality alone would also hold if both messages lost their text; this pins the eight stars
    // and the words around them.
    EXPECT_EQ(shortOne, "password=******** \"********\"");
}

}  // namespace
}  // namespace tessomar::sql
