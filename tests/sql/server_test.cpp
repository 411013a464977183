// Behaviour every real server shares, proved on the fixture's PostgreSQL and on a
// SQLite file: statements, transactions, table existence and error messages.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <vector>

#include "core/text.h"
#include "pg_test_server.h"
#include "sql/sql_error.h"
#include "sql/zconnection.h"
#include "sql/zquery.h"

namespace tessomar::sql {
namespace {

using ::testing::HasSubstr;

struct TServerCase {
    const char* Protocol;
    const char* MissingTableMessage;
};

// googletest finds this by argument-dependent lookup and prints the protocol for the parameter;
// without it the struct would be shown as raw bytes.
void PrintTo(const TServerCase& c, std::ostream* out) { *out << c.Protocol; }

// Leaves the connection configured but closed: the first use of Driver() or of a query opens it.
// The same tests run against both servers, so dialect differences are settled inside the tests
// through Dialect().
class ServerTest : public ::testing::TestWithParam<TServerCase> {
protected:
    void SetUp() override
    {
        // A parameterised test's name ends in a slash and the parameter, which is cut off. The
        // table prefix takes at most 24 characters of the rest, so RollbackDiscardsAndCommitKeeps
        // gives t_rollbackdiscardsandcommi_. Two tests that agree in their first 24 characters
        // would share tables.
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Tests run in parallel on one PostgreSQL: each owns the tables named after it.
        prefix_ = "t_" + test.substr(0, std::min<std::size_t>(24, test.find('/'))) + "_";
        // Lower case, so the names read the same in PostgreSQL's messages.
        for (char& c : prefix_) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        connection_.Protocol = GetParam().Protocol;
        if (connection_.Protocol == "sqlite") {
            // dir_ is filled just for SQLite; TearDown takes an empty path to mean there is
            // nothing to delete.
            dir_ = std::filesystem::path(::testing::TempDir()) /
                   ("server_" + test.substr(0, test.find('/')));
            // Clears what an interrupted run left. The directory is not created here, so opening
            // the database has to make it.
            std::filesystem::remove_all(dir_);
            connection_.Database = (dir_ / "test.db").string();
            return;
        }
        const auto server = testing::TPgTestServer::Find();
        if (!server) {
            GTEST_SKIP() << "no PostgreSQL server: run through ctest (fixture PostgreSQL)";
        }
        connection_.HostName = server->Host;
        connection_.Port = server->Port;
        connection_.User = server->User;
        connection_.Password = server->Password;
        connection_.Database = server->Database;
    }

    void TearDown() override
    {
        if (!dir_.empty()) {
            // The database file must be closed before its directory goes, since some systems
            // refuse to delete an open file.
            connection_.Disconnect();
            std::filesystem::remove_all(dir_);
        }
    }

    // A fresh table of the test's own.
    std::string NewTable(const std::string& name, const std::string& columns)
    {
        // The result is already quoted and goes straight into SQL text. TableExists, InsertRow and
        // BeginBulk quote for themselves, so they get prefix_ plus the bare name instead.
        const std::string table = QuoteIdentifier(Dialect(), prefix_ + name);
        Driver().Execute("DROP TABLE IF EXISTS " + table);
        Driver().Execute("CREATE TABLE " + table + " (" + columns + ")");
        return table;
    }

    TSqlDriver& Driver() { return connection_.Driver(); }
    // Dereferencing holds because both instantiated protocols are known ones; an unknown one would
    // leave the optional empty.
    TDialect Dialect() const { return *DialectOfProtocol(connection_.Protocol); }
    std::string Count(const std::string& table)
    {
        return Driver().QueryValue("SELECT count(*) FROM " + table).value_or("none");
    }

