// tessomar-import run as a user runs it: real tables into SQLite files and the test
// PostgreSQL server, the way every exit status is reached.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "core/date_time.h"
#include "dbf/dbf_table.h"
#include "run_program.h"
#include "sql/dialect.h"
#include "sql/driver.h"
#include "sql/pg_test_server.h"

namespace tessomar::cli {
namespace {

namespace fs = std::filesystem;
using sql::TDialect;
using ::testing::HasSubstr;
using ::testing::Not;

// Runs the built tessomar-import program as a child process and checks its exit status, its
// messages and the rows it leaves behind. The parameterised suites do this once for SQLite and
// once for PostgreSQL: set-up chooses the destination arguments and opens a second connection,
// driver_, through which the tests prepare tables and read results independently of the program.
// The usual path is to drop the table, import a file, then compare counts or column texts with a
// sidecar, with literal values or with the project's own table reader. The last suite takes no
// parameter and covers usage text and the making of a first connection list.
const fs::path kFixtures = TESSOMAR_FIXTURES_DIR;
// Column() puts this between single quotes in its SQL, so it must hold no quote itself. A stored
// text equal to it would be indistinguishable from a null.
constexpr char kNull[] = "<NULL>";

// The visible records of a fixture as its sidecar lists them: field name to text, a value
// without text (null) as the empty text.
std::vector<std::map<std::string, std::string>> SidecarTexts(const std::string& fixture)
{
    // A failed open is recorded but does not stop the function: the JSON is then empty and the
    // caller gets no records.
    QFile file(QString::fromStdString((kFixtures / (fixture + ".expected.json")).string()));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << fixture;
    const QJsonObject sidecar = QJsonDocument::fromJson(file.readAll()).object();
    std::vector<std::map<std::string, std::string>> records;
    for (const QJsonValue record : sidecar["records"].toArray()) {
        // Deleted records are not imported, so leaving them out here keeps index i of the result
        // on the same record as row i of the destination.
        if (record["deleted"].toBool()) continue;
        std::map<std::string, std::string> values;
        const QJsonObject fields = record["values"].toObject();
        // Values that are not strings get no key at all, so a caller has to look a field up with
        // find() and treat a missing one as empty.
        for (auto it = fields.begin(); it != fields.end(); ++it)
            if (it.value().isString())
                values[it.key().toStdString()] = it.value().toString().toStdString();
        records.push_back(values);
    }
    return records;
}

// The character and memo fields of a fixture, by the sidecar.
std::vector<std::string> TextFields(const std::string& fixture)
{
    QFile file(QString::fromStdString((kFixtures / (fixture + ".expected.json")).string()));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    std::vector<std::string> names;
    for (const QJsonValue field : QJsonDocument::fromJson(file.readAll())["fields"].toArray()) {
        const QString type = field["type"].toString();
        // Numbers, dates and logicals are left out because each server spells them its own way as
        // text; only these two types can be compared directly with the sidecar.
        if (type == "C" || type == "M") names.push_back(field["name"].toString().toStdString());
    }
    return names;
}

// Gives the tests their own connection to a database file, apart from the one the program under
// test opens.
std::unique_ptr<sql::TSqlDriver> OpenSQLite(const fs::path& file)
{
    sql::TConnectionParams params;
    params.Database = file.string();
    return sql::OpenDriver(TDialect::sdSQLite, params);
}

// Holds one destination per test: the arguments and environment handed to the program, and a
// connection to the same database for checking. TableName, Drop, Import, Count and Column work on
// that shared state, so they are usable only after ReachDestination has succeeded.
class ImportCliTest : public ::testing::TestWithParam<TDialect> {
protected:
    // A skip raised during set-up keeps the test body from running. GTEST_SKIP returns only from
    // the function it stands in, so ReachDestination has to remain the last step here: anything
    // after it would run with driver_ still null.
    void SetUp() override
    {
        if (!fs::exists(kFixtures)) GTEST_SKIP() << "no fixtures at " << kFixtures;
        ReachDestination();
    }

    // Fills destination_, environment_ and driver_ for the current parameter. Without a PostgreSQL
    // server it marks the test skipped and leaves driver_ null; SQLite needs nothing beyond a file
    // in the temporary directory.
    void ReachDestination()
    {
        if (GetParam() == TDialect::sdPostgreSQL) {
            const auto server = testing::TPgTestServer::Find();
            if (!server) GTEST_SKIP() << "no PostgreSQL test server (run through ctest)";
            server_ = *server;
            destination_ = server->CommandLine();
            // The variable belongs to the map given to the child process, so a test can alter or
            // remove it without disturbing driver_, which gets the password directly.
            environment_["TESSOMAR_PASSWORD"] = server->Password;
            driver_ = sql::OpenDriver(
                TDialect::sdPostgreSQL,
                {server->Host, server->Port, server->Database, server->User, server->Password});
        } else {
            const auto database = dir_.File("dest.db");
            destination_ = {"--dbtype", "sqlite", "--database", database};
            driver_ = OpenSQLite(database);
        }
    }

    // Closes the checking connection while dir_, which holds the SQLite file, still exists. After
    // a skipped set-up the pointer is null and reset() does nothing.
    void TearDown() override { driver_.reset(); }

    // A table name of this test alone: tests share the PostgreSQL server.
    std::string TableName(const std::string& base) const
    {
        // In a parameterised suite the test name carries the parameter after a slash, so
        // TableName("types") in EveryTypeGetsItsColumn becomes
        // cli_types_EveryTypeGetsItsColumn_SQLite once the slash is replaced. The two destinations
        // therefore never share a name.
        std::string name =
            "cli_" + base + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (c == '/') c = '_';
        return name;
    }

