// tessomar-dbf run as a user runs it: its JSON dump of real tables against the values
// independent readers recorded, its CSV quoting, its exit statuses, and the table left
// as it was; the commands that change tables.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/fifo_watch.h"
#include "common/temp_dir.h"
#include "dbf/sidecar.h"
#include "run_program.h"

namespace tessomar {
namespace {

namespace fs = std::filesystem;
using testing::ReadWhole;
using testing::RunProgram;
using testing::TRunResult;

// Runs the built tessomar-dbf binary as a child process and judges it by its exit status, its two
// output streams and the files it leaves behind. Each test gets its own temporary folder, which is
// the program's working directory, so relative names such as t.dbf land there. Reading tests work
// on recorded tables, from a shared fixture folder or the test data directory, and copy them first
// where the files must be compared or removed; those that need the shared folder skip when it is
// absent. Editing tests use the derived fixture, which creates a table through the program and
// reads results back through dump. Status 0 means success, 1 a refused or failed operation, and 2
// a mistake in the command line.
class DbfCliTest : public ::testing::Test {
protected:
    // Takes the list by value because the program path is inserted in front of it; callers pass
    // just the command and its options. An empty list is valid and starts the program with no
    // command at all.
    TRunResult Run(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), TESSOMAR_DBF_BINARY);
        return RunProgram(arguments, {}, dir_.Path());
    }

    static std::string Fixture(const std::string& file)
    {
        return (dbf::sidecar::kFixtures / file).string();
    }

    // The test framework builds a new fixture object for each test, so no test sees another's
    // files.
    testing::TTempDir dir_{"dbf_cli"};
};

// One dumped value against the sidecar's: numbers as text, dates in ISO form with a
// space before the time, binary values as hex without separators.
void CheckDumpedValue(const QJsonValue& ours, const QJsonValue& theirs)
{
    using dbf::sidecar::SameText;
    // This branch must come first: a blank expected value is itself a string or null, and would
    // otherwise be compared as text with a null that counts as equal here.
    if (theirs.isNull() || theirs == QJsonValue("")) {
        // Blank text has no value in the engine; the reader gives the empty text.
        EXPECT_TRUE(ours.isNull() || ours == QJsonValue("")) << ours.toString().toStdString();
    } else if (theirs.isBool()) {
        // Compares the JSON values themselves, so the text "true" in the dump would not pass for
        // the logical value true.
        EXPECT_EQ(ours, theirs);
    } else if (theirs.isDouble()) {
        // Ours has 15 significant digits.
        ASSERT_TRUE(ours.isString());
        // The tolerance is relative above 1 and absolute below it. For 1990 it is 1.99e-11; for
        // 0.001 it stays 1e-14, so expected values near zero do not demand an impossible match.
        EXPECT_NEAR(ours.toString().toDouble(), theirs.toDouble(),
                    1e-14 * std::max(1.0, std::fabs(theirs.toDouble())));
    } else if (theirs.isObject() && theirs.toObject().contains("decimal")) {
        // Both sides hold the number as text, and comparing them as doubles ignores how it is
        // written: "1.50" and "1.5" are equal.
        EXPECT_DOUBLE_EQ(ours.toString().toDouble(),
                         theirs.toObject()["decimal"].toString().toDouble());
    } else if (theirs.isObject() && theirs.toObject().contains("bytes_hex")) {
        // The sidecar separates the bytes with blanks, so "01 0A" becomes "010A" before the
        // comparison. The case of the hex letters has to agree.
        EXPECT_EQ(ours.toString(), theirs.toObject()["bytes_hex"].toString().remove(' '));
    } else if (theirs.isString()) {
        QString text = theirs.toString();
        // Only a T straight after a leading date is replaced: "1977-01-01T10:00:00" becomes
        // "1977-01-01 10:00:00", while a T elsewhere in a text stays.
        text.replace(QRegularExpression("^(\\d{4}-\\d\\d-\\d\\d)T"), "\\1 ");
        EXPECT_TRUE(SameText(ours.toString(), text))
            << ours.toString().toStdString() << " / " << text.toStdString();
    }
}

