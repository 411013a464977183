// tessomar-dbf changing tables as a user does: create, append (one object or lines on
// standard input, several processes at once), set, delete and undelete read back through
// dump; bad input told with exit status 1 and the table left as it was.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "run_program.h"

namespace tessomar {
namespace {

using testing::ReadWhole;
using testing::RunProgram;
using testing::TRunResult;

// Each test gets a fresh fixture, so it starts with an empty folder that is also the program's
// working directory. The bare name t.dbf in an argument list and the path from dir_.File("t.dbf")
// therefore mean the same file. Changes go in through Run or Shell and are read back through
// Records, so what is checked is what the program itself reports.
class DbfEditCliTest : public ::testing::Test {
protected:
    // The list is taken by value because the program's path is put in front of it; the caller's
    // own list, such as an entry of a const case table, stays as it was.
    TRunResult Run(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), TESSOMAR_DBF_BINARY);
        return RunProgram(arguments, {}, dir_.Path());
    }

    // Runs a shell command line in the test's folder; $DBF is the program.
    TRunResult Shell(const std::string& line)
    {
        // The assignment stands before the line in the same shell, so $DBF is known to all of it,
        // background jobs included. The shell is needed for redirection and for running jobs side
        // by side, which a plain argument list cannot express.
        return RunProgram(
            {"/bin/sh", "-c", "DBF='" + std::string(TESSOMAR_DBF_BINARY) + "'; " + line}, {},
            dir_.Path());
    }

    // EXPECT is used because gtest's ASSERT macros return without a value and so do not compile in
    // a function that returns one. A failed create is recorded, but the test goes on.
    std::string Create(const std::string& fields, const std::string& level = "4")
    {
        const TRunResult result = Run({"create", "t.dbf", "--fields", fields, "--level", level});
        EXPECT_EQ(result.Status, 0) << result.Err;
        return dir_.File("t.dbf");
    }

    // The records dump prints, deleted ones too.
    QJsonArray Records()
    {
        // With deleted records included, the array index is the record number less one: records[1]
        // is record 2 even after it is deleted. Output that is not JSON gives an empty array,
        // which the size checks of the callers then catch.
        const TRunResult result = Run({"dump", "--deleted", "t.dbf"});
        EXPECT_EQ(result.Status, 0) << result.Err;
        return QJsonDocument::fromJson(QByteArray::fromStdString(result.Out))
            .object()["records"]
            .toArray();
    }

    testing::TTempDir dir_{"dbf_edit_cli"};
};

TEST_F(DbfEditCliTest, CreatedTableTakesAppendsEditsAndDeletions)
{
    for (const char* level : {"3", "4", "7", "25", "30"}) {
        SCOPED_TRACE(level);
        // Create refuses a file that exists, so without this the second level would fail.
        std::filesystem::remove(dir_.File("t.dbf"));
        Create("NAME C(20), QTY N(8,2), BORN D, OK L, NOTE M", level);
        TRunResult result = Run({"append", "t.dbf", "--json",
                                 R"({"NAME": "Zo\u00eb", "QTY": 12.5, "BORN": "1970-01-31",)"
                                 R"( "OK": true, "NOTE": "two\nlines"})"});
        ASSERT_EQ(result.Status, 0) << result.Err;
        EXPECT_EQ(result.Out, "1\n");
        // The unnamed stream is closed at the end of the statement, so the file is complete before
        // the shell opens it. The blank line adds no record: the two objects become records 2 and
        // 3. They also cover a number given as text, a null memo and fields left out.
        std::ofstream(dir_.File("lines.json")) << R"({"NAME": "a", "QTY": "3"})"
                                               << "\n\n"
                                               << R"({"NAME": "b", "OK": false, "NOTE": null})"
                                               << "\n";
        result = Shell("$DBF append t.dbf < lines.json");
        ASSERT_EQ(result.Status, 0) << result.Err;
        EXPECT_EQ(result.Out, "2\n3\n");
        // An empty value after the equals sign makes the date null. OK and NOTE are not named here
        // and must keep what the append gave them.
        result = Run({"set", "t.dbf", "1", "QTY=-0.5", "NAME=Bob", "BORN="});
        ASSERT_EQ(result.Status, 0) << result.Err;
        // Two numbers in one call mark both records; taking back record 3 leaves 2 as the only
        // deleted one.
        ASSERT_EQ(Run({"delete", "t.dbf", "2", "3"}).Status, 0);
        ASSERT_EQ(Run({"undelete", "t.dbf", "3"}).Status, 0);

        const QJsonArray records = Records();
        ASSERT_EQ(records.size(), 3);
        const QJsonObject first = records[0].toObject()["values"].toObject();
        EXPECT_EQ(first["NAME"].toString(), "Bob");
        // The number arrives as text and is compared by value, so that -0.5 and -0.50 both pass.
        EXPECT_DOUBLE_EQ(first["QTY"].toString().toDouble(), -0.5);
        EXPECT_TRUE(first["BORN"].isNull());
        EXPECT_EQ(first["OK"], QJsonValue(true));
        EXPECT_EQ(first["NOTE"].toString(), "two\nlines");
        EXPECT_TRUE(records[1].toObject()["deleted"].toBool());
        EXPECT_DOUBLE_EQ(records[1].toObject()["values"].toObject()["QTY"].toString().toDouble(),
                         3);
        EXPECT_FALSE(records[2].toObject()["deleted"].toBool());
        EXPECT_EQ(records[2].toObject()["values"].toObject()["OK"], QJsonValue(false));
    }
    // Text the table's code page holds goes in that code page.
    Run({"set", "t.dbf", "2", "NAME=Zoë"});
    // The table is the level 30 one from the last round, and record 2 is still marked deleted, so
    // this also shows that a deleted record can be set.
    EXPECT_EQ(Records()[1].toObject()["values"].toObject()["NAME"].toString(),
              QString::fromUtf8("Zoë"));
}