    // Quoting keeps upper-case letters as written; PostgreSQL would fold an unquoted name to lower
    // case and miss the table or column.
    std::string Quoted(const std::string& name) const
    {
        return sql::QuoteIdentifier(GetParam(), name);
    }

    // Called before an import because tables on the PostgreSQL server outlast the test run, and
    // leftover rows would be added to the new ones.
    void Drop(const std::string& table)
    {
        driver_->Execute("DROP TABLE IF EXISTS " + Quoted(table));
    }

    // Builds the command line as program, destination, table, options, source file, and waits for
    // the result. The options argument replaces the default rather than adding to it, so a caller
    // that passes its own list must repeat --create if it wants it.
    testing::TRunResult Import(const std::string& table, const fs::path& file,
                               std::vector<std::string> options = {"--create"})
    {
        std::vector<std::string> arguments{TESSOMAR_IMPORT_BINARY};
        arguments.insert(arguments.end(), destination_.begin(), destination_.end());
        // An empty name leaves --table out, as the folder import needs: there each table is named
        // after its file.
        if (!table.empty()) arguments.insert(arguments.end(), {"--table", table});
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back(file.string());
        return testing::RunProgram(arguments, environment_, dir_.Path());
    }

    int Count(const std::string& table)
    {
        // An aggregate without GROUP BY yields one row even for an empty table, so there is a
        // value to dereference.
        return std::stoi(*driver_->QueryValue("SELECT count(*) FROM " + Quoted(table)));
    }

    // A column's values in the order the rows arrived; NULL as kNull.
    std::vector<std::string> Column(const std::string& table, const std::string& column)
    {
        // Nulls are replaced before the rows are joined, because group_concat and string_agg skip
        // nulls: one null would shift all later values up a row. The cast lets columns of every
        // type be compared as text.
        const std::string value = "coalesce(CAST(" + Quoted(column) + " AS " +
                                  (GetParam() == TDialect::sdSQLite ? "TEXT" : "text") + "), '" +
                                  kNull + "')";
        // Fetches the whole column as one string, since QueryValue returns a single value. Rows
        // are joined by character 30, which must not occur in the data, and ordered by idkey, the
        // numbering column that rows receive as they are inserted. SQLite is given an ordered
        // subquery, PostgreSQL an ORDER BY inside the aggregate.
        const std::string query =
            GetParam() == TDialect::sdSQLite
                ? "SELECT group_concat(v, char(30)) FROM (SELECT " + value + " AS v FROM " +
                      Quoted(table) + " ORDER BY idkey)"
                : "SELECT string_agg(" + value + ", chr(30) ORDER BY idkey) FROM " + Quoted(table);
        std::vector<std::string> values;
        const auto joined = driver_->QueryValue(query);
        // Joining no rows gives null, which means an empty table. A table with one empty text
        // gives an empty string instead, and so a list of one empty value.
        if (!joined) return values;
        std::size_t start = 0;
        // Cuts at each separator: for a, separator, b the loop stores a and moves start to b, then
        // finds no further separator and ends.
        for (std::size_t end; (end = joined->find('\x1e', start)) != std::string::npos;
             start = end + 1)
            values.push_back(joined->substr(start, end - start));
        // The last value has no separator after it, so the loop leaves it over; without this line
        // each list would be one short.
        values.push_back(joined->substr(start));
        return values;
    }

