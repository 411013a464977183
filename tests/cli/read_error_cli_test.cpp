// Both tools on a disk that fails: reads of the table or of its memo file fail with EIO
// from a given byte on (a fault loaded with LD_PRELOAD). A failed read is never the end of
// the data: the dump and the import stop with exit status 1 and the file's error, and the
// import keeps exactly the records before the one that could not be read.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "run_program.h"
#include "sql/driver.h"

namespace tessomar {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Ten records of one 3-digit field after a 65-byte header, 4 bytes each.
constexpr int kHeaderLength = 65;
constexpr int kRecordLength = 4;

std::string NumberedTable()
{
    std::string bytes(kHeaderLength, '\0');
    bytes[0] = 0x03;
    bytes[4] = 10;
    bytes[8] = kHeaderLength;
    bytes[10] = kRecordLength;
    bytes.replace(32, 1, "N");
    bytes[32 + 11] = 'N';
    bytes[32 + 16] = 3;
    bytes[kHeaderLength - 1] = 0x0D;
    for (int i = 1; i <= 10; ++i) bytes += " " + std::to_string(100 + i);
    return bytes + '\x1A';
}

class ReadErrorCliTest : public ::testing::Test {
protected:
    // Runs a tool with reads of `faultFile` failing from byte `failAt` on.
    testing::TRunResult Run(std::vector<std::string> arguments, const std::string& faultFile,
                            long failAt)
    {
        // The sanitizers' runtime wants to come first among the loaded libraries; the fault
        // comes before it and does without.
        const char* asan = std::getenv("ASAN_OPTIONS");
        return testing::RunProgram(
            arguments,
            {{"LD_PRELOAD", TESSOMAR_READ_FAULT_LIBRARY},
             {"TESSOMAR_FAULT_FILE", faultFile},
             {"TESSOMAR_FAULT_AFTER", std::to_string(failAt)},
             {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}},
            dir_.Path());
    }

    std::string Copy(const std::string& name)
    {
        fs::copy_file(fs::path(TESSOMAR_TEST_DATA_DIR) / "dbf" / name, dir_.Path() / name);
        return dir_.File(name);
    }

    testing::TTempDir dir_{"read_error_cli"};
};

TEST_F(ReadErrorCliTest, ADumpStopsWithTheFilesErrorWhereAReadFails)
{
    const std::string table = dir_.File("numbers.dbf");
    std::ofstream(table, std::ios::binary) << NumberedTable();
    const std::string memoTable = Copy("memo_cut_short.dbf");
    Copy("memo_cut_short.fpt");
    struct Case {
        std::string Table;
        std::string FaultFile;
        long FailAt;
    };
    const Case cases[] = {
        // Inside record 7.
        {table, "numbers.dbf", kHeaderLength + 6 * kRecordLength + 2},
        // Inside the second memo's block.
        {memoTable, "memo_cut_short.fpt", 576 + 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.FaultFile);
        const auto result =
            Run({TESSOMAR_DBF_BINARY, "dump", "--format", "csv", c.Table}, c.FaultFile, c.FailAt);
        EXPECT_EQ(result.Status, 1) << result.Out;
        EXPECT_THAT(result.Err, HasSubstr("Error while reading \"" + dir_.File(c.FaultFile) +
                                          "\": " + std::strerror(EIO)));
    }
    // Without the fault, both dump in full.
    const auto whole = testing::RunProgram({TESSOMAR_DBF_BINARY, "dump", table}, {}, dir_.Path());
    EXPECT_EQ(whole.Status, 0) << whole.Err;
    EXPECT_THAT(whole.Out, HasSubstr("\"recno\":10"));
}

class ReadErrorImportTest : public ReadErrorCliTest {
protected:
    // Imports the numbered table into an existing SQLite table with reads failing inside
    // record 7 (or, with `create`, into a table the import creates after a walk over the
    // data); answers the numbers that arrived, in order.
    std::string ImportWithBadRecord7(bool create = false)
    {
        const std::string table = dir_.File("numbers.dbf");
        std::ofstream(table, std::ios::binary) << NumberedTable();
        sql::TConnectionParams params;
        params.Database = dir_.File(create ? "created.db" : "dest.db");
        const auto driver = sql::OpenDriver(sql::TDialect::sdSQLite, params);
        if (!create) driver->Execute("CREATE TABLE numbers (idkey INTEGER PRIMARY KEY, n INTEGER)");
        result_ = Run({TESSOMAR_IMPORT_BINARY, "--dbtype", "sqlite", "--database", params.Database,
                       "--table", "numbers", "--create", "--batch-size", "4", table},
                      "numbers.dbf", kHeaderLength + 6 * kRecordLength + 2);
        EXPECT_EQ(result_.Status, 1);
        EXPECT_THAT(result_.Err,
                    HasSubstr("Error while reading \"" + table + "\": " + std::strerror(EIO)));
        if (!driver->TableExists("numbers")) return "no table";
        return driver->QueryValue("SELECT group_concat(n) FROM numbers").value_or("");
    }

    testing::TRunResult result_;
};

TEST_F(ReadErrorImportTest, AnImportStopsWithTheFilesErrorAndSaysWhatItKept)
{
    const std::string numbers = ImportWithBadRecord7();
    // What the import says it kept is what the table holds, and it holds leading records.
    const auto kept = static_cast<int>(std::count(numbers.begin(), numbers.end(), ',') +
                                       (numbers.empty() ? 0 : 1));
    EXPECT_THAT(result_.Err, HasSubstr("importazione fallita dopo " + std::to_string(kept) +
                                       " record importati"));
    EXPECT_TRUE(std::string("101,102,103,104,105,106").starts_with(numbers)) << numbers;
}

// Record 6 is read, then moving on to record 7 fails: record 6 is kept all the same.
TEST_F(ReadErrorImportTest, AnImportKeepsEveryRecordBeforeTheOneThatCannotBeRead)
{
    EXPECT_EQ(ImportWithBadRecord7(), "101,102,103,104,105,106");
    // A table the import creates takes its columns from a walk over the data first: the
    // read fails there, and nothing is created.
    EXPECT_EQ(ImportWithBadRecord7(true), "no table");
    EXPECT_THAT(result_.Err, HasSubstr("importazione fallita dopo 0 record importati"));
}

}  // namespace
}  // namespace tessomar