// Checks in both directions: the number of dumped records must equal the sidecar's live count, and
// then each sidecar record is looked up in the dump and compared value by value.
TEST_F(DbfCliTest, JsonDumpMatchesTheSidecars)
{
    if (!fs::exists(dbf::sidecar::kFixtures)) {
        GTEST_SKIP() << "no fixture folder at " << dbf::sidecar::kFixtures;
    }
    for (const char* name : {"dbase3_memo_cp437_python_dbf", "vfp_nullable_types_memo_python_dbf",
                             "shapefile_dbf_ldid_c9_cp1251", "dbase3plus_cars_memo",
                             "foxpro26_all_types_general", "vfp_autoinc_currency_nullflags"}) {
        SCOPED_TRACE(name);
        const QJsonObject sidecar =
            dbf::sidecar::Load(dbf::sidecar::kFixtures / (std::string(name) + ".expected.json"));
        const TRunResult result = Run(
            {"dump", "--format", "json", Fixture(sidecar["table_file"].toString().toStdString())});
        ASSERT_EQ(result.Status, 0) << result.Err;
        QJsonParseError error;
        // A parse failure yields an empty object, so the error code is checked before anything is
        // read from it. Otherwise the failure would show up later as missing fields.
        const QJsonObject dump =
            QJsonDocument::fromJson(QByteArray::fromStdString(result.Out), &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();

        const QJsonArray fields = dump["fields"].toArray();
        ASSERT_FALSE(fields.isEmpty());
        for (const QJsonValue field : fields) {
            EXPECT_TRUE(field.toObject()["datatype"].toString().startsWith("ft"));
        }
        // Keyed by record number, so the comparison does not depend on the order of the dump. A
        // record number printed twice would collapse into one entry and make the size check below
        // fail.
        std::map<int, QJsonObject> dumped;
        for (const QJsonValue record : dump["records"].toArray()) {
            EXPECT_FALSE(record.toObject()["deleted"].toBool());
            dumped[record.toObject()["recno"].toInt()] = record.toObject()["values"].toObject();
        }
        EXPECT_EQ(static_cast<int>(dumped.size()), sidecar["live_records"].toInt());
        for (const QJsonValue entry : dbf::sidecar::Records(sidecar)) {
            const QJsonObject record = entry.toObject();
            const auto values = dumped.find(record["recno"].toInt());
            // One comparison covers both mistakes: a live record missing from the dump and a
            // deleted record that was printed without --deleted.
            ASSERT_EQ(values == dumped.end(), record["deleted"].toBool());
            if (values == dumped.end()) {
                continue;
            }
            const QJsonObject expected = record["values"].toObject();
            for (auto it = expected.begin(); it != expected.end(); ++it) {
                // The null flags column is bookkeeping inside the table. The sidecar lists it, but
                // the dump must not show it as a field.
                if (it.key().toUpper() == "_NULLFLAGS") {
                    EXPECT_FALSE(values->second.contains(it.key()));
                    continue;
                }
                SCOPED_TRACE("record " + std::to_string(values->first) + ", " +
                             it.key().toStdString());
                // Dumped names are in upper case whatever the sidecar's spelling. The check has to
                // come before the lookup, because operator[] on a non-const QJsonObject inserts a
                // null for an absent key, and that null would pass wherever the sidecar expects a
                // blank.
                ASSERT_TRUE(values->second.contains(it.key().toUpper()));
                CheckDumpedValue(values->second[it.key().toUpper()], it.value());
            }
        }
    }
}

TEST_F(DbfCliTest, DeletedRecordsCsvQuotingAndCodePages)
{
    if (!fs::exists(dbf::sidecar::kFixtures)) {
        GTEST_SKIP() << "no fixture folder at " << dbf::sidecar::kFixtures;
    }
    // Record 2 is deleted; memos hold commas and line breaks; a blank record at the end.
    TRunResult result = Run(
        {"dump", "--deleted", "--format", "csv", Fixture("dbase3plus_cars_deleted_records.dbf")});
    ASSERT_EQ(result.Status, 0) << result.Err;
    // Asking for deleted records adds the _DELETED column at the end of the header line; rows end
    // in CR LF.
    EXPECT_TRUE(result.Out.starts_with("NAME,YEAR,SEDAN,PROD_DATE,CC,DESCR,_DELETED\r\n"));
    // Numbers stored in digits show every stored digit.
    EXPECT_NE(result.Out.find("PASSAT,0,false,1977-01-01,0.000,\"THIS IS A DESCRIPTION OF PASSAT, "
                              "YEAR MODEL 1997"),
              std::string::npos);
    // The line break in front pins the match to the start of a row. The empty place between
    // 333.444 and true is the memo without text, and the final true marks the record as deleted.
    EXPECT_NE(result.Out.find("\r\nPOLO,2000,false,1901-12-03,333.444,,true\r\n"),
              std::string::npos);

    // The language byte says nothing; the bytes are Cyrillic in code page 866.
    result =
        Run({"dump", "--codepage", "CP866", Fixture("dbase3_442_records_cyrillic_undeclared.dbf")});
    ASSERT_EQ(result.Status, 0) << result.Err;
    // Output is UTF-8 whatever code page the table was read with, so the Cyrillic word is searched
    // for in that form.
    EXPECT_NE(result.Out.find("\u0411\u0430\u043d\u043a"), std::string::npos);  // "Банк"

    // A .cpg file beside the table names UTF-8.
    result = Run({"dump", Fixture("shapefile_dbf_utf8_cpg.dbf")});
    ASSERT_EQ(result.Status, 0) << result.Err;
    EXPECT_NE(result.Out.find("\"NAME\":\"Zoë Müller\""), std::string::npos);
}

TEST_F(DbfCliTest, InfoShowsTheHeaderAndLeavesTheTableAlone)
{
    if (!fs::exists(dbf::sidecar::kFixtures)) {
        GTEST_SKIP() << "no fixture folder at " << dbf::sidecar::kFixtures;
    }
    // A dBase table opened for writing would get today's date in its header.
    for (const char* file :
         {"dbase4_header_count_exceeds_file.dbf", "dbase4_header_count_exceeds_file.dbt"}) {
        // Works on copies so that an unwanted write would hit the temporary folder and not the
        // shared fixture. The .dbt goes along because the table has a memo field and info reports
        // its block size.
        fs::copy_file(Fixture(file), dir_.Path() / file);
    }
    const std::string table = dir_.File("dbase4_header_count_exceeds_file.dbf");
    const std::string before = testing::ReadWhole(table);
    const TRunResult result = Run({"info", table});
    ASSERT_EQ(result.Status, 0) << result.Err;
    // The header claims 15 records while the file has room for 10. Both numbers must be shown, so
    // a user can see the disagreement instead of one count silently replacing the other.
    for (const char* line :
         {"Table level:          3\n", "Version byte:         0x8B\n", "Header record count:  15\n",
          "File record count:    10\n", "Memo block size:      512\n"}) {
        EXPECT_NE(result.Out.find(line), std::string::npos) << line << result.Out;
    }
    EXPECT_NE(result.Out.find("MEMO                             M        10        0  ftMemo"),
              std::string::npos)
        << result.Out;
    // Dump is held to the same rule as info: the bytes read before the first command must still be
    // there after both.
    ASSERT_EQ(Run({"dump", table}).Status, 0);
    EXPECT_EQ(testing::ReadWhole(table), before);
}

TEST_F(DbfCliTest, ExitStatuses)
{
    struct Case {
        std::vector<std::string> Arguments;
        int Status;
        const char* Message;  // in stderr (stdout for help)
    };
    // This path is not created anywhere in the test, which is what the "file not found" case
    // relies on.
    const std::string missing = dir_.File("missing.dbf");
    const std::vector<Case> cases = {
        {{}, 2, "no command given"},
        {{"--help"}, 0, "Usage: tessomar-dbf COMMAND"},
        {{"info", "--help"}, 0, "Usage: tessomar-dbf info FILE"},
        {{"dump", "--help"}, 0, "--format json|csv"},
        {{"frobnicate", "x.dbf"}, 2, "unknown command \"frobnicate\""},
        {{"info"}, 2, "info takes one table file"},
        {{"dump"}, 2, "dump needs a table file"},
        {{"dump", "--format", "xml", "x.dbf"}, 2, "unknown format \"xml\""},
        {{"dump", "--codepage", "klingon", "x.dbf"}, 2, "unknown codepage \"klingon\""},
        {{"dump", "a.dbf", "b.dbf"}, 2, "unexpected argument \"b.dbf\""},
        {{"info", missing}, 1, "Open: file not found: \""},
        {{"dump", dir_.File("broken.dbf")}, 1, "Invalid DBF file."},
    };
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // loop starts the program. The case above holds just the path, and the file may therefore be
    // written after the list is built.
    std::ofstream(dir_.Path() / "broken.dbf") << "\x07 not a table header at all, just 32 bytes.";
    for (const Case& c : cases) {
        const TRunResult result = Run(c.Arguments);
        SCOPED_TRACE(c.Message);
        EXPECT_EQ(result.Status, c.Status);
        // Help that was asked for is a result and goes to standard output; the other messages are
        // errors and go to standard error.
        const std::string& text = c.Status == 0 ? result.Out : result.Err;
        EXPECT_NE(text.find(c.Message), std::string::npos) << text;
    }
}

TEST_F(DbfCliTest, IndexListsTheTagsAndSeekFindsTheKeyOrTheNearest)
{
    if (!fs::exists(dbf::sidecar::kFixtures)) {
        GTEST_SKIP() << "no fixture folder at " << dbf::sidecar::kFixtures;
    }
    const std::string table = Fixture("DBASE4_MDX_SIX_TAGS.DBF");
    TRunResult result = Run({"index", table});
    ASSERT_EQ(result.Status, 0) << result.Err;
    // The listing covers two index files: the production index with its tags and a separate .ndx.
    // The fragments span several lines, so the order of the lines within one index is checked too.
    for (const char* text :
         {"DBASE4_MDX_SIX_TAGS.MDX (production index, dBase IV tags)\n  collation: DB437US0\n",
          "  tag CITYNAME\n    expression: CITY+NAME\n    key: character, 35 bytes\n"
          "    order: ascending, unique\n    keys: 120\n",
          "  tag QTYTAG\n    expression: QTY\n    key: numeric (packed decimal), 12 bytes\n",
          "DBASE4_MDX_SIX_TAGS_QTY.NDX (single index)\n  collation: binary\n  index\n"
          "    expression: QTY\n    key: numeric (double), 8 bytes\n"}) {
        EXPECT_NE(result.Out.find(text), std::string::npos) << text << result.Out;
    }

    // The index is named in lower case and the key without padding. The program has to find the
    // tag anyway and print the key blank-filled to its full width.
    result = Run({"seek", table, "--index", "name", "Baker"});
    ASSERT_EQ(result.Status, 0) << result.Err;
    EXPECT_TRUE(result.Out.starts_with(
        "{\"recno\":26,\"match\":\"exact\",\"key\":\"Baker               \",\"values\":"))
        << result.Out;
    // A key that starts with a minus sign must be read as a value, not as an option. No record has
    // -36, so the answer is -33, a larger key, marked "nearest"; numeric keys are printed as JSON
    // numbers, without quotes.
    result = Run({"seek", table, "--index", "QTYTAG", "-36"});
    ASSERT_EQ(result.Status, 0) << result.Err;
    EXPECT_TRUE(result.Out.starts_with("{\"recno\":58,\"match\":\"nearest\",\"key\":-33,"))
        << result.Out;

    // A table whose production index is missing says so, and stays as it was.
    const std::string missing = Fixture("dbase3_schema_only_language_1b.dbf");
    const std::string before = testing::ReadWhole(missing);
    result = Run({"index", missing});
    ASSERT_EQ(result.Status, 0) << result.Err;
    EXPECT_NE(result.Out.find("no index files\nchanges refused: its production index"),
              std::string::npos)
        << result.Out;
    EXPECT_EQ(testing::ReadWhole(missing), before);
}

TEST_F(DbfCliTest, DumpInKeyOrderBetweenTwoKeys)
{
    if (!fs::exists(dbf::sidecar::kFixtures)) {
        GTEST_SKIP() << "no fixture folder at " << dbf::sidecar::kFixtures;
    }
    // The .ndx is named as the user types it; the keys run 1, 1, 10, 10, 15, 1z, 2, 2, 2h...
    TRunResult result = Run({"dump", "--format", "csv", "--index", "DBASE3_NDX_CHARACTER_KEY.NDX",
                             "--from", "10", "--to", "2", Fixture("dbase3_ndx_character_key.dbf")});
    ASSERT_EQ(result.Status, 0) << result.Err;
    EXPECT_EQ(result.Out, "V1\r\n10\r\n10\r\n15\r\n1z\r\n2\r\n2\r\n2h\r\n2z\r\n");

    // A range without an index is a mistake in the command line itself, status 2. An index name
    // that does not belong to the table is found out only against the table, status 1.
    result = Run({"dump", "--to", "2", Fixture("dbase3_ndx_character_key.dbf")});
    EXPECT_EQ(result.Status, 2);
    EXPECT_NE(result.Err.find("--from and --to need --index"), std::string::npos);
    result = Run({"dump", "--index", "NOTAG", Fixture("dbase3_ndx_character_key.dbf")});
    EXPECT_EQ(result.Status, 1);
    EXPECT_NE(result.Err.find("Index \"NOTAG\" is not an index of"), std::string::npos);
}

// eval prints an expression's type and its value per visible record (or for one record,
// deleted or not); dump --filter keeps the records the expression accepts. A bad expression
// is told with the parser's message and position, before anything is printed.
TEST_F(DbfCliTest, EvalAndDumpFilter)
{
    // The expected texts follow from the records listed below. CC * 2 on record 3 is 999.999 * 2 =
    // 1999.998. In "YEAR >* 2" the star is the seventh character, counted from 1. For 1 / (YEAR -
    // 1990), record 1 prints its line, deleted record 2 is passed over, and record 3 divides by
    // 1990 - 1990 = 0, which ends the run with status 1.
    struct Case {
        std::vector<std::string> Arguments;  // "CARS" and "SHORT" stand for the tables
        int Status;
        std::string Out;  // exactly, unless Contains
        std::string Err;  // a part of stderr
        bool Contains = false;
    };
    // Cars: 1 PASSAT 0, 2 POLO 2000 (deleted), 3 JETTA 1990, 4 a blank record.
    const std::vector<Case> cases = {
        {{"eval", "CARS", "NAME + '/' + STR(YEAR, 4)"},
         0,
         "1\tPASSAT/   0\n3\tJETTA/1990\n4\t/   0\n",
         "type string, length varies"},
        {{"eval", "CARS", "YEAR"}, 0, "1\t0\n3\t1990\n4\t0\n", "type integer, length 4"},
        {{"eval", "CARS", "PROD_DATE", "--recno", "2"},
         0,
         "2\t1901-12-03\n",
         "type date, length 8"},
        {{"eval", "CARS", "SEDAN .OR. DELETED()", "--recno", "2"},
         0,
         "2\ttrue\n",
         "type logical, length 1"},
        {{"eval", "CARS", "CC * 2", "--recno", "3"}, 0, "3\t1999.998\n", "type float"},
        {{"eval", "SHORT", "QTY * 2"}, 0, "1\t246\n2\t84\n", "type integer"},
        {{"dump", "--format", "csv", "--filter", "NAME = 'J*' .OR. YEAR > 1995", "CARS"},
         0,
         "NAME,YEAR,SEDAN,PROD_DATE,CC,DESCR\r\nJETTA,1990,true,1990-02-12,999.999,",
         "",
         true},
        {{"dump", "--format", "csv", "--deleted", "--filter", "YEAR > 1995", "CARS"},
         0,
         "\r\nPOLO,2000,false,1901-12-03,333.444,,true\r\n",
         "",
         true},
        {{"dump", "--format", "csv", "--filter", "QTY > 100 .AND. NAME = 'ABC*'", "SHORT"},
         0,
         "NAME,QTY\r\nABCDEFGHIJ,123\r\n",
         ""},
        {{"eval", "CARS", "YEAR >* 2"},
         2,
         "",
         "expression \"YEAR >* 2\": Function or operand has too few arguments (position 7)"},
        {{"dump", "--filter", "(YEAR > 2", "CARS"}, 2, "", "Unequal brackets (position 1)"},
        {{"dump", "--filter", "NAMEX = 1", "CARS"},
         2,
         "",
         "Index based on unknown field \"NAMEX\"."},
        {{"dump", "--filter", "QTY", "SHORT"},
         2,
         "",
         "Filter expression is not a logical expression"},
        {{"eval", "CARS", "YEAR", "--recno", "9"},
         2,
         "",
         "record 9 is not in the table (4 records)"},
        {{"eval", "CARS", "YEAR", "--recno", "x"}, 2, "", "--recno needs a record number"},
        {{"eval", "CARS"}, 2, "", "eval takes a table file and an expression"},
        {{"dump", "CARS", "--filter"}, 2, "", "--filter needs a value"},
        // A failure on a record ends the walk with what was printed before it.
        {{"eval", "CARS", "1 / (YEAR - 1990)"}, 1, "1\t0\n", "Division by zero"},
    };
    // Looked up once and applied per case: without the shared folder the CARS cases drop out, but
    // those on SHORT, which comes from the test data directory, still run.
    const bool shared = fs::exists(dbf::sidecar::kFixtures);
    for (const Case& c : cases) {
        // The case list is const, so the table names are replaced in a copy; the originals stay
        // short for the trace.
        std::vector<std::string> arguments = c.Arguments;
        bool needsShared = false;
        for (std::string& argument : arguments) {
            if (argument == "CARS") {
                argument = Fixture("dbase3plus_cars_deleted_records.dbf");
                needsShared = true;
            } else if (argument == "SHORT") {
                argument = std::string(TESSOMAR_TEST_DATA_DIR) + "/dbf/record_length_one_short.dbf";
            }
        }
        if (needsShared && !shared) continue;
        const TRunResult result = Run(arguments);
        std::string trace;
        for (const std::string& argument : c.Arguments) trace += argument + " ";
        SCOPED_TRACE(trace);
        EXPECT_EQ(result.Status, c.Status) << result.Err;
        // Contains is for rows that carry long memo text or stand among others. The other cases
        // compare the whole output, so an extra line, or output printed before a bad expression is
        // refused, makes them fail.
        if (c.Contains) {
            EXPECT_NE(result.Out.find(c.Out), std::string::npos) << result.Out;
        } else {
            EXPECT_EQ(result.Out, c.Out);
        }
        // An empty text is found at position 0, so a case that leaves Err empty sets no condition
        // on standard error.
        EXPECT_NE(result.Err.find(c.Err), std::string::npos) << result.Err;
    }
}

// Tables of our own fixtures that other programs left damaged: info says what is wrong,
// dump reads what there is and warns on stderr, and both still succeed.
TEST_F(DbfCliTest, DamagedTablesAreReadAndTold)
{
    const fs::path data = fs::path(TESSOMAR_TEST_DATA_DIR) / "dbf";
    // The memo file is copied beside its table because the program looks for it there. Copies are
    // needed because the .fpt is removed further down.
    for (const char* file : {"record_length_one_short.dbf", "half_written_records.dbf",
                             "memo_cut_short.dbf", "memo_cut_short.fpt"}) {
        fs::copy_file(data / file, dir_.Path() / file);
    }
    // Out and Err list fragments that must all be present in their stream. An empty list checks
    // nothing, and the status is expected to be 0 in every case.
    struct Case {
        std::vector<std::string> Arguments;
        std::vector<std::string> Out;
        std::vector<std::string> Err;
    };
    const std::string cut = dir_.File("memo_cut_short.dbf");
    // In the clipped table, 4 of the 5 bytes of QTY lie inside the record, and these still give
    // 123. In the half-written one the header counts 3 records where the file has 5; dump prints
    // the three whole names and puts the rest into warnings.
    const std::vector<Case> cases = {
        {{"info", dir_.File("record_length_one_short.dbf")},
         {"Clipped fields:       QTY (4 of 5 bytes inside the record)\n"},
         {}},
        {{"dump", "--format", "csv", dir_.File("record_length_one_short.dbf")},
         {"ABCDEFGHIJ,123\r\n"},
         {"warning: fields run past the end of the record and are read clipped: QTY"}},
        {{"info", dir_.File("half_written_records.dbf")},
         {"Header record count:  3\nFile record count:    5\n", "Records end before:   record 4 ",
          "Stray deletion flags: 1 record "},
         {}},
        {{"dump", "--format", "csv", dir_.File("half_written_records.dbf")},
         {"NAME\r\none\r\ntwo\r\nthree\r\n"},
         {"warning: records with a deletion flag neither blank nor '*', read as records all the "
          "same: 1\n",
          "warning: record 4 lies past the header's record count"}},
        {{"dump", "--format", "csv", cut},
         {"cut,only twenty bytes ok\r\n"},
         {"warning: The memo of field NOTES in record 2 is cut short by the end of \"" +
          dir_.File("memo_cut_short.fpt") + "\""}},
    };
    for (const Case& c : cases) {
        // The command and its last argument together name the case, since the same table is used
        // with both info and dump.
        SCOPED_TRACE(c.Arguments[0] + " " + c.Arguments.back());
        const TRunResult result = Run(c.Arguments);
        EXPECT_EQ(result.Status, 0) << result.Err;
        for (const std::string& text : c.Out) {
            EXPECT_NE(result.Out.find(text), std::string::npos) << text << "\n" << result.Out;
        }
        for (const std::string& text : c.Err) {
            EXPECT_NE(result.Err.find(text), std::string::npos) << text << "\n" << result.Err;
        }
    }

    // Without its memo file the table reads with empty memos, and says so.
    fs::remove(dir_.Path() / "memo_cut_short.fpt");
    TRunResult result = Run({"info", cut});
    EXPECT_EQ(result.Status, 0) << result.Err;
    EXPECT_NE(result.Out.find("Memo file:            " + dir_.File("memo_cut_short.fpt") +
                              " (missing)\n"),
              std::string::npos)
        << result.Out;
    result = Run({"dump", "--format", "csv", cut});
    EXPECT_EQ(result.Status, 0) << result.Err;
    EXPECT_NE(result.Err.find("warning: the memo file \"" + dir_.File("memo_cut_short.fpt") +
                              "\" is missing"),
              std::string::npos)
        << result.Err;
}

TEST_F(DbfCliTest, AFifoIsRefusedInsteadOfWaitedFor)
{
    for (const char* command : {"info", "dump"}) {
        SCOPED_TRACE(command);
        // Declared outside the inner block so that the outcome outlives the watch and can be
        // checked after the FIFO is gone.
        TRunResult result;
        {
            // The watch has to be in place before the program starts, and ReaderCame must be asked
            // while it still exists. Opening a FIFO for reading blocks until a writer comes, so
            // the program must recognise it before opening it.
            testing::TFifoWatch fifo(dir_.File("fifo.dbf"));
            result = Run({command, dir_.File("fifo.dbf")});
            EXPECT_FALSE(fifo.ReaderCame()) << "the tool waited for a writer";
        }
        // Clears the name for the next pass, which sets up its FIFO at the same path.
        fs::remove(dir_.File("fifo.dbf"));
        EXPECT_EQ(result.Status, 1);
        EXPECT_NE(result.Err.find("It is a FIFO, not a regular file."), std::string::npos)
            << result.Err;
    }
}

// tessomar-dbf changing tables: create, append (one object or lines on standard input,
// several processes at once), set, delete and undelete read back through dump; bad input
// told with exit status 1 and the table left as it was.
class DbfEditCliTest : public DbfCliTest {
protected:
    // Runs a shell command line in the test's folder; $DBF is the program.
    TRunResult Shell(const std::string& line)
    {
        // DBF is set as a shell variable and expanded without quotes in the command lines, so the
        // program's path must not contain blanks or a single quote. The status returned is that of
        // the shell, normally that of the last command in the line.
        return RunProgram(
            {"/bin/sh", "-c", "DBF='" + std::string(TESSOMAR_DBF_BINARY) + "'; " + line}, {},
            dir_.Path());
    }

    // The file name is fixed and create refuses an existing file, so a test that wants a second
    // table must remove t.dbf first. A failure is recorded without stopping the test, and the path
    // is returned either way.
    std::string Create(const std::string& fields, const std::string& level = "4")
    {
        const TRunResult result = Run({"create", "t.dbf", "--fields", fields, "--level", level});
        EXPECT_EQ(result.Status, 0) << result.Err;
        return dir_.File("t.dbf");
    }

    // The records dump prints, deleted ones too.
    QJsonArray Records()
    {
        // With the deleted records included, the position in the array is the record number less
        // one: records[1] is record 2 even after it was deleted.
        const TRunResult result = Run({"dump", "--deleted", "t.dbf"});
        EXPECT_EQ(result.Status, 0) << result.Err;
        return QJsonDocument::fromJson(QByteArray::fromStdString(result.Out))
            .object()["records"]
            .toArray();
    }
};

TEST_F(DbfEditCliTest, CreatedTableTakesAppendsEditsAndDeletions)
{
    for (const char* level : {"3", "4", "7", "25", "30"}) {
        SCOPED_TRACE(level);
        // The table of the previous level is still there, and create would refuse to overwrite it.
        std::filesystem::remove(dir_.File("t.dbf"));
        Create("NAME C(20), QTY N(8,2), BORN D, OK L, NOTE M", level);
        TRunResult result = Run({"append", "t.dbf", "--json",
                                 R"({"NAME": "Zo\u00eb", "QTY": 12.5, "BORN": "1970-01-31",)"
                                 R"( "OK": true, "NOTE": "two\nlines"})"});
        ASSERT_EQ(result.Status, 0) << result.Err;
        EXPECT_EQ(result.Out, "1\n");
        // The blank line between the objects must be skipped and not stored as an empty record,
        // which is why the numbers printed below are 2 and 3. QTY is given as text here and as a
        // number above; both forms are accepted.
        std::ofstream(dir_.File("lines.json")) << R"({"NAME": "a", "QTY": "3"})"
                                               << "\n\n"
                                               << R"({"NAME": "b", "OK": false, "NOTE": null})"
                                               << "\n";
        result = Shell("$DBF append t.dbf < lines.json");
        ASSERT_EQ(result.Status, 0) << result.Err;
        EXPECT_EQ(result.Out, "2\n3\n");
        // An empty value clears the field, so BORN reads back as null. OK and NOTE are not named
        // and must keep what append stored.
        result = Run({"set", "t.dbf", "1", "QTY=-0.5", "NAME=Bob", "BORN="});
        ASSERT_EQ(result.Status, 0) << result.Err;
        // Several records can be named in one call. Record 3 is then brought back, so the checks
        // see one deleted record and one that was deleted and restored.
        ASSERT_EQ(Run({"delete", "t.dbf", "2", "3"}).Status, 0);
        ASSERT_EQ(Run({"undelete", "t.dbf", "3"}).Status, 0);

        const QJsonArray records = Records();
        ASSERT_EQ(records.size(), 3);
        const QJsonObject first = records[0].toObject()["values"].toObject();
        EXPECT_EQ(first["NAME"].toString(), "Bob");
        EXPECT_DOUBLE_EQ(first["QTY"].toString().toDouble(), -0.5);
        EXPECT_TRUE(first["BORN"].isNull());
        EXPECT_EQ(first["OK"], QJsonValue(true));
        EXPECT_EQ(first["NOTE"].toString(), "two\nlines");
        EXPECT_TRUE(records[1].toObject()["deleted"].toBool());
        // Deletion only marks the record; its values can still be read.
        EXPECT_DOUBLE_EQ(records[1].toObject()["values"].toObject()["QTY"].toString().toDouble(),
                         3);
        EXPECT_FALSE(records[2].toObject()["deleted"].toBool());
        EXPECT_EQ(records[2].toObject()["values"].toObject()["OK"], QJsonValue(false));
    }
    // Text the table's code page holds goes in that code page.
    Run({"set", "t.dbf", "2", "NAME=Zoë"});
    EXPECT_EQ(Records()[1].toObject()["values"].toObject()["NAME"].toString(),
              QString::fromUtf8("Zoë"));
}

TEST_F(DbfEditCliTest, ProcessesAppendingAtOnceKeepEveryRecord)
{
    Create("P N(2,0), N N(4,0)");
    std::string script;
    for (int p = 0; p < 4; ++p) {
        // The stream is local to the loop body, so each file is closed and complete before the
        // shell starts.
        std::ofstream lines(dir_.File("p" + std::to_string(p) + ".json"));
        for (int n = 0; n < 100; ++n) {
            lines << "{\"P\": " << p << ", \"N\": " << n << "}\n";
        }
        // Each append runs in the background so that the four overlap. Their record numbers would
        // mix on standard output and are thrown away; the table itself is what gets checked.
        script += "$DBF append t.dbf < p" + std::to_string(p) + ".json > /dev/null & ";
    }
    // The closing wait keeps the shell alive until the background jobs have ended, so the dump
    // below reads a finished table.
    ASSERT_EQ(Shell(script + "wait").Status, 0);
    const QJsonArray records = Records();
    ASSERT_EQ(records.size(), 400);
    std::vector<int> seen(400, 0);
    for (const QJsonValue record : records) {
        const QJsonObject values = record.toObject()["values"].toObject();
        // Gives each pair its own slot from 0 to 399: P 3 and N 42 count in slot 342. When all 400
        // slots hold exactly 1, no record was lost, overwritten or written twice.
        ++seen[static_cast<std::size_t>(values["P"].toString().toInt() * 100 +
                                        values["N"].toString().toInt())];
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 400);
}

TEST_F(DbfEditCliTest, BadInputIsToldAndChangesNothing)
{
    const std::string path = Create("NAME C(5), QTY N(4,1), BORN D, OK L");
    // One record has to exist, so that set on record 1 fails because of its value while record 2
    // and record 5 fail because they are absent.
    ASSERT_EQ(Run({"append", "t.dbf", "--json", R"({"NAME": "x"})"}).Status, 0);
    const std::string before = ReadWhole(path);
    struct Case {
        std::vector<std::string> Arguments;
        const char* Message;
    };
    // The unclosed object {"NAME": "x" has 12 characters, so the error is reported at 13, just
    // past its end. 12345 needs five places where QTY N(4,1) has four. Field names that differ
    // only in case, A and a, count as the same name, and ELEVENCHARS has 11 letters against a
    // limit of 10.
    const Case cases[] = {
        {{"append", "t.dbf", "--json", R"({"NAME": "x")"}, "invalid JSON at character 13"},
        {{"append", "t.dbf", "--json", R"({"NAME": "x", "NAME": "y"})"}, "given twice"},
        {{"append", "t.dbf", "--json", R"({"COLOR": "red"})"}, "no field COLOR"},
        {{"append", "t.dbf", "--json", R"({"QTY": 12345})"}, "does not fit field QTY"},
        {{"append", "t.dbf", "--json", R"({"QTY": "1,5"})"}, "\"1,5\" is not a number"},
        {{"append", "t.dbf", "--json", R"({"BORN": "31/01/1970"})"}, "is not a date"},
        {{"append", "t.dbf", "--json", R"({"BORN": "1970-02-30"})"}, "is not a date"},
        {{"append", "t.dbf", "--json", R"({"OK": "maybe"})"}, "is not true or false"},
        {{"append", "t.dbf", "--json", R"({"NAME": "\u4e2d"})"}, "code page 1252 can hold"},
        {{"set", "t.dbf", "2", "NAME=y"}, "has no record 2"},
        {{"set", "t.dbf", "1", "NAME"}, "is not FIELD=VALUE"},
        {{"set", "t.dbf", "1", "QTY=abc"}, "is not a number"},
        {{"delete", "t.dbf", "5"}, "has no record 5"},
        {{"create", "t.dbf", "--fields", "A C(1)"}, "already exists"},
        {{"create", "n.dbf", "--fields", "A C"}, "needs a length"},
        {{"create", "n.dbf", "--fields", "A I"}, "not one of this level"},
        {{"create", "n.dbf", "--fields", "A C(1), a N(2)"}, "given twice"},
        {{"create", "n.dbf", "--fields", "ELEVENCHARS C(1)"}, "longer than 10"},
        {{"create", "n.dbf", "--fields", "A C(1) B C(1)"}, "',' expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Arguments[0] + " " + c.Arguments.back());
        const TRunResult result = Run(c.Arguments);
        EXPECT_EQ(result.Status, 1);
        EXPECT_NE(result.Err.find(c.Message), std::string::npos) << result.Err;
    }
    // Compared once after all the cases: a refused append, set, delete or create must not touch a
    // byte of the table, and a refused create must not leave a new file behind.
    EXPECT_EQ(ReadWhole(path), before);
    EXPECT_FALSE(std::filesystem::exists(dir_.File("n.dbf")));

    // A bad line ends a run from standard input; the lines before it are kept.
    std::ofstream(dir_.File("lines.json")) << R"({"NAME": "a"})"
                                           << "\n"
                                           << "{oops}\n";
    const TRunResult result = Shell("$DBF append t.dbf < lines.json");
    EXPECT_EQ(result.Status, 1);
    EXPECT_NE(result.Err.find("line 2: invalid JSON"), std::string::npos) << result.Err;
    // One record from the start of the test plus the good first line make 2; the line {oops} adds
    // nothing.
    EXPECT_EQ(Records().size(), 2);
    // Usage mistakes are told apart.
    EXPECT_EQ(Run({"set", "t.dbf", "one", "NAME=x"}).Status, 2);
    EXPECT_EQ(Run({"create", "n.dbf", "--fields", "A C(1)", "--level", "5"}).Status, 2);
}

// pack, restructure and zap: the records and values that stay, a number too wide refused
// (exit status 1, table as it was) or stored as asterisks, a table another process holds
// refused.
TEST_F(DbfEditCliTest, PackRestructureAndZap)
{
    const std::string path = Create("NAME C(5), QTY N(8,2), NOTE M");
    // Record 2 lies between two records with memos, so packing it away moves the third record up.
    // The check on "third" shows that its memo came along.
    for (const char* record : {R"({"NAME": "a", "QTY": 12345.67, "NOTE": "first"})",
                               R"({"NAME": "b", "QTY": 1})", R"({"NAME": "c", "NOTE": "third"})"}) {
        ASSERT_EQ(Run({"append", "t.dbf", "--json", record}).Status, 0);
    }
    ASSERT_EQ(Run({"delete", "t.dbf", "2"}).Status, 0);
    TRunResult result = Run({"pack", "t.dbf"});
    ASSERT_EQ(result.Status, 0) << result.Err;
    QJsonArray records = Records();
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[1].toObject()["values"].toObject()["NOTE"].toString(), "third");

    const std::string before = ReadWhole(path);
    // N(6,2) counts the point and two decimals in its six places, leaving three digits before the
    // point. 12345.67 needs eight places, so the whole change is refused.
    result = Run({"restructure", "t.dbf", "--fields", "NAME C(10), QTY N(6,2), NOTE M, CITY C(4)"});
    EXPECT_EQ(result.Status, 1);
    EXPECT_NE(result.Err.find("'QTY' in record 1 does not fit"), std::string::npos) << result.Err;
    EXPECT_EQ(ReadWhole(path), before);
    // Neither the pack above nor the refused restructure leaves a t_1 file; it appears only once a
    // restructure goes through.
    EXPECT_FALSE(std::filesystem::exists(dir_.File("t_1.dbf")));

    // The same change with --overflow-stars succeeds: a number that is too wide no longer stops
    // it, the memos stay with their records, and the new CITY column is present.
    result = Run({"restructure", "t.dbf", "--fields", "NAME C(10), QTY N(6,2), NOTE M, CITY C(4)",
                  "--overflow-stars"});
    ASSERT_EQ(result.Status, 0) << result.Err;
    records = Records();
    ASSERT_EQ(records.size(), 2);
    const QJsonObject first = records[0].toObject()["values"].toObject();
    EXPECT_EQ(first["NAME"].toString(), "a");
    EXPECT_EQ(first["NOTE"].toString(), "first");
    EXPECT_TRUE(first.contains("CITY"));
    EXPECT_TRUE(std::filesystem::exists(dir_.File("t_1.dbf")));
    EXPECT_TRUE(std::filesystem::exists(dir_.File("t_1.dbt")));

    // Another process holding the table keeps pack and zap out.
    // (append holds the table open while it waits for its input)
    result = Shell("sleep 2 | $DBF append t.dbf & sleep 0.5; $DBF zap t.dbf; s=$?; wait; exit $s");
    EXPECT_EQ(result.Status, 1);
    EXPECT_NE(result.Err.find("in use"), std::string::npos) << result.Err;
    EXPECT_EQ(Records().size(), 2);
    ASSERT_EQ(Run({"zap", "t.dbf"}).Status, 0);
    EXPECT_EQ(Records().size(), 0);
    EXPECT_EQ(Run({"pack"}).Status, 2);
    EXPECT_EQ(Run({"restructure", "t.dbf"}).Status, 2);
}

// tessomar-dbf changing indexes: a tag and a .ndx added, followed by dump, rebuilt and
// dropped; refusals told with exit status 1, the indexes left as they were.
TEST_F(DbfEditCliTest, IndexesAddedRebuiltAndDropped)
{
    Create("NAME C(10), QTY N(6,0)");
    std::ofstream(dir_.File("rows.json")) << R"({"NAME": "Moore", "QTY": 5})"
                                          << "\n"
                                          << R"({"NAME": "Baker", "QTY": 3})"
                                          << "\n"
                                          << R"({"NAME": "Moore", "QTY": 1})"
                                          << "\n";
    ASSERT_EQ(Shell("$DBF append t.dbf < rows.json").Status, 0);
    // Returns the whole CSV output, so a comparison covers the order of the rows as well as their
    // content.
    const auto order = [this](const std::string& index) {
        const TRunResult result = Run({"dump", "--format", "csv", "--index", index, "t.dbf"});
        EXPECT_EQ(result.Status, 0) << result.Err;
        return result.Out;
    };
    TRunResult result = Run({"index", "add", "t.dbf", "byname", "NAME"});
    ASSERT_EQ(result.Status, 0) << result.Err;
    // Not a terminal: no progress bar.
    EXPECT_EQ(result.Err, "");
    // Goes to a .ndx file of its own instead of a tag. The three quantities differ, so --unique
    // leaves none out.
    ASSERT_EQ(
        Run({"index", "add", "t.dbf", "q", "QTY", "--descending", "--unique", "--ndx", "q.ndx"})
            .Status,
        0);
    // Equal keys follow in record order: Moore with 5 is record 1 and comes before Moore with 1,
    // record 3. The tag was added as byname and is found as BYNAME.
    EXPECT_EQ(order("BYNAME"), "NAME,QTY\r\nBaker,3\r\nMoore,5\r\nMoore,1\r\n");
    EXPECT_EQ(order("q.ndx"), "NAME,QTY\r\nMoore,5\r\nBaker,3\r\nMoore,1\r\n");

    // The listing before the refusals; it must read the same after them.
    const std::string tags = Run({"index", "t.dbf"}).Out;
    struct Case {
        std::vector<std::string> Arguments;
        const char* Message;
    };
    // Moore occurs twice, so --distinct cannot be met, and the failed build must not leave its tag
    // behind. TRIM gives keys of varying length and QTY > 1 a logical value; neither can serve as
    // a key.
    const Case refused[] = {
        {{"index", "add", "t.dbf", "pn", "NAME", "--distinct"}, "Key violation."},
        {{"index", "add", "t.dbf", "bad", "TRIM(NAME)"}, "has no fixed length"},
        {{"index", "add", "t.dbf", "bad", "QTY > 1"}, "can only be string or float"},
        {{"index", "add", "t.dbf", "bad", "NOFIELD"}, "NOFIELD"},
        {{"index", "drop", "t.dbf", "nosuch"}, "has no index nosuch"},
        {{"reindex", "t.dbf", "nosuch"}, "has no index nosuch"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.Arguments.back());
        result = Run(c.Arguments);
        EXPECT_EQ(result.Status, 1);
        EXPECT_NE(result.Err.find(c.Message), std::string::npos) << result.Err;
    }
    EXPECT_EQ(Run({"index", "t.dbf"}).Out, tags);
    EXPECT_EQ(order("BYNAME"), "NAME,QTY\r\nBaker,3\r\nMoore,5\r\nMoore,1\r\n");
    EXPECT_EQ(Run({"index", "add", "t.dbf", "x"}).Status, 2);

    // Without a name the command covers the table's indexes together; with one it rebuilds just
    // that index. The rebuilt order has to match the order from before.
    ASSERT_EQ(Run({"reindex", "t.dbf"}).Status, 0);
    ASSERT_EQ(Run({"reindex", "t.dbf", "q.ndx"}).Status, 0);
    EXPECT_EQ(order("BYNAME"), "NAME,QTY\r\nBaker,3\r\nMoore,5\r\nMoore,1\r\n");
    EXPECT_EQ(order("q.ndx"), "NAME,QTY\r\nMoore,5\r\nBaker,3\r\nMoore,1\r\n");

    // Dropping a .ndx deletes its file. BYNAME is the one tag in t.mdx, so dropping it removes
    // that file as well.
    ASSERT_EQ(Run({"index", "drop", "t.dbf", "q.ndx"}).Status, 0);
    EXPECT_FALSE(std::filesystem::exists(dir_.File("q.ndx")));
    ASSERT_EQ(Run({"index", "drop", "t.dbf", "BYNAME"}).Status, 0);
    EXPECT_FALSE(std::filesystem::exists(dir_.File("t.mdx")));
    // With both indexes gone there is nothing to rebuild, and this is told as a failure, status 1,
    // and not passed over as a success.
    result = Run({"reindex", "t.dbf"});
    EXPECT_EQ(result.Status, 1);
    EXPECT_NE(result.Err.find("the table has no index"), std::string::npos) << result.Err;
}

}  // namespace
}  // namespace tessomar
