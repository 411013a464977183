// tessomar-export run as a user runs it: tables of SQLite files and of the test PostgreSQL
// server written into new dBase tables at every level, read back by the engine.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "core/code_page.h"
#include "core/text.h"
#include "dataset/field.h"
#include "dataset/value_text.h"
#include "dbf/dbf_table.h"
#include "run_program.h"
#include "sql/driver.h"
#include "sql/pg_test_server.h"

namespace tessomar::cli {
namespace {

namespace fs = std::filesystem;
using sql::TDialect;
using ::testing::HasSubstr;

// Longer than the 254 bytes a dBase character field holds, so the note comes back whole only if it
// is kept as a memo.
const std::string kLongNote(300, 'x');

// The tests run once for each kind of source. SetUp opens driver_ on a database and fills source_
// and environment_ so that the program reaches the same one. A test makes its rows through
// driver_, calls Export, and reads the new file with TDbfTable, so the writing program is checked
// by the engine and not by its own output alone.
class ExportCliTest : public ::testing::TestWithParam<TDialect> {
protected:
    void SetUp() override
    {
        if (GetParam() == TDialect::sdPostgreSQL) {
            const auto server = testing::TPgTestServer::Find();
            // The skip returns from SetUp at once and the test body is not run, but TearDown still
            // is, with driver_ null.
            if (!server) GTEST_SKIP() << "no PostgreSQL test server (run through ctest)";
            source_ = server->CommandLine();
            // The password reaches the program through its environment, which Export passes on
            // with every run.
            environment_["TESSOMAR_PASSWORD"] = server->Password;
            driver_ = sql::OpenDriver(
                TDialect::sdPostgreSQL,
                {server->Host, server->Port, server->Database, server->User, server->Password});
        } else {
            // The driver and the program open this same file, so rows made by the test are there
            // for the export to read.
            const std::string database = dir_.File("source.db");
            source_ = {"--dbtype", "sqlite", "--database", database};
            sql::TConnectionParams params;
            params.Database = database;
            driver_ = sql::OpenDriver(TDialect::sdSQLite, params);
        }
        // A table of this test alone: tests running at once share the PostgreSQL server.
        table_ = "export_" + std::string(GetParam() == TDialect::sdSQLite ? "sqlite_" : "pg_") +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The name of a parameterised test holds a slash, as in FailedExportLeavesNoTable/SQLite,
        // which an unquoted SQL name cannot contain.
        for (char& c : table_)
            if (c == '/') c = '_';
        // A run that was cut short may have left its table on the server, and the CREATE TABLE of
        // the test would then fail.
        driver_->Execute("DROP TABLE IF EXISTS " + table_);
    }

    void TearDown() override
    {
        // driver_ is null when SetUp skipped the test or failed before opening it.
        if (driver_) driver_->Execute("DROP TABLE IF EXISTS " + table_);
    }

    // A row of every kind of value and a row of NULLs.
    void MakeSourceTable()
    {
        // Both forms declare the same columns in the same order, so one list of values serves
        // them; only the Boolean and the binary literal are spelled differently.
        const bool pg = GetParam() == TDialect::sdPostgreSQL;
        driver_->Execute(
            "CREATE TABLE " + table_ +
            (pg ? " (name varchar(20), qty integer, big bigint, price numeric(18,2), ratio "
                  "double precision, born date, seen timestamp, ok boolean, photo bytea, note "
                  "text, \"Strange name!\" integer)"
                : " (name VARCHAR(20), qty INTEGER, big INTEGER, price NUMERIC(18,2), ratio "
                  "REAL, born DATE, seen DATETIME, ok BOOLEAN, photo BLOB, note TEXT, "
                  "\"Strange name!\" INTEGER)"));
        // The values sit where a careless conversion would show: 9000000000 is beyond 32 bits, the
        // price has 16 digits, the photo begins with a zero byte, and the text has letters outside
        // ASCII.
        driver_->Execute("INSERT INTO " + table_ +
                         " VALUES ('Città é', 12, 9000000000, 12345678901234.56, 0.5, "
                         "'1980-02-03', '2020-01-02 03:04:05', " +
                         (pg ? "true, '\\x00ff41'::bytea" : "1, x'00ff41'") + ", '" + kLongNote +
                         "', -7)");
        driver_->Execute("INSERT INTO " + table_ +
                         " VALUES (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
                         "NULL)");
    }