TEST_F(DbfEditCliTest, ProcessesAppendingAtOnceKeepEveryRecord)
{
    Create("P N(2,0), N N(4,0)");
    std::string script;
    for (int p = 0; p < 4; ++p) {
        // The stream closes at the end of each round, so the four files are fully written before
        // the shell starts.
        std::ofstream lines(dir_.File("p" + std::to_string(p) + ".json"));
        for (int n = 0; n < 100; ++n) {
            lines << "{\"P\": " << p << ", \"N\": " << n << "}\n";
        }
        // The trailing & lets the four appends overlap. A bare wait returns 0 once they have
        // ended, whatever their own status, so a failed append shows in the record count.
        script += "$DBF append t.dbf < p" + std::to_string(p) + ".json > /dev/null & ";
    }
    ASSERT_EQ(Shell(script + "wait").Status, 0);
    const QJsonArray records = Records();
    ASSERT_EQ(records.size(), 400);
    std::vector<int> seen(400, 0);
    for (const QJsonValue record : records) {
        const QJsonObject values = record.toObject()["values"].toObject();
        // Each pair has its own slot: P 2 with N 37 counts in slot 237. With 400 records in 400
        // slots, a slot at 1 everywhere means no record was lost, doubled or mixed with another.
        ++seen[static_cast<std::size_t>(values["P"].toString().toInt() * 100 +
                                        values["N"].toString().toInt())];
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 400);
}

TEST_F(DbfEditCliTest, BadInputIsToldAndChangesNothing)
{
    const std::string path = Create("NAME C(5), QTY N(4,1), BORN D, OK L");
    ASSERT_EQ(Run({"append", "t.dbf", "--json", R"({"NAME": "x"})"}).Status, 0);
    // The bytes of the whole file are kept, so a change in the header would show as well as one in
    // a record.
    const std::string before = ReadWhole(path);
    struct Case {
        std::vector<std::string> Arguments;
        const char* Message;
    };
    // The single record makes 1 a valid number and 2 and 5 invalid ones. In the first case the
    // text has 12 characters and its closing brace is absent, so the error is told at 13, just
    // past the end. Names are compared without regard to case, which makes A and a the same field.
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
    EXPECT_EQ(ReadWhole(path), before);
    // The create cases that use this name must fail without leaving a file.
    EXPECT_FALSE(std::filesystem::exists(dir_.File("n.dbf")));

    // A bad line ends a run from standard input; the lines before it are kept.
    std::ofstream(dir_.File("lines.json")) << R"({"NAME": "a"})"
                                           << "\n"
                                           << "{oops}\n";
    const TRunResult result = Shell("$DBF append t.dbf < lines.json");
    EXPECT_EQ(result.Status, 1);
    EXPECT_NE(result.Err.find("line 2: invalid JSON"), std::string::npos) << result.Err;
    EXPECT_EQ(Records().size(), 2);
    // Usage mistakes are told apart.
    EXPECT_EQ(Run({"set", "t.dbf", "one", "NAME=x"}).Status, 2);
    // Status 2 is for arguments that cannot be understood, such as a level that does not exist; a
    // well-formed number with no record behind it gave 1 above.
    EXPECT_EQ(Run({"create", "n.dbf", "--fields", "A C(1)", "--level", "5"}).Status, 2);
}

}  // namespace
}  // namespace tessomar