    testing::TTempDir dir_{"tessomar_cli"};
    // Filled only for PostgreSQL; with SQLite it stays default-constructed and must not be used to
    // connect.
    testing::TPgTestServer server_;
    std::vector<std::string> destination_;
    // Extra variables for the program, read at each Import call, so a test may change them between
    // two runs.
    std::map<std::string, std::string> environment_;
    std::unique_ptr<sql::TSqlDriver> driver_;
};

// Compares the text and memo fields of files in several code pages with their sidecars, record by
// record.
TEST_P(ImportCliTest, RealTablesArriveWithEveryTextIntact)
{
    for (const std::string fixture :
         {"dbase3_memo_cp437_python_dbf", "vfp_cp1251_cyrillic", "dbase3_cp936_language_4d",
          "dbase3plus_cars_memo", "vfp_nullable_types_memo_python_dbf"}) {
        SCOPED_TRACE(fixture);
        // Twelve characters keep the table name short and still tell the five fixtures apart, for
        // example vfp_cp1251_c and vfp_nullable.
        const std::string table = TableName(fixture.substr(0, 12));
        Drop(table);
        const auto result = Import(table, kFixtures / (fixture + ".dbf"));
        ASSERT_EQ(result.Status, 0) << result.Err;
        EXPECT_THAT(result.Err, HasSubstr("Importati "));
        const auto expected = SidecarTexts(fixture);
        // Has to be fatal: the loop below indexes the column's values by the sidecar's record
        // count and would read past the end if rows were missing.
        ASSERT_EQ(Count(table), static_cast<int>(expected.size()));
        for (const std::string& field : TextFields(fixture)) {
            const auto values = Column(table, field);
            for (std::size_t i = 0; i < expected.size(); ++i) {
                const auto found = expected[i].find(field);
                const std::string want = found == expected[i].end() ? "" : found->second;
                // The sidecar lookup gives an empty text for a null, so a null in the destination
                // is reduced to the same; this comparison cannot tell null from empty.
                EXPECT_EQ(values[i] == kNull ? "" : values[i], want) << field << " row " << i + 1;
            }
        }
    }
}

TEST_P(ImportCliTest, EveryTypeGetsItsColumn)
{
    const std::string table = TableName("types");
    Drop(table);
    ASSERT_EQ(Import(table, kFixtures / "dbase3_memo_cp437_python_dbf.dbf").Status, 0);
    const bool lite = GetParam() == TDialect::sdSQLite;
    EXPECT_THAT(Column(table, "QTY"), ::testing::ElementsAre("12", "-7", "0", "123456"));
    EXPECT_EQ(Column(table, "PRICE")[1], "-1234.56");
    EXPECT_EQ(Column(table, "BORN")[1], "2000-02-29");
    EXPECT_EQ(Column(table, "BORN")[2], kNull);
    // The logical column is cast to text, and a SQLite integer reads 1 or 0 where a PostgreSQL
    // boolean reads true or false. An unset logical arrives as null; the fourth record's value is
    // left open.
    EXPECT_THAT(
        Column(table, "OK"),
        ::testing::ElementsAre(lite ? "1" : "true", lite ? "0" : "false", kNull, ::testing::_));
    // The carriage return and line feed are part of the expected text, so the memo's line ends
    // must arrive unconverted.
    EXPECT_THAT(Column(table, "NOTES")[1], HasSubstr("Line 30 of a memo that spans several "
                                                     "blocks.\r\n"));
}

// Covers two sources of the code page: a .cpg file beside the table, with no option given, and
// --codepage for a table that declares none.
TEST_P(ImportCliTest, CodePageComesFromTheCpgFileOrTheOption)
{
    const std::string cpg = TableName("cpg");
    Drop(cpg);
    ASSERT_EQ(Import(cpg, kFixtures / "shapefile_dbf_utf8_cpg.dbf").Status, 0);
    EXPECT_EQ(Column(cpg, "name")[1], "Zoë Müller");
    EXPECT_EQ(Column(cpg, "city")[1], "Zürich");

    // Cyrillic bytes of code page 866 in a table that names no code page.
    const std::string chosen = TableName("cp866");
    Drop(chosen);
    const fs::path source = kFixtures / "dbase3_442_records_cyrillic_undeclared.dbf";
    ASSERT_EQ(Import(chosen, source, {"--create", "--codepage", "866"}).Status, 0);
    EXPECT_EQ(Count(chosen), 442);
    EXPECT_EQ(Column(chosen, "NAME_B")[0], "АО ЮниКредит Банк");
}

// The number of rows kept must not depend on the batch size. With size 1 the refused record is a
// batch of its own; with 6, records 1 to 12 fill two batches and 13 and 14 share the third with
// the refused one; with 1000, all 442 are in one batch. In each case 14 rows must remain.
TEST_P(ImportCliTest, RefusedRecordLeavesExactlyTheRecordsBeforeIt)
{
    // Record 15 of the table is the only one with REGN 1136.
    const fs::path source = kFixtures / "dbase3_442_records_cyrillic_undeclared.dbf";
    const bool lite = GetParam() == TDialect::sdSQLite;
    for (const std::string batch : {"1", "6", "1000"}) {
        SCOPED_TRACE("batch size " + batch);
        const std::string table = TableName("check" + batch);
        Drop(table);
        // The table is made beforehand so that it carries a constraint the import would not
        // create. It names the source's fields and idkey, and --create then fills it as it stands.
        // PostgreSQL reports the constraint's name, while the SQLite check looks for the general
        // message.
        driver_->Execute("CREATE TABLE " + Quoted(table) + " (" +
                         (lite ? "idkey INTEGER PRIMARY KEY" : "idkey serial primary key") +
                         ", regn numeric(4,0) CONSTRAINT regn_refused CHECK (regn <> 1136)" +
                         ", name_b varchar(90), priz numeric(1,0), priz_p numeric(1,0))");
        const auto result = Import(table, source, {"--create", "--batch-size", batch});
        EXPECT_EQ(result.Status, 1);
        EXPECT_THAT(result.Err, HasSubstr(lite ? "CHECK constraint failed" : "regn_refused"));
        EXPECT_THAT(result.Err, HasSubstr("importazione fallita dopo 14 record importati"));
        EXPECT_EQ(Count(table), 14);
    }
}

TEST_P(ImportCliTest, ExistingTableIsFilledAgainOrEmptiedFirst)
{
    const std::string table = TableName("again");
    Drop(table);
    const fs::path source = kFixtures / "dbase3plus_cars_memo.dbf";
    ASSERT_EQ(Import(table, source).Status, 0);
    ASSERT_EQ(Import(table, source).Status, 0);
    // The file holds 4 records: the second import adds to the first, 4 + 4 = 8, and --empty then
    // clears all 8 before sending 4 again.
    EXPECT_EQ(Count(table), 8);
    ASSERT_EQ(Import(table, source, {"--create", "--empty"}).Status, 0);
    EXPECT_EQ(Count(table), 4);
    // Without --create a missing table is the server's error.
    const auto missing = Import(TableName("missing"), source, {});
    EXPECT_EQ(missing.Status, 1);
    EXPECT_THAT(missing.Err, HasSubstr("importazione fallita dopo 0 record importati"));
}

// Checks that --connection alone supplies the destination: no host, database or type is given on
// the command line.
TEST_P(ImportCliTest, ConnectionComesFromTheList)
{
    const fs::path list = dir_.Path() / "servers.csv";
    const std::string table = TableName("listed");
    Drop(table);
    {
        // The inner block ends the stream's life, which flushes and closes the list before the
        // program reads it.
        std::ofstream file(list);
        file << "descr,host,port,user,pass,database,dbtype\n";
        if (GetParam() == TDialect::sdPostgreSQL) {
            // The name holds a comma, so it is quoted; read without regard to quotes, the line
            // would have one field too many and each later column would shift.
            file << "\"Sede, centrale\"," << server_.Host << "," << server_.Port << ","
                 << server_.User << "," << server_.Password << "," << server_.Database
                 << ",postgresql\n";
        } else {
            file << "\"Sede, centrale\",,0,,," << dir_.File("dest.db") << ",sqlite\n";
        }
    }
    // TESSOMAR_PASSWORD is not in this map; for PostgreSQL the password stands in the list's pass
    // column.
    const std::map<std::string, std::string> environment{{"TESSOMAR_SERVERS_FILE", list.string()}};
    const auto run = [&](const std::string& name) {
        return testing::RunProgram({TESSOMAR_IMPORT_BINARY, "--connection", name, "--table", table,
                                    "--create", (kFixtures / "dbase3plus_cars_memo.dbf").string()},
                                   environment, dir_.Path());
    };
    const auto listed = run("Sede, centrale");
    ASSERT_EQ(listed.Status, 0) << listed.Err;
    EXPECT_EQ(Count(table), 4);
    // Only the start of the listed name, so this shows that names must match whole. An unknown
    // connection shares status 2 with wrong usage but is told without the usage text.
    const auto unknown = run("Sede");
    EXPECT_EQ(unknown.Status, 2);
    EXPECT_THAT(unknown.Err, HasSubstr("connessione \"Sede\" non trovata in " + list.string()));
    EXPECT_THAT(unknown.Err, Not(HasSubstr("Uso:")));
}

// The records arrive in the key order of a tag or of a .ndx file, as the engine walks it,
// and the records left out are counted once each, as in the order they are stored (the
// table holds 120 records, 7 of them deleted); an order that names no index stops the
// import before anything is sent.
TEST_P(ImportCliTest, RecordsGoInTheOrderOfAnIndex)
{
    const fs::path source = kFixtures / "DBASE4_MDX_SIX_TAGS.DBF";
    for (const std::string order : {"NAME", "DBASE4_MDX_SIX_TAGS_QTY.NDX"}) {
        SCOPED_TRACE(order);
        // The expected order comes from walking the same file with the project's own table class
        // under the same index, opened read-only so that the fixture stays as it is.
        dbf::TDbfTable table;
        table.SetTableName(source.string());
        table.SetReadOnly(true);
        table.Open();
        table.SetIndexOrder(order);
        std::vector<std::string> expected;
        for (table.First(); !table.Eof(); table.Next())
            expected.push_back(table.FieldByName("QTY").AsString());
        // Guards against a walk that stops early: an empty or short list on both sides would
        // otherwise compare as equal.
        ASSERT_GT(expected.size(), 100u);

        const std::string destination = TableName("ordered");
        // Both orders use the same table name, so the second round must not find rows of the
        // first.
        driver_->Execute("DROP TABLE IF EXISTS " + Quoted(destination));
        const auto result = Import(destination, source, {"--create", "--order", order});
        ASSERT_EQ(result.Status, 0) << result.Err;
        EXPECT_EQ(Column(destination, "QTY"), expected);
        // Deleted records stay out of both figures: 120 stored less 7 deleted leaves 113 to
        // import.
        EXPECT_THAT(result.Err, HasSubstr("Importati 113 su 113 record (7 record cancellati nel "
                                          "file non importati)"));

        driver_->Execute("DROP TABLE " + Quoted(destination));
        const auto filtered =
            Import(destination, source, {"--create", "--order", order, "--filter", "QTY > 10"});
        ASSERT_EQ(filtered.Status, 0) << filtered.Err;
        // Each record falls under one heading only: 105 sent, 8 excluded by the filter and 7
        // deleted make up the 120 stored.
        EXPECT_THAT(filtered.Err,
                    HasSubstr("Importati 105 su 105 record con il filtro QTY > 10 (8 record "
                              "esclusi dal filtro, 7 record cancellati nel file non importati)"));
    }
    // The option is well formed, and only the table can show that the tag is missing, so this is a
    // failed import with status 1 and not a usage error with status 2.
    const auto unknown = Import(TableName("ordered"), source, {"--create", "--order", "NOTAG"});
    EXPECT_EQ(unknown.Status, 1);
    EXPECT_THAT(unknown.Err, HasSubstr("importazione fallita dopo 0 record importati"));
}

TEST_P(ImportCliTest, ServerFailureIsReportedWithoutThePassword)
{
    if (GetParam() != TDialect::sdPostgreSQL) GTEST_SKIP() << "SQLite has no login";
    const fs::path source = kFixtures / "dbase3plus_cars_memo.dbf";
    const std::string table = TableName("login");
    // Changes only what the program is given; driver_ connected during set-up with the right
    // password and is not affected.
    environment_["TESSOMAR_PASSWORD"] = "Wrong-Secret-42";
    const auto wrong = Import(table, source);
    EXPECT_EQ(wrong.Status, 1);
    EXPECT_THAT(wrong.Err, HasSubstr("password authentication failed"));
    EXPECT_THAT(wrong.Err, Not(HasSubstr("Wrong-Secret-42")));
    // Neither the variable nor a terminal: no password at all, and no wait for one.
    environment_.erase("TESSOMAR_PASSWORD");
    const auto none = Import(table, source);
    EXPECT_EQ(none.Status, 1);
    EXPECT_THAT(none.Err, HasSubstr("importazione fallita dopo 0 record importati"));
}

// The small tables of tests/fixtures, there in every checkout.
class ImportLocalTableTest : public ImportCliTest {
protected:
    // Replaces the base set-up to leave out its check for kFixtures, since these tests read from
    // another directory; only the destination has to be reachable.
    void SetUp() override { ReachDestination(); }