    // The source comes first, then the options of the case, and the output path last, as the one
    // argument without an option name.
    testing::TRunResult Export(const std::vector<std::string>& options, const std::string& out)
    {
        std::vector<std::string> arguments{TESSOMAR_EXPORT_BINARY};
        arguments.insert(arguments.end(), source_.begin(), source_.end());
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back(out);
        return testing::RunProgram(arguments, environment_, dir_.Path());
    }

    // A value as the tools print it: numbers with their stored digits, dates in ISO form.
    static std::string Text(dbf::TDbfTable& table, const char* name)
    {
        const dataset::TField& field = table.FieldByName(name);
        std::string text;
        dataset::AppendValueText(field.Value(), field.DataType(), text);
        return text;
    }

    testing::TTempDir dir_{"tessomar-export"};
    std::vector<std::string> source_;
    std::map<std::string, std::string> environment_;
    // Declared after dir_, so it is destroyed first and the SQLite file is closed before its
    // folder goes.
    std::unique_ptr<sql::TSqlDriver> driver_;
    std::string table_;
};

TEST_P(ExportCliTest, EveryLevelReadsBackEveryValue)
{
    MakeSourceTable();
    for (const int level : {3, 4, 7, 25, 30}) {
        SCOPED_TRACE("level " + std::to_string(level));
        const std::string out = dir_.File("level" + std::to_string(level) + ".dbf");
        const auto run = Export({"--table", table_, "--level", std::to_string(level)}, out);
        ASSERT_EQ(run.Status, 0) << run.Err;
        EXPECT_THAT(run.Err, HasSubstr("esportate 2 righe"));
        // Characters a field name cannot hold become underscores, giving the 13 letters of
        // STRANGE_NAME_, which level 7 keeps. The other levels cut it to ten, STRANGE_NA. The
        // blank at the end of the expected text makes sure that the name stops there.
        EXPECT_THAT(run.Err, HasSubstr(level == 7 ? "Strange name! -> STRANGE_NAME_"
                                                  : "Strange name! -> STRANGE_NA "));

        dbf::TDbfTable table;
        table.SetTableName(out);
        table.SetReadOnly(true);
        table.Open();
        EXPECT_EQ(table.TableLevel(), level);
        EXPECT_EQ(table.RecordCount(), 2);
        table.First();
        // The field gives back the bytes of the table's code page, so the expected UTF-8 text is
        // converted to 1252 before the comparison.
        EXPECT_EQ(table.FieldByName("NAME").AsString(), core::FromUtf8(1252, "Città é"));
        EXPECT_EQ(Text(table, "QTY"), "12");
        EXPECT_EQ(Text(table, "BIG"), "9000000000");
        EXPECT_EQ(Text(table, "PRICE"), "12345678901234.56");
        // Compared as a number because the stored digits may end in zeros that fill the field's
        // decimals.
        EXPECT_DOUBLE_EQ(std::stod(Text(table, "RATIO")), 0.5);
        EXPECT_EQ(Text(table, "BORN"), "1980-02-03");
        const dataset::TField& seen = table.FieldByName("SEEN");
        // The type of SEEN depends on the level. Where it is a character field its text is taken
        // as it stands, otherwise the value is formatted first; both must contain the same date
        // and time.
        EXPECT_THAT(seen.DataType() == core::ftString ? seen.AsString() : Text(table, "SEEN"),
                    HasSubstr("2020-01-02 03:04:05"));
        EXPECT_EQ(Text(table, "OK"), "true");
        // The length is given because the first byte is zero: without it the string would be built
        // empty.
        EXPECT_EQ(table.FieldByName("PHOTO").AsString(), std::string("\x00\xff\x41", 3));
        EXPECT_EQ(table.FieldByName("NOTE").AsString(), kLongNote);
        EXPECT_EQ(Text(table, level == 7 ? "STRANGE_NAME_" : "STRANGE_NA"), "-7");
        table.Next();
        // A NULL text reads back as an empty string, while the numeric fields are checked to be
        // null and not zero.
        EXPECT_EQ(table.FieldByName("NAME").AsString(), "");
        EXPECT_TRUE(table.FieldByName("QTY").IsNull());
        EXPECT_TRUE(table.FieldByName("PRICE").IsNull());
        EXPECT_EQ(table.FieldByName("NOTE").AsString(), "");
    }
}

TEST_P(ExportCliTest, FailedExportLeavesNoTable)
{
    if (GetParam() != TDialect::sdSQLite)
        GTEST_SKIP() << "SQLite alone stores any text in a number";
    driver_->Execute("CREATE TABLE " + table_ + " (qty INTEGER, note TEXT)");
    // SQLite keeps text it cannot convert even in an INTEGER column. The first row is good, so the
    // failure belongs to row 2 and the message must say so.
    driver_->Execute("INSERT INTO " + table_ + " VALUES (1, 'a'), ('dodici', 'b')");
    const std::string out = dir_.File("out.dbf");
    const auto run = Export({"--table", table_}, out);
    EXPECT_EQ(run.Status, 1);
    EXPECT_THAT(run.Err, HasSubstr("riga 2, colonna \"qty\": \"dodici\" non è un numero intero"));
    // The whole folder is searched, not just out.dbf, so a memo or temporary file left under
    // another name is found too.
    for (const auto& entry : fs::directory_iterator(dir_.Path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "source.db" || name == "stdout.txt" || name == "stderr.txt")
            << name << " left behind";
    }
}

TEST_P(ExportCliTest, ExistingOutputAndWrongArgumentsAreRefused)
{
    MakeSourceTable();
    const std::string out = dir_.File("there.dbf");
    // The content is no table at all, so finding it unchanged shows that the file was not opened
    // for writing.
    std::ofstream(out) << "keep";
    const auto existing = Export({"--table", table_}, out);
    EXPECT_EQ(existing.Status, 1);
    EXPECT_THAT(existing.Err, HasSubstr("esiste già"));
    EXPECT_EQ(testing::ReadWhole(out), "keep");

    const std::string fresh = dir_.File("new.dbf");
    // These are mistakes in the arguments and end with status 2. An existing output file, above,
    // and a table the source does not have, below, end with 1.
    const struct {
        std::vector<std::string> Options;
        std::string Out;
        const char* Message;
    } kCases[] = {
        {{}, fresh, "manca --table"},
        {{"--table", table_, "--level", "5"}, fresh, "livello non valido: 5"},
        {{"--table", table_, "--codepage", "12345"}, fresh, "codifica non supportata"},
        {{"--table", table_}, "", "il nome del file .dbf di uscita è vuoto"},
    };
    for (const auto& bad : kCases) {
        const auto run = Export(bad.Options, bad.Out);
        EXPECT_EQ(run.Status, 2) << bad.Message;
        EXPECT_THAT(run.Err, HasSubstr(bad.Message));
    }
    EXPECT_THAT(Export({"--table", "missing_table"}, dir_.File("new.dbf")).Status, 1);
}

// A value a dBase field cannot take as the server holds it becomes the value it stands for,
// every digit kept, or the export stops naming its row and column; none is changed on the
// way.
TEST_P(ExportCliTest, ValuesArriveAsTheServerHoldsThemOrAreRefused)
{
    struct Case {
        // Also names the output file, so it must differ from case to case and be fit for a file
        // name.
        const char* Name;
        std::string Column;  // "name type"
        std::string Value;   // an SQL expression
        std::string Read;    // the field's value read back; empty when refused
        // Text that selects the refusal checks when it is not empty. The empty Boolean leaves both
        // this and Read empty: it is exported, and its field reads back as nothing.
        std::string Refused;
    };
    // SQLite does not hold a column to its declared type, so words arrive in BOOLEAN columns and
    // ten digits in a DECIMAL(5,2); all ten must be kept. The 17-digit double reads back with two
    // zeros added, filling the field's ten decimals.
    const std::vector<Case> sqlite = {
        {"false as f", "ok BOOLEAN", "'f'", "false", ""},
        {"false as a word", "ok BOOLEAN", "'False'", "false", ""},
        {"false as no", "ok BOOLEAN", "'no'", "false", ""},
        {"false as off", "ok BOOLEAN", "'off'", "false", ""},
        {"true as yes", "ok BOOLEAN", "'YES'", "true", ""},
        {"an empty Boolean", "ok BOOLEAN", "''", "", ""},
        {"a Boolean that is none", "ok BOOLEAN", "'forse'", "",
         "riga 1, colonna \"ok\": \"forse\" non è un valore logico"},
        {"text holding NUL", "note TEXT", "'a' || char(0) || 'b'", "",
         "riga 1, colonna \"note\": il testo contiene il carattere NUL"},
        {"a double in a decimal column", "n NUMERIC", "123456789012345.5", "123456789012345.5", ""},
        {"more than the declared digits", "n DECIMAL(5,2)", "'1234567.891'", "1234567.891", ""},
        {"a double of 17 digits", "r REAL", "123456789.12345679", "123456789.1234567900", ""},
    };
    // The messages quote the value as the server writes it, so 10:00 BC comes back as 10:00:00 BC.
    // A field N(20,17) has no step smaller than 1e-17: -1e-30 would turn into zero there, so it is
    // refused.
    const std::vector<Case> postgres = {
        {"a date before Christ", "born date", "'0044-03-15 BC'", "",
         "riga 1, colonna \"born\": \"0044-03-15 BC\" non è una data"},
        {"an infinite date", "born date", "'infinity'", "",
         "riga 1, colonna \"born\": \"infinity\" non è una data"},
        {"a timestamp before Christ", "seen timestamp", "'0044-03-15 10:00 BC'", "",
         "riga 1, colonna \"seen\": \"0044-03-15 10:00:00 BC\" non è una data"},
        {"a numeric smaller than its field's decimals", "n numeric", "-1e-30", "",
         "riga 1, colonna \"n\": il numero -0.000000000000000000000000000001 non sta in un "
         "campo N(20,17)"},
        {"a double of 17 digits", "r double precision", "123456789.12345679",
         "123456789.1234567900", ""},
    };
    for (const Case& c : GetParam() == TDialect::sdSQLite ? sqlite : postgres) {
        SCOPED_TRACE(c.Name);
        // The column changes with each case, so the table is made anew under the one name that
        // TearDown drops.
        driver_->Execute("DROP TABLE IF EXISTS " + table_);
        driver_->Execute("CREATE TABLE " + table_ + " (" + c.Column + ")");
        driver_->Execute("INSERT INTO " + table_ + " VALUES (" + c.Value + ")");
        const std::string out = dir_.File(std::string(c.Name) + ".dbf");
        const auto run = Export({"--table", table_, "--level", "7"}, out);
        if (!c.Refused.empty()) {
            EXPECT_EQ(run.Status, 1);
            EXPECT_THAT(run.Err, HasSubstr(c.Refused));
            // A refused value must not leave a table holding the rows before it.
            EXPECT_FALSE(fs::exists(out));
            continue;
        }
        ASSERT_EQ(run.Status, 0) << run.Err;
        dbf::TDbfTable table;
        table.SetTableName(out);
        table.SetReadOnly(true);
        table.Open();
        table.First();
        // The column's name is the part before the first space, in capitals as the table has it:
        // "born date" gives BORN.
        const std::string field = core::AsciiUpperCase(c.Column.substr(0, c.Column.find(' ')));
        EXPECT_EQ(Text(table, field.c_str()), c.Read);
    }
}

// The names returned here become part of each test's name, and through it of the table name made
// in SetUp, so they must differ and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Sources, ExportCliTest,
                         ::testing::Values(TDialect::sdSQLite, TDialect::sdPostgreSQL),
                         [](const auto& info) {
                             return info.param == TDialect::sdSQLite ? "SQLite" : "PostgreSQL";
                         });

}  // namespace
}  // namespace tessomar::cli
