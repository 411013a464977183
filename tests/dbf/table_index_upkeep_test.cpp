// Records changed through the table dataset keep every open index current: the production
// index's six tags and two .ndx files of a real table, after appends, key-changing edits,
// deletions and recalls, in one process and in several at once.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/temp_dir.h"
#include "core/date_time.h"
#include "core/errors.h"
#include "dbf/dbf_table.h"
#include "dbf/index_file.h"
#include "sidecar.h"

namespace tessomar::dbf {
namespace {

namespace fs = std::filesystem;
using sidecar::kFixtures;
using ::testing::HasSubstr;

using TEntry = std::pair<std::vector<std::uint8_t>, std::int32_t>;  // a key and its record

const char* const kFiles[] = {"DBASE4_MDX_SIX_TAGS.DBF", "DBASE4_MDX_SIX_TAGS.DBT",
                              "DBASE4_MDX_SIX_TAGS.MDX", "DBASE4_MDX_SIX_TAGS_NAME.NDX",
                              "DBASE4_MDX_SIX_TAGS_QTY.NDX"};
// "Baker" stands twice, so different numbers can give the same name: SetRecord makes "Baker 1"
// from 1 and again from 6 (6 % 7 = 6, 6 % 5 = 1). "Adams" and "adams" differ only in case.
const char* const kNames[] = {"Adams", "Baker", "Clark 9", "Zeta", "adams", "Ölund", "Baker"};
const char* const kCities[] = {"Roma", "Milano", "Aosta", "Roma"};

class TableIndexUpkeepTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skip leaves SetUp at once, so no copy is tried when the folder is missing, and the
        // test body does not run.
        if (!fs::exists(kFixtures)) GTEST_SKIP() << "no fixtures at " << kFixtures;
        for (const char* file : kFiles) fs::copy_file(kFixtures / file, dir_.File(file));
    }

    // The production index is not opened by name here; it comes with the table, which is why
    // CheckIndexes finds eight names after only two OpenIndexFile calls.
    void Open(TDbfTable& table)
    {
        table.SetTableName(dir_.File(kFiles[0]));
        table.Open();
        table.OpenIndexFile(dir_.File(kFiles[3]));
        table.OpenIndexFile(dir_.File(kFiles[4]));
    }

    static void SetRecord(TDbfTable& table, int n)
    {
        table.FieldByName("NAME").SetValue(std::string(kNames[n % 7]) + " " +
                                           std::to_string(n % 5));
        table.FieldByName("CITY").SetValue(std::string(kCities[n % 4]));
        // Runs from -10 to 39 and repeats every 50 numbers: 0 gives -10, 1 gives 27, 2 gives 14.
        // Negative and equal quantities both occur.
        table.FieldByName("QTY").SetValue(static_cast<std::int64_t>((n * 37) % 50 - 10));
        double born = 0;
        // Month stays within 1 to 12 and day within 1 to 28, so the date exists in any year and
        // the result needs no check.
        core::TryEncodeDate(1950 + n % 60, 1 + n % 12, 1 + n % 28, born);
        table.FieldByName("BORN").SetValue(born);
    }

    static void Append(TDbfTable& table, int n)
    {
        table.Append();
        SetRecord(table, n);
        table.Post();
    }

    // Every index of the table walks its keys in order and holds exactly the keys of the
    // records (deleted ones included), each key built from the record's bytes as they are
    // now; a unique tag holds each key once.
    static void CheckIndexes(TDbfTable& table)
    {
        std::vector<std::string> names;
        table.GetIndexNames(names);
        // Six production tags plus two .ndx files. A failing ASSERT leaves only this function, so
        // the calling test goes on after it.
        ASSERT_EQ(names.size(), 8u);
        // Deleted records keep their index entries, so both the walk and the rebuilt list must see
        // them.
        table.SetShowDeleted(true);
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            table.SetIndexName(name);
            TIndexFile& index = *table.IndexFile();
            const bool unique = index.TagInfo(index.SelectedIndex()).Unique == iuUnique;
            std::vector<TEntry> walked;
            // The loop counts on First stopping ahead of the first entry, so that the first Next
            // lands on it and nothing is skipped.
            index.First();
            while (index.Next()) {
                // The key bytes are copied, so the previous entry can still be compared after Next
                // has moved on.
                walked.emplace_back(std::vector<std::uint8_t>(index.CurrentKey(),
                                                              index.CurrentKey() + index.KeyLen()),
                                    index.PhysicalRecNo());
                if (walked.size() > 1) {
                    // Equal neighbours pass here, as several records may share a key; the unique
                    // branch below asks for strictly rising keys.
                    ASSERT_LE(index.CompareKeys(walked[walked.size() - 2].first.data(),
                                                walked.back().first.data()),
                              0)
                        << "out of order at entry " << walked.size() - 1;
                }
            }
            // The second pass has to run in record order, because the unique branch looks up
            // record n at position n - 1 of the expected list.
            table.SetIndexName("");
            std::vector<TEntry> expected;
            for (table.First(); !table.Eof(); table.Next()) {
                const std::uint8_t* key = index.ExtractKeyFromBuffer(table.CurrentRecord());
                expected.emplace_back(std::vector<std::uint8_t>(key, key + index.KeyLen()),
                                      table.PhysicalRecNo());
            }
            if (unique) {
                // One entry a key, the record's key as it is now; a key whose indexed record
                // changed leaves the tag even when other records still have it.
                for (std::size_t i = 0; i < walked.size(); ++i) {
                    const TEntry& record =
                        expected.at(static_cast<std::size_t>(walked[i].second - 1));
                    ASSERT_EQ(index.CompareKeys(walked[i].first.data(), record.first.data()), 0)
                        << "record " << walked[i].second;
                    if (i > 0) {
                        ASSERT_LT(
                            index.CompareKeys(walked[i - 1].first.data(), walked[i].first.data()),
                            0);
                    }
                }
                // A unique tag may hold fewer entries than the table has records, so the
                // one-to-one comparison below does not apply to it.
                continue;
            }
            ASSERT_EQ(walked.size(), expected.size());
            // Keys are compared as the index compares them: one number may be stored in
            // more than one form.
            const auto before = [&index](const TEntry& a, const TEntry& b) {
                const int order = index.CompareKeys(a.first.data(), b.first.data());
                // Equal keys are ordered by record number, which gives both lists one definite
                // order and lets them be compared position by position.
                return order != 0 ? order < 0 : a.second < b.second;
            };
            std::sort(walked.begin(), walked.end(), before);
            std::sort(expected.begin(), expected.end(), before);
            for (std::size_t i = 0; i < walked.size(); ++i) {
                ASSERT_EQ(index.CompareKeys(walked[i].first.data(), expected[i].first.data()), 0)
                    << "entry " << i << " of record " << walked[i].second;
                ASSERT_EQ(walked[i].second, expected[i].second) << "entry " << i;
            }
        }
        table.SetShowDeleted(false);
    }

    testing::TTempDir dir_{"index_upkeep"};
};

