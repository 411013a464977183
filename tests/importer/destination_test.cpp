// Destinations an import cannot fill as asked: schemas of temporary tables, which the
// server drops with the session, and text fields of no length, which servers refuse as
// sized columns.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "common/temp_dir.h"
#include "dbf/table_bytes.h"
#include "importer/identifier.h"
#include "importer/import.h"
#include "sql/pg_test_server.h"
#include "sql/zconnection.h"

namespace tessomar::importer {
namespace {

using sql::TDialect;
using ::testing::HasSubstr;

constexpr std::uint8_t kDBase3 = 0x03;

// A dBase III table with a text field of length 0 between two others.
std::string TableWithEmptyField(const std::string& file)
{
    namespace tb = dbf::table_bytes;
    // Each row is 5 + 0 + 3 characters: "abc  " and "  7", with nothing between them for NOTE. The
    // temporary stream closes at the end of the statement, so the file is complete when its name
    // is returned.
    std::ofstream(file, std::ios::binary)
        << tb::TableBytes(kDBase3, 0, {{"NAME", 'C', 5}, {"NOTE", 'C', 0}, {"QTY", 'N', 3}},
                          {{"abc    7"}, {"de    12"}});
    return file;
}

TEST(TemporaryDestinationTest, TemporarySchemasAreKnownInTheirDialect)
{
    struct Case {
        TDialect Dialect;
        const char* Name;
        bool Temporary;
    };
    // The schema is the part just before the table name, so shop.pg_temp.x is temporary while
    // x.temp and a bare temp are not. Case does not matter. PostgreSQL also accepts pg_temp_
    // followed by digits, but not by nothing or by letters. No name counts as temporary for SQL
    // Server.
    const Case cases[] = {
        {TDialect::sdSQLite, "temp.x", true},
        {TDialect::sdSQLite, "TEMP.x", true},
        {TDialect::sdSQLite, "main.x", false},
        {TDialect::sdSQLite, "temp", false},
        {TDialect::sdSQLite, "x.temp", false},
        {TDialect::sdSQLite, "temporary.x", false},
        {TDialect::sdPostgreSQL, "pg_temp.x", true},
        {TDialect::sdPostgreSQL, "PG_Temp.x", true},
        {TDialect::sdPostgreSQL, "pg_temp_3.x", true},
        {TDialect::sdPostgreSQL, "pg_temp_12.x", true},
        {TDialect::sdPostgreSQL, "shop.pg_temp.x", true},
        {TDialect::sdPostgreSQL, "pg_temp_.x", false},
        {TDialect::sdPostgreSQL, "pg_temp_x.y", false},
        {TDialect::sdPostgreSQL, "pg_temporary.x", false},
        {TDialect::sdPostgreSQL, "pg_temp", false},
        {TDialect::sdPostgreSQL, "temp.x", false},
        {TDialect::sdMSSQL, "temp.x", false},
        {TDialect::sdMSSQL, "pg_temp.x", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsTemporaryTableName(c.Dialect, c.Name), c.Temporary)
            << c.Name << " in dialect " << static_cast<int>(c.Dialect);
    }
}

TEST(TemporaryDestinationTest, ImportIntoATemporarySchemaIsRefusedBeforeAnythingIsSent)
{
    testing::TTempDir dir("tessomar_destination");
    TImportRequest request;
    request.SourceFile = TableWithEmptyField(dir.File("source.dbf"));
    request.Table = "temp.x";
    TImport import(request);
    import.CheckNames();  // without a dialect nothing says the schema is temporary

    // The dialect becomes known only through the connection's protocol, so Run has to repeat the
    // name check that passed above.
    sql::TZConnection connection;
    connection.Protocol = "sqlite";
    connection.Database = dir.File("dest.db");
    try {
        import.Run(connection);
        FAIL() << "an import into temp.x was run";
    } catch (const EImportRefused& e) {
        EXPECT_THAT(e.what(), HasSubstr("\"temp.x\""));
        EXPECT_THAT(e.what(), HasSubstr("tabelle temporanee"));
    }
    // The connection is still closed after Run, so the refusal came before the destination was
    // opened.
    EXPECT_FALSE(connection.Connected());
    EXPECT_THROW(import.CheckNames(TDialect::sdSQLite), EImportRefused);
}

class EmptyTextFieldTest : public ::testing::TestWithParam<TDialect> {
protected:
    void SetUp() override
    {
        // A skip returns from SetUp at once and the test body is not run, so without a server
        // neither the DROP below nor the import is attempted.
        if (GetParam() == TDialect::sdPostgreSQL) {
            const auto server = testing::TPgTestServer::Find();
            if (!server) GTEST_SKIP() << "no PostgreSQL test server (run through ctest)";
            server->Configure(connection_);
        } else {
            connection_.Protocol = "sqlite";
            connection_.Database = dir_.File("dest.db");
        }
        // The SQLite file is new for each test, but a PostgreSQL server may still hold the table
        // from an earlier run.
        connection_.Driver().Execute("DROP TABLE IF EXISTS empty_text_field");
    }

    // A query that yields no value gives a visible marker, which a failed comparison then shows
    // instead of an empty text.
    std::string Value(const std::string& query)
    {
        return connection_.Driver().QueryValue(query).value_or("<NULL>");
    }

    // Members are destroyed in reverse order, so the connection goes before the directory that
    // holds its SQLite file. Keep this order.
    testing::TTempDir dir_{"tessomar_destination"};
    sql::TZConnection connection_;
};

TEST_P(EmptyTextFieldTest, TextFieldOfNoLengthIsCreatedAndFilled)
{
    TImportRequest request;
    request.SourceFile = TableWithEmptyField(dir_.File("source.dbf"));
    request.Table = "empty_text_field";
    TImport import(request);
    EXPECT_EQ(import.Run(connection_), 2);
    // Comparing NULL with anything is not true, so the count reaches 2 only if both rows store a
    // text in note and not NULL.
    EXPECT_EQ(Value("SELECT count(*) FROM empty_text_field WHERE note = ''"), "2");
    // QTY follows the field of no length, so finding 12 shows that NOTE did not shift the data
    // after it. The name comes back without its padding.
    EXPECT_EQ(Value("SELECT name FROM empty_text_field WHERE qty = 12"), "de");
}

INSTANTIATE_TEST_SUITE_P(Servers, EmptyTextFieldTest,
                         ::testing::Values(TDialect::sdSQLite, TDialect::sdPostgreSQL),
                         [](const auto& info) {
                             // Test names may hold only letters and digits and must differ. A
                             // third dialect would also be named PostgreSQL here, so it needs a
                             // branch of its own.
                             return info.param == TDialect::sdSQLite ? "SQLite" : "PostgreSQL";
                         });

}  // namespace
}  // namespace tessomar::importer