    TZConnection connection_;
    std::string prefix_;
    std::filesystem::path dir_;
};

TEST_P(ServerTest, QueryConnectsOnDemandAndSendsItsLinesAsOneStatement)
{
    TZQuery query(connection_);
    // With the comment line first, joining the lines without breaks would turn the whole statement
    // into a comment, and no table would be made.
    query.SQL = {"-- DIALECT", "create table " + prefix_ + "lines (", "a varchar(10)", ")"};
    EXPECT_FALSE(connection_.Connected());
    query.ExecSQL();
    EXPECT_TRUE(connection_.Connected());
    query.SQL = {"insert into " + prefix_ + "lines ( ", "a", ")", "values ( ", "'O''Neil'", ")"};
    query.ExecSQL();
    EXPECT_EQ(Driver().QueryValue("select a from " + prefix_ + "lines"), "O'Neil");
    Driver().Execute("drop table " + prefix_ + "lines");

    connection_.Disconnect();
    connection_.Disconnect();  // not connected: nothing happens
    EXPECT_FALSE(connection_.Connected());
}

TEST_P(ServerTest, TextTravelsAsUtf8)
{
    const auto table = NewTable("utf8", "a varchar(20)");
    Driver().Execute("INSERT INTO " + table + " VALUES ('città Ђ 漢字')");
    EXPECT_EQ(Driver().QueryValue("SELECT a FROM " + table), "città Ђ 漢字");
    // Ten characters, though the UTF-8 text takes 16 bytes: a server that took the bytes for a
    // single-byte encoding would report 16.
    EXPECT_EQ(Driver().QueryValue("SELECT length(a) FROM " + table), "10");
}

TEST_P(ServerTest, RollbackDiscardsAndCommitKeeps)
{
    const auto table = NewTable("tx", "a int");
    Driver().BeginTransaction();
    Driver().Execute("INSERT INTO " + table + " VALUES (1)");
    Driver().Rollback();
    EXPECT_EQ(Count(table), "0");
    Driver().BeginTransaction();
    Driver().Execute("INSERT INTO " + table + " VALUES (2)");
    Driver().Commit();
    EXPECT_EQ(Count(table), "1");
}

TEST_P(ServerTest, TableExistenceFollowsTheQuotedName)
{
    // Created through the dialect's quoting, found whatever the case of the name.
    NewTable("MixedCase", "a int");
    // PostgreSQL names are folded to lower case by the quoting; SQLite keeps the case and compares
    // names without regard to it.
    for (const std::string name : {"MixedCase", "MIXEDCASE", "mixedcase"}) {
        EXPECT_TRUE(Driver().TableExists(prefix_ + name)) << name;
    }
    const std::string schema = Dialect() == TDialect::sdSQLite ? "main." : "Public.";
    EXPECT_TRUE(Driver().TableExists(schema + prefix_ + "MixedCase"));
    EXPECT_FALSE(Driver().TableExists(prefix_ + "Missing"));
    EXPECT_FALSE(Driver().TableExists(prefix_ + "mixedcase'; drop table x; --"));
}

// Every spelling of one table leads to one key, the table there or the one a CREATE TABLE
// would make; a schema the database lacks is named; a table the server would drop with the
// session is known as such, wherever the search path put it.
TEST_P(ServerTest, EverySpellingOfATableResolvesToOneKey)
{
    const bool lite = Dialect() == TDialect::sdSQLite;
    const std::string schema = lite ? "Main." : "Public.";
    NewTable("spelled", "a int");
    const TResolvedTable found = Driver().ResolveTable(prefix_ + "spelled", true);
    EXPECT_TRUE(found.Exists);
    EXPECT_FALSE(found.Temporary);
    for (const std::string& name : {prefix_ + "SPELLED", schema + prefix_ + "Spelled"})
        EXPECT_EQ(Driver().ResolveTable(name, true).Key, found.Key) << name;

    Driver().Execute("DROP TABLE IF EXISTS " + QuoteIdentifier(Dialect(), prefix_ + "absent"));
    const TResolvedTable absent = Driver().ResolveTable(prefix_ + "absent", true);
    EXPECT_FALSE(absent.Exists);
    EXPECT_EQ(Driver().ResolveTable(schema + prefix_ + "ABSENT", true).Key, absent.Key);
    EXPECT_FALSE(Driver().TableExists(prefix_ + "absent"));  // nothing was left made

    EXPECT_EQ(Driver().ResolveTable("nowhere." + prefix_ + "t", true).MissingSchema, "nowhere");

    // A temporary table of the session, found by its plain name before any other.
    Driver().Execute("CREATE TEMP TABLE " + prefix_ + "spelled (a int)");
    // The plain name now leads to the temporary table, so Temporary is set and the key differs
    // from the one found for the permanent table of the same name.
    const TResolvedTable shadow = Driver().ResolveTable(prefix_ + "spelled", true);
    EXPECT_TRUE(shadow.Temporary);
    EXPECT_NE(shadow.Key, found.Key);
    if (lite) return;
    // A search path that starts with the temporary schema makes new tables temporary.
    Driver().Execute("SET search_path = pg_temp, public");
    // For an absent table the Temporary flag tells what a CREATE TABLE would make, here a table in
    // pg_temp, which stands first on the path.
    const TResolvedTable fresh = Driver().ResolveTable(prefix_ + "fresh", true);
    EXPECT_TRUE(fresh.Temporary);
    EXPECT_FALSE(fresh.Exists);
}

TEST_P(ServerTest, FailureCarriesTheServersMessage)
{
    try {
        Driver().Execute("insert into " + prefix_ + "nowhere values (1)");
        FAIL() << "insert into a missing table succeeded";
    } catch (const ESqlError& e) {
        EXPECT_THAT(e.what(), HasSubstr(GetParam().MissingTableMessage));
        EXPECT_THAT(e.what(), HasSubstr(prefix_ + "nowhere"));
    }
    // One statement per call: a second one is refused, not run.
    const auto table = NewTable("single", "a int");
    EXPECT_THROW(Driver().Execute("insert into " + table + " values (1); drop table " + table),
                 ESqlError);
    EXPECT_TRUE(Driver().TableExists(prefix_ + "single"));
}

// Values whose bytes must arrive unchanged whichever path they take.
std::vector<std::vector<TSqlValue>> AwkwardRows()
{
    // Holds each byte value from 0 to 255 once, so NUL, quotes, backslashes and bytes that are not
    // valid UTF-8 all pass through the binary column.
    std::string all_bytes;
    for (int b = 0; b < 256; ++b) {
        all_bytes += static_cast<char>(b);
    }
    // \N and \. are the null and end-of-data marks of PostgreSQL's COPY text format, so a batch
    // that sent them unescaped would lose the value or end the data. The emoji takes four UTF-8
    // bytes.
    const char* texts[] = {
        "",    "O'Neil",         "C:\\dati\\x", "tab\there", "line\nbreak\r\n", "\\N",
        "\\.", "città Ђ 漢字 😀", "  lead",      "\\\\x41",   "\"quoted\"",      "-- comment"};
    std::vector<std::vector<TSqlValue>> rows;
    for (const char* text : texts) {
        // Ids count up from 1 as text: the 12 texts get 1 to 12, the three binaries 13 to 15. A
        // text row has a NULL binary and the other way round, so NULL and the empty value both
        // appear in each of the two columns.
        rows.push_back({TSqlValue::Text(std::to_string(rows.size() + 1)), TSqlValue::Text(text),
                        TSqlValue::Null()});
    }
    for (const std::string& bytes : {all_bytes, std::string(), std::string("\0\1\0", 3)}) {
        rows.push_back({TSqlValue::Text(std::to_string(rows.size() + 1)), TSqlValue::Null(),
                        TSqlValue::Binary(bytes)});
    }
    return rows;
}

std::string Hex(const std::string& bytes)
{
    std::string hex;
    core::AppendHex(bytes, hex);
    return hex;
}

TEST_P(ServerTest, BatchesAndSingleRowsKeepEveryValue)
{
    const bool pg = Dialect() == TDialect::sdPostgreSQL;
    const std::string columns = pg ? "id int, t text, b bytea" : "id INTEGER, t TEXT, b BLOB";
    // SQLite's hex() gives an empty string for NULL, so the CASE keeps NULL apart from an empty
    // blob. lower() matches the lower-case digits that encode gives.
    const std::string hex =
        pg ? "encode(b, 'hex')" : "CASE WHEN b IS NULL THEN NULL ELSE lower(hex(b)) END";
    const auto rows = AwkwardRows();
    const std::vector<std::string> names = {"ID", "T", "B"};

    for (const bool batch : {true, false}) {
        const std::string name = batch ? "batch" : "single";
        const auto table = NewTable(name, columns);
        if (batch) {
            auto writer = Driver().BeginBulk(prefix_ + name, names);
            for (const auto& row : rows) {
                writer->AddRow(row);
            }
            writer->Commit();
        } else {
            for (const auto& row : rows) {
                Driver().InsertRow(prefix_ + name, names, row);
            }
        }
        ASSERT_EQ(Count(table), std::to_string(rows.size()));
        for (const auto& row : rows) {
            const std::string where = " FROM " + table + " WHERE id = " + row[0].Data;
            const auto text = Driver().QueryValue("SELECT t" + where);
            const auto bytes = Driver().QueryValue("SELECT " + hex + where);
            SCOPED_TRACE(name + " row " + row[0].Data);
            // Both sides are optionals, so a NULL read back as an empty string counts as a
            // mismatch.
            EXPECT_EQ(text, row[1].IsNull() ? std::nullopt : std::optional(row[1].Data));
            EXPECT_EQ(bytes, row[2].IsNull() ? std::nullopt : std::optional(Hex(row[2].Data)));
        }
    }
}

TEST_P(ServerTest, FailedBatchIsRolledBackAndReplayStopsAtTheRefusedRow)
{
    // The constraint has a name so that the messages can be checked for the cause: a failure for
    // another reason would not mention no_three.
    const auto table = NewTable("chk", "id int CONSTRAINT no_three CHECK (id <> 3)");
    const std::vector<std::string> names = {"id"};
    const auto row = [](int id) { return std::vector{TSqlValue::Text(std::to_string(id))}; };

    Driver().InsertRow(prefix_ + "chk", names, row(100));
    try {
        auto writer = Driver().BeginBulk(prefix_ + "chk", names);
        for (int id = 1; id <= 5; ++id) {
            writer->AddRow(row(id));
        }
        writer->Commit();
        FAIL() << "the batch with the refused row was committed";
    } catch (const ESqlError& e) {
        EXPECT_THAT(e.what(), HasSubstr("no_three"));
    }
    // Just row 100 is left: rows 1 and 2 were valid but belonged to the same batch as 3.
    EXPECT_EQ(Count(table), "1");

    // A batch abandoned before its commit leaves nothing either.
    Driver().BeginBulk(prefix_ + "chk", names)->AddRow(row(7));
    EXPECT_EQ(Count(table), "1");

    int refused = 0;
    // Replaying row by row keeps 1 and 2, stops at 3 and never tries 4 or 5. With row 100 that
    // makes the three rows counted below.
    for (int id = 1; id <= 5 && refused == 0; ++id) {
        try {
            Driver().InsertRow(prefix_ + "chk", names, row(id));
        } catch (const ESqlError& e) {
            refused = id;
            EXPECT_THAT(e.what(), HasSubstr("no_three"));
        }
    }
    EXPECT_EQ(refused, 3);
    EXPECT_EQ(Count(table), "3");
    EXPECT_THROW(Driver().InsertRow(prefix_ + "chk", names, {}), ESqlError);
}

TEST_P(ServerTest, TextWithNulIsNeverCutShort)
{
    const auto table = NewTable("nul", "t text");
    const std::vector<std::string> names = {"t"};
    const std::vector row = {TSqlValue::Text(std::string("a\0b", 3))};
    if (Dialect() == TDialect::sdPostgreSQL) {
        // PostgreSQL text cannot hold NUL: both paths refuse the row.
        EXPECT_THROW(Driver().InsertRow(prefix_ + "nul", names, row), ESqlError);
        auto writer = Driver().BeginBulk(prefix_ + "nul", names);
        EXPECT_THROW(
            {
                writer->AddRow(row);
                writer->Commit();
            },
            ESqlError);
        // The writer is still in scope, so the failed batch must already have let go of the
        // connection for this query to run.
        EXPECT_EQ(Count(table), "0");
    } else {
        Driver().InsertRow(prefix_ + "nul", names, row);
        // Read as hex, since a NUL could hide what follows it: 61, 00 and 62 are a, NUL and b.
        EXPECT_EQ(Driver().QueryValue("SELECT hex(t) FROM " + table), "610062");
    }
}

// A batch turns the text of each value into its column type's binary form: what the table
// holds is what the server makes of the same text sent alone. Text the batch does not read
// refuses the batch, and the connection's next batches go as text, which the server reads.
TEST_P(ServerTest, BatchValuesMeanWhatTheirTextMeans)
{
    if (Dialect() != TDialect::sdPostgreSQL) GTEST_SKIP() << "SQLite keeps the text as it is";
    // Each entry is a column definition and the texts to store in it; the first word is the
    // column's name. The values include edges of their types, such as -32768 for smallint, and
    // spellings like 1e20 and +5 that a binary conversion has to read itself.
    const std::vector<std::pair<std::string, std::vector<std::string>>> columns = {
        {"n numeric",
         {"0", "-0.00", "123.45", "0.0012", "1e20", "-1.5E-3", "99999999999999999999.99", "10000",
          "7.90", "+5"}},
        {"d date", {"2000-01-01", "1999-12-31", "0001-01-01", "9999-12-31", "2024-02-29"}},
        {"ts timestamp",
         {"2000-01-01 00:00:00", "1987-06-05 04:03:02.5", "2024-02-29", "1899-12-30 23:59:59"}},
        {"b boolean", {"True", "False", "t", "0"}},
        {"s smallint", {"-32768", "32767"}},
        {"i int", {"2147483647", "-1"}},
        {"l bigint", {"-9223372036854775808", "0"}},
        {"f double precision", {"1.5", "-2.25e-05", "0.1"}},
        {"r real", {"0.1", "3"}},
        {"v varchar(10)", {"città", ""}},
        {"c char(3)", {"ab"}}};
    std::string definition;
    std::vector<std::string> names;
    std::size_t rows = 0;
    for (const auto& [column, values] : columns) {
        definition += (definition.empty() ? "" : ", ") + column;
        names.push_back(column.substr(0, column.find(' ')));
        // The longest list sets the row count, here the ten numerics; shorter lists are filled up
        // with NULL further down.
        rows = std::max(rows, values.size());
    }
    const auto bulk = NewTable("bulk", "k int, " + definition);
    const auto alone = NewTable("alone", "k int, " + definition);
    names.insert(names.begin(), "k");
    std::vector<std::vector<TSqlValue>> table;
    for (std::size_t k = 0; k < rows; ++k) {
        // Makes a row holding one cell, the key k; the other cells are appended below. The
        // reference is good until the next emplace_back, which may move the rows.
        std::vector<TSqlValue>& row = table.emplace_back(1, TSqlValue::Text(std::to_string(k)));
        for (const auto& [column, values] : columns)
            row.push_back(k < values.size() ? TSqlValue::Text(values[k]) : TSqlValue::Null());
    }
    auto writer = Driver().BeginBulk(prefix_ + "bulk", names);
    for (const auto& row : table) writer->AddRow(row);
    writer->Commit();
    for (const auto& row : table) Driver().InsertRow(prefix_ + "alone", names, row);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // string_agg skips NULLs, so coalesce gives them a text and a value stored in the wrong
        // row cannot go unnoticed. Ordering by k makes the two strings comparable.
        const std::string all =
            "SELECT string_agg(coalesce(" + name + "::text, 'NULL'), '|' ORDER BY k) FROM ";
        EXPECT_EQ(Driver().QueryValue(all + bulk), Driver().QueryValue(all + alone));
    }

