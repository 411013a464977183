// tessomar-dbf run as a user runs it: its JSON dump of real tables against the values
// independent readers recorded, its CSV quoting, its exit statuses, and the table left
// as it was.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <filesystem>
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
using testing::RunProgram;
using testing::TRunResult;

class DbfCliTest : public ::testing::Test {
protected:
    TRunResult Run(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), TESSOMAR_DBF_BINARY);
        return RunProgram(arguments, {}, dir_.Path());
    }

    static std::string Fixture(const std::string& file)
    {
        return (dbf::sidecar::kFixtures / file).string();
    }

    testing::TTempDir dir_{"dbf_cli"};
};

// One dumped value against the sidecar's: numbers as text, dates in ISO form with a
// space before the time, binary values as hex without separators.
void CheckDumpedValue(const QJsonValue& ours, const QJsonValue& theirs)
{
    using dbf::sidecar::SameText;
    if (theirs.isNull() || theirs == QJsonValue("")) {
        // Blank text has no value in the engine; the reader gives the empty text.
        EXPECT_TRUE(ours.isNull() || ours == QJsonValue("")) << ours.toString().toStdString();
    } else if (theirs.isBool()) {
        EXPECT_EQ(ours, theirs);
    } else if (theirs.isDouble()) {
        // Ours has 15 significant digits.
        ASSERT_TRUE(ours.isString());
        EXPECT_NEAR(ours.toString().toDouble(), theirs.toDouble(),
                    1e-14 * std::max(1.0, std::fabs(theirs.toDouble())));
    } else if (theirs.isObject() && theirs.toObject().contains("decimal")) {
        EXPECT_DOUBLE_EQ(ours.toString().toDouble(),
                         theirs.toObject()["decimal"].toString().toDouble());
    } else if (theirs.isObject() && theirs.toObject().contains("bytes_hex")) {
        EXPECT_EQ(ours.toString(), theirs.toObject()["bytes_hex"].toString().remove(' '));
    } else if (theirs.isString()) {
        QString text = theirs.toString();
        text.replace(QRegularExpression("^(\\d{4}-\\d\\d-\\d\\d)T"), "\\1 ");
        EXPECT_TRUE(SameText(ours.toString(), text))
            << ours.toString().toStdString() << " / " << text.toStdString();
    }
}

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
        const QJsonObject dump =
            QJsonDocument::fromJson(QByteArray::fromStdString(result.Out), &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();

        const QJsonArray fields = dump["fields"].toArray();
        ASSERT_FALSE(fields.isEmpty());
        for (const QJsonValue field : fields) {
            EXPECT_TRUE(field.toObject()["datatype"].toString().startsWith("ft"));
        }
        std::map<int, QJsonObject> dumped;
        for (const QJsonValue record : dump["records"].toArray()) {
            EXPECT_FALSE(record.toObject()["deleted"].toBool());
            dumped[record.toObject()["recno"].toInt()] = record.toObject()["values"].toObject();
        }
        EXPECT_EQ(static_cast<int>(dumped.size()), sidecar["live_records"].toInt());
        for (const QJsonValue entry : dbf::sidecar::Records(sidecar)) {
            const QJsonObject record = entry.toObject();
            const auto values = dumped.find(record["recno"].toInt());
            ASSERT_EQ(values == dumped.end(), record["deleted"].toBool());
            if (values == dumped.end()) {
                continue;
            }
            const QJsonObject expected = record["values"].toObject();
            for (auto it = expected.begin(); it != expected.end(); ++it) {
                if (it.key().toUpper() == "_NULLFLAGS") {
                    EXPECT_FALSE(values->second.contains(it.key()));
                    continue;
                }
                SCOPED_TRACE("record " + std::to_string(values->first) + ", " +
                             it.key().toStdString());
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
    EXPECT_TRUE(result.Out.starts_with("NAME,YEAR,SEDAN,PROD_DATE,CC,DESCR,_DELETED\r\n"));
    // Numbers stored in digits show every stored digit.
    EXPECT_NE(result.Out.find("PASSAT,0,false,1977-01-01,0.000,\"THIS IS A DESCRIPTION OF PASSAT, "
                              "YEAR MODEL 1997"),
              std::string::npos);
    EXPECT_NE(result.Out.find("\r\nPOLO,2000,false,1901-12-03,333.444,,true\r\n"),
              std::string::npos);

    // The language byte says nothing; the bytes are Cyrillic in code page 866.
    result =
        Run({"dump", "--codepage", "CP866", Fixture("dbase3_442_records_cyrillic_undeclared.dbf")});
    ASSERT_EQ(result.Status, 0) << result.Err;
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
        fs::copy_file(Fixture(file), dir_.Path() / file);
    }
    const std::string table = dir_.File("dbase4_header_count_exceeds_file.dbf");
    const std::string before = testing::ReadWhole(table);
    const TRunResult result = Run({"info", table});
    ASSERT_EQ(result.Status, 0) << result.Err;
    for (const char* line :
         {"Table level:          3\n", "Version byte:         0x8B\n", "Header record count:  15\n",
          "File record count:    10\n", "Memo block size:      512\n"}) {
        EXPECT_NE(result.Out.find(line), std::string::npos) << line << result.Out;
    }
    EXPECT_NE(result.Out.find("MEMO                             M        10        0  ftMemo"),
              std::string::npos)
        << result.Out;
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
    std::ofstream(dir_.Path() / "broken.dbf") << "\x07 not a table header at all, just 32 bytes.";
    for (const Case& c : cases) {
        const TRunResult result = Run(c.Arguments);
        SCOPED_TRACE(c.Message);
        EXPECT_EQ(result.Status, c.Status);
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
    for (const char* text :
         {"DBASE4_MDX_SIX_TAGS.MDX (production index, dBase IV tags)\n  collation: DB437US0\n",
          "  tag CITYNAME\n    expression: CITY+NAME\n    key: character, 35 bytes\n"
          "    order: ascending, unique\n    keys: 120\n",
          "  tag QTYTAG\n    expression: QTY\n    key: numeric (packed decimal), 12 bytes\n",
          "DBASE4_MDX_SIX_TAGS_QTY.NDX (single index)\n  collation: binary\n  index\n"
          "    expression: QTY\n    key: numeric (double), 8 bytes\n"}) {
        EXPECT_NE(result.Out.find(text), std::string::npos) << text << result.Out;
    }

    result = Run({"seek", table, "--index", "name", "Baker"});
    ASSERT_EQ(result.Status, 0) << result.Err;
    EXPECT_TRUE(result.Out.starts_with(
        "{\"recno\":26,\"match\":\"exact\",\"key\":\"Baker               \",\"values\":"))
        << result.Out;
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

    result = Run({"dump", "--to", "2", Fixture("dbase3_ndx_character_key.dbf")});
    EXPECT_EQ(result.Status, 2);
    EXPECT_NE(result.Err.find("--from and --to need --index"), std::string::npos);
    result = Run({"dump", "--index", "NOTAG", Fixture("dbase3_ndx_character_key.dbf")});
    EXPECT_EQ(result.Status, 1);
    EXPECT_NE(result.Err.find("Index \"NOTAG\" is not an index of"), std::string::npos);
}

// Tables of our own fixtures that other programs left damaged: info says what is wrong,
// dump reads what there is and warns on stderr, and both still succeed.
TEST_F(DbfCliTest, DamagedTablesAreReadAndTold)
{
    const fs::path data = fs::path(TESSOMAR_TEST_DATA_DIR) / "dbf";
    for (const char* file : {"record_length_one_short.dbf", "half_written_records.dbf",
                             "memo_cut_short.dbf", "memo_cut_short.fpt"}) {
        fs::copy_file(data / file, dir_.Path() / file);
    }
    struct Case {
        std::vector<std::string> Arguments;
        std::vector<std::string> Out;
        std::vector<std::string> Err;
    };
    const std::string cut = dir_.File("memo_cut_short.dbf");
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
        TRunResult result;
        {
            testing::TFifoWatch fifo(dir_.File("fifo.dbf"));
            result = Run({command, dir_.File("fifo.dbf")});
            EXPECT_FALSE(fifo.ReaderCame()) << "the tool waited for a writer";
        }
        fs::remove(dir_.File("fifo.dbf"));
        EXPECT_EQ(result.Status, 1);
        EXPECT_NE(result.Err.find("It is a FIFO, not a regular file."), std::string::npos)
            << result.Err;
    }
}

}  // namespace
}  // namespace tessomar