TEST_F(TableIndexUpkeepTest, AppendsEditsDeletionsAndRecallsKeepEveryIndexInKeyOrder)
{
    TDbfTable table;
    Open(table);
    const int original = table.PhysicalRecordCount();
    for (int n = 0; n < 60; ++n) Append(table, n);
    CheckIndexes(table);

    // Record 3, for example, gets the values of number 10: name "Zeta 0", city "Aosta", quantity
    // 10.
    for (int recNo = 3; recNo <= original + 60; recNo += 9) {  // keys change, old and new records
        table.SetPhysicalRecNo(recNo);
        table.Edit();
        SetRecord(table, recNo * 3 + 1);
        table.Post();
    }
    CheckIndexes(table);

    for (int recNo = 5; recNo <= original + 60; recNo += 13) {
        table.SetPhysicalRecNo(recNo);
        table.Delete();
    }
    CheckIndexes(table);

    table.SetShowDeleted(true);
    // A step of 26 is twice the deleting step of 13, so every second deleted record is recalled
    // (5, 31, 57) and the others (18, 44) stay deleted.
    for (int recNo = 5; recNo <= original + 60; recNo += 26) {
        table.SetPhysicalRecNo(recNo);
        table.Undelete();
    }
    table.SetShowDeleted(false);
    CheckIndexes(table);

    table.Close();
    Open(table);  // the files as written
    // Deleting only flags a record, so the physical count still includes the deleted ones.
    EXPECT_EQ(table.PhysicalRecordCount(), original + 60);
    CheckIndexes(table);
}

TEST_F(TableIndexUpkeepTest, ADistinctTagRefusesADuplicateAndTheRecordStaysInInsert)
{
    // The CITYNAME tag (CITY+NAME) made distinct in the copy: its header's key format byte.
    std::FILE* mdx = std::fopen(dir_.File(kFiles[2]).c_str(), "r+b");
    ASSERT_NE(mdx, nullptr);
    // Byte 8 of the 512-byte block 34, at offset 17416. The change must be on disk before the
    // table is opened below.
    std::fseek(mdx, 34 * 512 + 8, SEEK_SET);
    std::fputc(0x70, mdx);
    std::fclose(mdx);

    TDbfTable table;
    Open(table);
    const int count = table.PhysicalRecordCount();
    table.SetPhysicalRecNo(1);
    const std::string city = table.FieldByName("CITY").AsString();
    const std::string name = table.FieldByName("NAME").AsString();
    table.Append();
    table.FieldByName("CITY").SetValue(city);
    table.FieldByName("NAME").SetValue(name);
    try {
        table.Post();
        FAIL() << "a duplicate key of a distinct tag was accepted";
    } catch (const core::EDbfError& error) {
        // Record=1 names the record that already holds the key, the one whose values were copied
        // above.
        EXPECT_THAT(error.what(), HasSubstr("Key violation. (Key already present in file).\r\n"
                                            "Index: CITYNAME\r\nRecord=1 Key='"));
    }
    // After the refusal the same record can be corrected and posted again; the count below shows
    // that the failed Post added none.
    EXPECT_EQ(table.State(), dataset::dsInsert);
    table.FieldByName("NAME").SetValue(std::string("Someone Else"));
    table.Post();
    EXPECT_EQ(table.PhysicalRecordCount(), count + 1);
    CheckIndexes(table);
}

TEST_F(TableIndexUpkeepTest, ProcessesAppendingAtOnceLeaveEveryIndexComplete)
{
    constexpr int kProcesses = 4;
    constexpr int kAppends = 150;
    int original = 0;
    {
        // This table is closed before the forks, so the children do not inherit an open table.
        TDbfTable table;
        Open(table);
        original = table.PhysicalRecordCount();
    }
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int status = 0;
            try {
                TDbfTable table;
                Open(table);
                // Each process gets its own range of numbers: 0 to 149, 150 to 299, 300 to 449 and
                // 450 to 599.
                for (int n = 0; n < kAppends; ++n) Append(table, p * kAppends + n);
            } catch (...) {
                status = 1;
            }
            // The child's table has already closed with the try block. _exit then keeps the child
            // from running on into the parent's part of the test and its cleanup.
            _exit(status);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A child ended by a signal counts as failed too, not just one that returned 1.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    TDbfTable table;
    Open(table);
    EXPECT_EQ(table.PhysicalRecordCount(), original + kProcesses * kAppends);
    CheckIndexes(table);
}

}  // namespace
}  // namespace tessomar::dbf