    static fs::path Local(const std::string& name)
    {
        return fs::path(TESSOMAR_TEST_DATA_DIR) / "dbf" / name;
    }

    // Runs a query for a single value and turns an absent one into kNull, so that a null shows in
    // a failed comparison as text.
    std::string Value(const std::string& query)
    {
        return driver_->QueryValue(query).value_or(kNull);
    }

    bool Postgres() const { return GetParam() == TDialect::sdPostgreSQL; }
};

// Every stored digit arrives: wide, long and exact numbers, and a fraction stored in a field
// without decimals, which gives its column decimals.
TEST_P(ImportLocalTableTest, WideNumbersArriveWithEveryDigit)
{
    const std::string table = TableName("numbers");
    Drop(table);
    const auto result = Import(table, Local("wide_numbers.dbf"));
    ASSERT_EQ(result.Status, 0) << result.Err;
    // Both values lie beyond a signed 64-bit integer, whose largest is 9223372036854775807, and
    // the second has more digits than a double can hold, so a detour through either type would
    // show here.
    EXPECT_EQ(Column(table, "BIG"),
              (std::vector<std::string>{"10000000000000000000", "-9999999999999999999"}));
    EXPECT_EQ(Column(table, "EXACT"), (std::vector<std::string>{"12345678901234.56", "-0.01"}));
    EXPECT_EQ(Column(table, "WIDE"), (std::vector<std::string>{"12345", "-1"}));
    EXPECT_EQ(Column(table, "FRAC"), (std::vector<std::string>{"7.9", "12"}));
    EXPECT_EQ(Column(table, "MORE"), (std::vector<std::string>{"1.234", "-1.5"}));
    EXPECT_EQ(Column(table, "OVER"), (std::vector<std::string>{"145727220170", "-99999.99"}));
}

// Date-times of Visual FoxPro (T) and dBase 7 (@) keep their milliseconds on every server
// (into PostgreSQL through its binary COPY).
TEST_P(ImportLocalTableTest, DateTimesKeepTheirMilliseconds)
{
    core::TDateTime stamp = 0;
    ASSERT_TRUE(core::TryEncodeDate(2013, 7, 5, stamp));
    // The whole part of the number counts days and the fraction is the time: 21:04:25.332 is
    // 75865.332 seconds, about 0.87807 of a day.
    stamp += (21 * 3600 + 4 * 60 + 25.332) / 86400;
    for (const int level : {30, 7}) {
        SCOPED_TRACE("level " + std::to_string(level));
        const fs::path source = dir_.Path() / ("stamps" + std::to_string(level) + ".dbf");
        {
            // The source is written here with the project's own table class; the block closes and
            // destroys it before the program opens the file.
            dbf::TDbfTable file;
            file.SetTableName(source.string());
            file.SetTableLevel(level);
            file.FieldDefs().Add("STAMP", core::ftDateTime);
            file.CreateTable();
            file.SetExclusive(true);
            file.Open();
            file.Append();
            file.FieldByName("STAMP").SetValue(stamp);
            file.Post();
            file.Close();
        }
        const std::string table = TableName("stamps" + std::to_string(level));
        Drop(table);
        const auto result = Import(table, source);
        ASSERT_EQ(result.Status, 0) << result.Err;
        EXPECT_THAT(result.Err, HasSubstr(Postgres() ? "STAMP timestamp(3)" : "STAMP TEXT"));
        // One expected text serves both servers: SQLite stores the date-time as text in this form,
        // and PostgreSQL's timestamp(3) gives the same when cast.
        EXPECT_EQ(Column(table, "STAMP"), (std::vector<std::string>{"2013-07-05 21:04:25.332"}));
    }
}

// A destination the server cannot make or keep is refused before any record is sent, told
// in plain words on lines that each start with the program's name once.
TEST_P(ImportLocalTableTest, DestinationsThatCannotBeFilledAreToldPlainly)
{
    const std::string blocker = TableName("blocker");
    // The view goes first because IF EXISTS only forgives a missing name: DROP TABLE on a view
    // left under that name is still an error.
    driver_->Execute("DROP VIEW IF EXISTS " + Quoted(blocker));
    Drop(blocker);
    if (Postgres()) {
        // A type of that name keeps a table of that name from being made.
        driver_->Execute("DROP TYPE IF EXISTS " + Quoted(blocker));
        driver_->Execute("CREATE TYPE " + Quoted(blocker) + " AS ENUM ('a')");
    } else {
        driver_->Execute("CREATE VIEW " + Quoted(blocker) + " AS SELECT 1 AS a");
    }
    struct Case {
        const char* Name;
        std::string Table;
        std::string Message;
    };
    const Case cases[] = {
        {"a schema the database lacks", "nowhere.t",
         Postgres() ? "Lo schema \"nowhere\" della tabella \"nowhere.t\" non esiste nel database"
                    : "Il database SQLite non ha uno schema \"nowhere\""},
        {"a table that cannot be made", blocker,
         "La tabella \"" + blocker + "\" non si può creare: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto result = Import(c.Table, Local("wide_numbers.dbf"));
        EXPECT_EQ(result.Status, 1);
        EXPECT_THAT(result.Err, HasSubstr(c.Message));
        EXPECT_THAT(result.Err, HasSubstr("importazione fallita dopo 0 record importati\n"));
        // The message must speak of the user's table and not of the catalogue that SQLite keeps
        // its definitions in.
        EXPECT_THAT(result.Err, Not(HasSubstr("sqlite_master")));
        // MatchesRegex has to match the whole of the error output, so a single line without the
        // program's name, or a last line without its newline, fails the test.
        EXPECT_THAT(result.Err, ::testing::MatchesRegex("(tessomar-import: [^\n]*\n)+"));
        EXPECT_THAT(result.Err, Not(HasSubstr("tessomar-import: tessomar-import")));
    }
    // Needed on the shared server, where the type would outlast the test; the SQLite view lives in
    // a file of this test alone.
    if (Postgres()) driver_->Execute("DROP TYPE " + Quoted(blocker));
}

// A search path that starts with the temporary schema would put a new table there, which
// the server drops with the connection: the import is refused, whatever the name says.
TEST_P(ImportLocalTableTest, SearchPathLeadingToTemporaryTablesIsRefused)
{
    if (!Postgres()) GTEST_SKIP() << "PostgreSQL's search path";
    const std::string table = TableName("temporary");
    Drop(table);
    // PGOPTIONS is read by the PostgreSQL client library when it connects. It is set for the
    // program only, so driver_ keeps its usual search path. With pg_temp first, an unqualified
    // CREATE TABLE would make a temporary table.
    environment_["PGOPTIONS"] = "-c search_path=pg_temp,public";
    const auto result = Import(table, Local("wide_numbers.dbf"));
    EXPECT_EQ(result.Status, 1);
    EXPECT_THAT(result.Err, HasSubstr("\"" + table + "\" è in uno schema di tabelle temporanee"));
    EXPECT_THAT(result.Err, Not(HasSubstr("Importati")));
    EXPECT_FALSE(driver_->TableExists(table));
}

// --filter imports the records its expression accepts and says so; an expression that does
// not compile is refused with the parser's message before the server is asked anything.
TEST_P(ImportLocalTableTest, FilterChoosesTheRecords)
{
    const std::string table = TableName("filtered");
    Drop(table);
    // Of the two records, WIDE is 12345 and -1 and FRAC is 7.9 and 12. The second passes through
    // WIDE < 0, no record passes FRAC > 100, and so one is imported and one excluded.
    auto result = Import(table, Local("wide_numbers.dbf"),
                         {"--create", "--filter", "WIDE < 0 .OR. FRAC > 100"});
    ASSERT_EQ(result.Status, 0) << result.Err;
    EXPECT_EQ(Column(table, "WIDE"), (std::vector<std::string>{"-1"}));
    EXPECT_THAT(result.Err, HasSubstr("Importati 1 su 1 record con il filtro WIDE < 0 .OR. FRAC > "
                                      "100 (1 record escluso dal filtro)"));

    Drop(table);
    result = Import(table, Local("wide_numbers.dbf"), {"--create", "--filter", "WIDE < 0 .OR."});
    EXPECT_EQ(result.Status, 1);
    // Positions count from 1: in "WIDE < 0 .OR." the operator that lacks its right side starts at
    // the tenth character.
    EXPECT_THAT(result.Err, HasSubstr("Il filtro \"WIDE < 0 .OR.\" non è valido: Function or "
                                      "operand has too few arguments (position 10)"));
    // A normal import prints the destination's columns under these words before it sends rows, so
    // their absence shows that it stopped earlier.
    EXPECT_THAT(result.Err, Not(HasSubstr("colonne di")));
    EXPECT_FALSE(driver_->TableExists(table));
}

TEST_P(ImportLocalTableTest, FieldNamesOfTheTablesCodePageBecomeColumns)
{
    const std::string table = TableName("cyrillic");
    Drop(table);
    const auto result = Import(table, Local("cyrillic_field_names.dbf"));
    ASSERT_EQ(result.Status, 0) << result.Err;
    EXPECT_THAT(result.Err, HasSubstr("ИМЯ"));
    EXPECT_EQ(Column(table, "ИМЯ"), (std::vector<std::string>{"Иван", "Ёжик"}));
}

// A memo field holding a picture goes to a binary column of a table the import creates; a
// text column refuses it at its record, after the records before it; pictures, blobs and
// OLE objects of Visual FoxPro arrive whole.
TEST_P(ImportLocalTableTest, BinaryContentsGoToBinaryColumns)
{
    const std::string bytes = Postgres() ? "encode(%s, 'hex')" : "hex(%s)";
    // Reads one binary column of the record named immagine as hexadecimal text. The column name
    // replaces the %s in the server's own expression, and lower() evens out SQLite's upper-case
    // digits.
    const auto hex = [&](const std::string& table, const std::string& column) {
        std::string expression = bytes;
        expression.replace(expression.find("%s"), 2, Quoted(column));
        return Value("SELECT lower(" + expression + ") FROM " + Quoted(table) + " WHERE " +
                     Quoted("NAME") + " = 'immagine'");
    };
    const std::string created = TableName("memo");
    Drop(created);
    auto result = Import(created, Local("binary_memo.dbf"));
    ASSERT_EQ(result.Status, 0) << result.Err;
    EXPECT_THAT(result.Err, HasSubstr(Postgres() ? "NOTES bytea" : "NOTES BLOB"));
    // Sixteen hexadecimal digits are the first eight bytes of the contents.
    EXPECT_EQ(hex(created, "NOTES").substr(0, 16), "89504e470d0a1a0a");
    EXPECT_EQ(Count(created), 3);

    const std::string text = TableName("memo_text");
    Drop(text);
    // --text forces a text column where the import would choose a binary one, so the picture in
    // record 2 is refused and only record 1 remains.
    result = Import(text, Local("binary_memo.dbf"), {"--create", "--text", "NOTES"});
    EXPECT_EQ(result.Status, 1);
    EXPECT_THAT(result.Err, HasSubstr("campo \"NOTES\" nel record 2"));
    EXPECT_THAT(result.Err, HasSubstr("importazione fallita dopo 1 record importati"));
    EXPECT_EQ(Count(text), 1);

    const std::string pictures = TableName("vfp");
    Drop(pictures);
    result = Import(pictures, Local("vfp_picture_blob_general.dbf"));
    ASSERT_EQ(result.Status, 0) << result.Err;
    EXPECT_EQ(Value("SELECT count(*) FROM " + Quoted(pictures) + " WHERE " + Quoted("PIC") +
                    " IS NOT NULL AND " + Quoted("BLOB") + " IS NOT NULL AND " + Quoted("OLE") +
                    " IS NOT NULL"),
              "1");
}

TEST_P(ImportLocalTableTest, BlankTextCanGoAsNull)
{
    const std::string table = TableName("blank");
    Drop(table);
    const auto result = Import(table, Local("binary_memo.dbf"), {"--create", "--blank-as-null"});
    ASSERT_EQ(result.Status, 0) << result.Err;
    // The third record's memo is blank and becomes null under the option, while the count below
    // shows that no NAME turned into null.
    EXPECT_EQ(Column(table, "NOTES")[2], kNull);
    EXPECT_EQ(
        Value("SELECT count(*) FROM " + Quoted(table) + " WHERE " + Quoted("NAME") + " IS NULL"),
        "0");
}

// What the source lacks or holds beyond its records is said: a missing memo file refuses the
// table unless allowed, a memo cut short by its file is named, and deleted records are
// counted apart from the records there were to import.
TEST_P(ImportLocalTableTest, SourceFaultsAreReported)
{
    const std::string table = TableName("faults");
    const fs::path alone = dir_.Path() / "alone.dbf";
    // Only the .dbf is copied, so the memo file it refers to is missing beside it.
    fs::copy_file(Local("binary_memo.dbf"), alone);
    Drop(table);
    auto result = Import(table, alone);
    EXPECT_EQ(result.Status, 1);
    EXPECT_THAT(result.Err, HasSubstr("alone.dbt della tabella"));
    EXPECT_THAT(result.Err, HasSubstr("--allow-missing-memo"));
    // The table is not dropped after the refused run, so the count of 3 below also shows that the
    // first attempt left no rows.
    result = Import(table, alone, {"--create", "--allow-missing-memo"});
    ASSERT_EQ(result.Status, 0) << result.Err;
    EXPECT_THAT(result.Err, HasSubstr("avviso: il file memo"));
    EXPECT_EQ(Count(table), 3);

    Drop(table);
    result = Import(table, Local("memo_cut_short.dbf"));
    ASSERT_EQ(result.Status, 0) << result.Err;
    EXPECT_THAT(result.Err, ::testing::ContainsRegex("avviso: 1 memo finiscono con il file memo.*"
                                                     "campo [A-Z]+ del record [0-9]+"));

    // The first record marked deleted, in a copy.
    const fs::path deleted = dir_.Path() / "deleted.dbf";
    fs::copy_file(Local("wide_numbers.dbf"), deleted);
    {
        std::fstream file(deleted, std::ios::in | std::ios::out | std::ios::binary);
        // Unsigned, because a byte of 0x80 or more held in a signed char would turn negative and
        // spoil the offset computed from it.
        unsigned char size[2];
        // A dBase header stores its own length in bytes 8 and 9, low byte first, and the first
        // record begins right after the header.
        file.seekg(8);
        file.read(reinterpret_cast<char*>(size), 2);
        // The shift binds tighter than the or, so bytes 0x61 and 0x01 would give 0x161, or 353.
        // The seek is also what allows a file stream to go from reading to writing.
        file.seekp(size[0] | size[1] << 8);
        // The first byte of a record is its deletion mark: an asterisk means deleted, a space
        // means present.
        file.put('*');
    }
    Drop(table);
    result = Import(table, deleted);
    ASSERT_EQ(result.Status, 0) << result.Err;
    EXPECT_THAT(result.Err,
                HasSubstr("Importati 1 su 1 record (1 record cancellato nel file non importato)"));
}

// A folder imports table by table, up to --jobs at once, each into a table named after its
// file; a file that is no table fails alone, with exit status 1.
TEST_P(ImportLocalTableTest, FolderImportsEveryTableInParallel)
{
    const fs::path folder = dir_.Path() / "cartella";
    fs::create_directories(folder);
    // The upper-case name checks two things: the extension is recognised in either case, and the
    // table is named in lower case, wide_numbers.
    fs::copy_file(Local("wide_numbers.dbf"), folder / "WIDE_NUMBERS.DBF");
    fs::copy_file(Local("cyrillic_field_names.dbf"), folder / "cyrillic.dbf");
    fs::copy_file(Local("binary_memo.dbf"), folder / "memo.dbf");
    // The memo file travels with its table; without it memo.dbf would be refused and the totals
    // below would not hold.
    fs::copy_file(Local("binary_memo.dbt"), folder / "memo.dbt");
    std::ofstream(folder / "broken.dbf") << "no table";
    std::ofstream(folder / "notes.txt") << "not a table either";
    // These names come from the files and not from TableName, so on the shared server they are
    // fixed names that must be cleared first.
    for (const char* table : {"wide_numbers", "cyrillic", "memo"}) Drop(table);

    const auto result = Import("", folder, {"--create", "--jobs", "2"});
    EXPECT_EQ(result.Status, 1);
    EXPECT_THAT(result.Err, HasSubstr("broken.dbf -> broken: "));
    // Four .dbf files count as tables and notes.txt does not. The three good ones bring 2 + 2 + 3
    // = 7 records, and the broken one neither stops them nor adds to them.
    EXPECT_THAT(result.Err, HasSubstr("importate 3 tabelle su 4, 7 record, 1 non importate"));
    EXPECT_EQ(Count("wide_numbers"), 2);
    EXPECT_EQ(Count("cyrillic"), 2);
    EXPECT_EQ(Count("memo"), 3);
}

// Tests belong to the suite they are declared in, so although this class derives from
// ImportCliTest, each of the two needs its own instantiation and neither runs the other's tests.
INSTANTIATE_TEST_SUITE_P(Destinations, ImportLocalTableTest,
                         ::testing::Values(TDialect::sdSQLite, TDialect::sdPostgreSQL),
                         [](const auto& info) {
                             // This text becomes the end of the test name, and through TableName
                             // part of the table names.
                             return info.param == TDialect::sdSQLite ? "SQLite" : "PostgreSQL";
                         });

INSTANTIATE_TEST_SUITE_P(Destinations, ImportCliTest,
                         ::testing::Values(TDialect::sdSQLite, TDialect::sdPostgreSQL),
                         [](const auto& info) {
                             return info.param == TDialect::sdSQLite ? "SQLite" : "PostgreSQL";
                         });

// For runs that build their own command line: no destination is added and no database is opened
// beforehand.
class ImportCliRunTest : public ::testing::Test {
protected:
    // Puts the program in front of the arguments and runs it in the temporary directory, so
    // relative file names in the arguments refer to files there.
    testing::TRunResult Run(std::vector<std::string> arguments,
                            const std::map<std::string, std::string>& environment = {})
    {
        arguments.insert(arguments.begin(), TESSOMAR_IMPORT_BINARY);
        return testing::RunProgram(arguments, environment, dir_.Path());
    }

    testing::TTempDir dir_{"tessomar_cli"};
};

TEST_F(ImportCliRunTest, UsageGoesToStdoutOnlyWhenAsked)
{
    const auto help = Run({"--help"});
    EXPECT_EQ(help.Status, 0);
    EXPECT_THAT(help.Out, HasSubstr("Uso: tessomar-import"));
    EXPECT_THAT(help.Out, HasSubstr("TESSOMAR_PASSWORD"));
    EXPECT_EQ(help.Err, "");
    // Three mistakes with the same outcome: no arguments at all, a file and table without any
    // destination, and a table name with a space in it. None of the files named needs to exist.
    for (const std::vector<std::string>& wrong :
         {std::vector<std::string>{},
          {"--table", "t", "a.dbf"},
          {"--dbtype", "sqlite", "--database", "x.db", "--table", "a b", "a.dbf"}}) {
        const auto result = Run(wrong);
        EXPECT_EQ(result.Status, 2);
        EXPECT_THAT(result.Err, HasSubstr("Uso: tessomar-import"));
        EXPECT_EQ(result.Out, "");
    }
}

TEST_F(ImportCliRunTest, FirstListIsMadeWithTheEmbeddedDatabase)
{
    if (!fs::exists(kFixtures)) GTEST_SKIP() << "no fixtures at " << kFixtures;
    // The source is a copy, so the test can see that importing leaves it untouched; it is
    // named from the current directory.
    const fs::path source = dir_.Path() / "cars.dbf";
    fs::copy_file(kFixtures / "dbase3plus_cars_memo.dbf", source);
    fs::copy_file(kFixtures / "dbase3plus_cars_memo.dbt", dir_.Path() / "cars.dbt");
    // Contents and modification time are both recorded, since rewriting the same bytes would show
    // only in the time.
    const std::string before = testing::ReadWhole(source);
    const auto modified = fs::last_write_time(source);

    // Only the folder is created; the list itself does not exist yet, and the program has to write
    // it and then find "SQLite locale" in it.
    const fs::path list = dir_.Path() / "config" / "servers.csv";
    fs::create_directories(list.parent_path());
    const auto result =
        Run({"--connection", "SQLite locale", "--table", "cars", "--create", "cars.dbf"},
            {{"TESSOMAR_SERVERS_FILE", list.string()}, {"XDG_DATA_HOME", dir_.File("data")}});
    ASSERT_EQ(result.Status, 0) << result.Err;
    // The destination's columns with their types, then the summary.
    EXPECT_THAT(result.Err, ::testing::MatchesRegex("tessomar-import: colonne di cars: NAME TEXT, "
                                                    "YEAR INTEGER, .*, DESCR TEXT\n"
                                                    "Importati 4 su 4 record in [0-9.]+ s\n"));
    // The list can hold passwords, so it must be readable and writable by its owner and by no one
    // else; the mask leaves only the nine ordinary permission bits to compare.
    EXPECT_EQ(fs::status(list).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // No database path was given to the program: this one follows from XDG_DATA_HOME, which was
    // set to the data folder above.
    auto driver = OpenSQLite(dir_.Path() / "data/tessomar/tessomar.db");
    EXPECT_EQ(driver->QueryValue("SELECT count(*) FROM cars"), "4");
    EXPECT_EQ(testing::ReadWhole(source), before);
    EXPECT_EQ(fs::last_write_time(source), modified);
}

}  // namespace
}  // namespace tessomar::cli
