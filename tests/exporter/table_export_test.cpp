#include "exporter/table_export.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/temp_dir.h"

namespace tessomar::exporter {
namespace {

namespace fs = std::filesystem;

std::string ReadWhole(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A file that appears under the new table's name, or its memo's, while the export writes is
// kept as it is: the export fails and leaves nothing of its own behind.
TEST(TableExportTest, FileAppearingMeanwhileIsNotReplaced)
{
    for (const char* appearing : {"late.dbf", "late.dbt"}) {
        SCOPED_TRACE(appearing);
        testing::TTempDir dir("tessomar_export");
        sql::TConnectionParams params;
        params.Database = dir.File("source.db");
        const auto driver = sql::OpenDriver(sql::TDialect::sdSQLite, params);
        // Rows enough for progress to be told before the end; notes long enough for a memo.
        driver->Execute("CREATE TABLE t (n INTEGER, note TEXT)");
        driver->Execute(
            "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 5000) "
            "INSERT INTO t SELECT i, printf('%0300d', i) FROM k");
        const std::string out = dir.File("late.dbf");
        TTableExport job(*driver, {"t", out, 4, 1252});
        try {
            job.Run([&](std::int64_t rows) {
                if (rows < 5000) std::ofstream(dir.File(appearing)) << "keep";
            });
            ADD_FAILURE() << "the export replaced " << appearing;
        } catch (const EExportError& e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr("esiste già"));
        }
        EXPECT_EQ(ReadWhole(dir.File(appearing)), "keep");
        for (const auto& entry : fs::directory_iterator(dir.Path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "source.db" || name == appearing) << name << " left behind";
        }
    }
}

}  // namespace
}  // namespace tessomar::exporter