    // Named in upper case, as dBase names its fields: the batch still knows the column's type.
    const auto spaced = NewTable("spaced", "i int");
    auto refusing = Driver().BeginBulk(prefix_ + "spaced", {"I"});
    // PostgreSQL reads an int with a leading space, but the batch's own conversion does not, so
    // AddRow throws at once instead of storing another value.
    const std::vector row = {TSqlValue::Text(" 42")};
    EXPECT_THROW(refusing->AddRow(row), ESqlError);
    // Ends the refused batch before another is begun on the same connection.
    refusing.reset();
    // From then on the connection's batches go as text.
    auto text = Driver().BeginBulk(prefix_ + "spaced", {"i"});
    text->AddRow(row);
    text->Commit();
    EXPECT_EQ(Driver().QueryValue("SELECT i FROM " + spaced), "42");
}

// The last argument names the cases after their protocol. googletest allows just letters, digits
// and underscores there, so a protocol such as postgresql-8 would need converting.
INSTANTIATE_TEST_SUITE_P(Servers, ServerTest,
                         ::testing::Values(TServerCase{"postgresql", "does not exist"},
                                           TServerCase{"sqlite", "no such table"}),
                         [](const auto& info) { return std::string(info.param.Protocol); });

}  // namespace
}  // namespace tessomar::sql
