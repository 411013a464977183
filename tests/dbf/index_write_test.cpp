// Keys kept up to date in temporary copies of real index files: after every change each tag
// walks in the order of its records sorted by key (equal keys in the order they came), a
// search finds every key, and the same holds once the files are read again.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "core/errors.h"
#include "dbf/byte_order.h"
#include "dbf/dbf_file.h"
#include "dbf/index_file.h"
#include "sidecar.h"

namespace tessomar::dbf {
namespace {

namespace fs = std::filesystem;
using byte_order::GetLE16;
using byte_order::GetLE32;
using sidecar::kFixtures;

using TKey = std::vector<std::uint8_t>;
using TRecord = std::vector<std::uint8_t>;

struct TEntry {
    TKey Key;
    std::int32_t RecNo;
};

// A fixture table, its production index (when it has one) and its .ndx files.
struct TTableCase {
    std::string Table;
    std::vector<std::string> Companions;
    std::vector<std::string> NdxFiles;
};

const TTableCase kSixTags{"DBASE4_MDX_SIX_TAGS.DBF",
                          {"DBASE4_MDX_SIX_TAGS.DBT", "DBASE4_MDX_SIX_TAGS.MDX"},
                          {"DBASE4_MDX_SIX_TAGS_NAME.NDX", "DBASE4_MDX_SIX_TAGS_QTY.NDX"}};
const TTableCase kTwoTags{"DBASE4_MDX_TWO_TAGS.DBF", {"DBASE4_MDX_TWO_TAGS.MDX"}, {}};
const TTableCase kNdxCharacter{
    "dbase3_ndx_character_key.dbf", {}, {"dbase3_ndx_character_key.ndx"}};
const TTableCase kNdxNumeric{"dbase3_ndx_numeric_key.dbf", {}, {"dbase3_ndx_numeric_key.ndx"}};

std::uint32_t Mix(std::uint32_t seed) { return seed * 2654435761u ^ (seed >> 3); }

// What one index file must hold, worked out apart from the tree: each tag's entries in key
// order, a new key after the keys equal to it; a unique tag keeps the first record of a key,
// a distinct tag refuses a second one and leaves out records marked deleted.
class TIndexModel {
public:
    explicit TIndexModel(TIndexFile& file) : file_(&file), tags_(file.TagCount()) {}
    // The same file opened again.
    void Rebind(TIndexFile& file) { file_ = &file; }

    bool Insert(std::int32_t recNo, const TRecord& record, bool deletionMark = false)
    {
        return Change(recNo, nullptr, &record, deletionMark);
    }
    void Delete(std::int32_t recNo, const TRecord& record, bool deletionMark = false)
    {
        Change(recNo, &record, nullptr, deletionMark);
    }
    bool Update(std::int32_t recNo, const TRecord& before, const TRecord& after)
    {
        return Change(recNo, &before, &after, false);
    }

    // Every tag walks as the model says, both ways, and each key is found by a search.
    void Check()
    {
        for (int tag = 0; tag < file_->TagCount(); ++tag) {
            file_->SelectIndex(tag);
            SCOPED_TRACE("tag " + std::to_string(tag) + " " + file_->GetName());
            const std::vector<TEntry>& expected = tags_[static_cast<std::size_t>(tag)];
            std::vector<std::int32_t> expectedOrder;
            for (const TEntry& entry : expected) expectedOrder.push_back(entry.RecNo);
            std::vector<std::int32_t> forward;
            file_->First();
            while (file_->Next()) {
                forward.push_back(file_->PhysicalRecNo());
                const std::size_t at = forward.size() - 1;
                if (at < expected.size()) {
                    ASSERT_EQ(file_->CompareKeys(file_->CurrentKey(), expected[at].Key.data()), 0)
                        << "entry " << at;
                }
            }
            ASSERT_EQ(forward, expectedOrder);
            std::vector<std::int32_t> backward;
            file_->Last();
            while (file_->Prev()) backward.push_back(file_->PhysicalRecNo());
            std::reverse(backward.begin(), backward.end());
            ASSERT_EQ(backward, expectedOrder);
            for (std::size_t i = 0; i < expected.size(); ++i) {
                if (i > 0 && Equal(expected[i - 1].Key, expected[i].Key)) continue;
                ASSERT_TRUE(file_->SearchKey(expected[i].Key.data(), stEqual)) << "entry " << i;
                ASSERT_EQ(file_->PhysicalRecNo(), expected[i].RecNo) << "entry " << i;
            }
        }
    }

    // As Check, but equal keys may stand in any order among themselves (writers that took
    // turns).
    void CheckSameEntries()
    {
        const auto byKeyAndRecord = [](const TEntry& a, const TEntry& b) {
            return a.Key != b.Key ? a.Key < b.Key : a.RecNo < b.RecNo;
        };
        for (int tag = 0; tag < file_->TagCount(); ++tag) {
            file_->SelectIndex(tag);
            std::vector<TEntry> walked;
            file_->First();
            while (file_->Next()) {
                walked.push_back(
                    TEntry{{file_->CurrentKey(), file_->CurrentKey() + file_->KeyLen()},
                           file_->PhysicalRecNo()});
                if (walked.size() > 1) {
                    ASSERT_LE(file_->CompareKeys(walked[walked.size() - 2].Key.data(),
                                                 walked.back().Key.data()),
                              0);
                }
            }
            std::vector<TEntry> expected = tags_[static_cast<std::size_t>(tag)];
            std::sort(walked.begin(), walked.end(), byKeyAndRecord);
            std::sort(expected.begin(), expected.end(), byKeyAndRecord);
            ASSERT_EQ(walked.size(), expected.size());
            for (std::size_t i = 0; i < walked.size(); ++i) {
                ASSERT_EQ(walked[i].RecNo, expected[i].RecNo);
                ASSERT_EQ(walked[i].Key, expected[i].Key);
            }
        }
    }

private:
    bool Equal(const TKey& a, const TKey& b) const
    {
        return file_->CompareKeys(a.data(), b.data()) == 0;
    }

    TKey KeyOf(const TRecord& record)
    {
        const std::uint8_t* key = file_->ExtractKeyFromBuffer(record.data());
        return {key, key + file_->KeyLen()};
    }

    // The whole change is worked out first: a distinct tag's refusal changes nothing.
    bool Change(std::int32_t recNo, const TRecord* before, const TRecord* after, bool deletionMark)
    {
        const int selected = file_->SelectedIndex();
        std::vector<std::vector<TEntry>> next = tags_;
        for (int tag = 0; tag < file_->TagCount(); ++tag) {
            file_->SelectIndex(tag);
            const TIndexUniqueType unique = file_->TagInfo(tag).Unique;
            if (deletionMark && unique != iuDistinct) continue;
            const bool distinct = unique == iuDistinct && !deletionMark;
            std::vector<TEntry>& entries = next[static_cast<std::size_t>(tag)];
            const bool had = before != nullptr && !(distinct && (*before)[0] == '*');
            const bool wants = after != nullptr && !(distinct && (*after)[0] == '*');
            if (had && wants && Equal(KeyOf(*before), KeyOf(*after))) continue;
            if (had) {
                const TKey key = KeyOf(*before);
                std::erase_if(entries, [&](const TEntry& entry) {
                    return entry.RecNo == recNo && Equal(entry.Key, key);
                });
            }
            if (!wants) continue;
            const TKey key = KeyOf(*after);
            const auto place = std::upper_bound(
                entries.begin(), entries.end(), key, [&](const TKey& k, const TEntry& entry) {
                    return file_->CompareKeys(k.data(), entry.Key.data()) < 0;
                });
            const bool present = place != entries.begin() && Equal(std::prev(place)->Key, key);
            if (present && unique == iuDistinct) {
                file_->SelectIndex(selected);
                return false;
            }
            if (present && unique == iuUnique) continue;
            entries.insert(place, TEntry{key, recNo});
        }
        tags_ = std::move(next);
        file_->SelectIndex(selected);
        return true;
    }

    TIndexFile* file_;
    std::vector<std::vector<TEntry>> tags_;
};

// A temporary copy of a fixture table with its index files open for writing, the records as
// the test has made them, and a model of every index file.
class TWritableTable {
public:
    // `patch` changes the copies before they are opened.
    TWritableTable(const TTableCase& table, TPagedFileMode mode,
                   const std::function<void(const testing::TTempDir&)>& patch = {})
        : dir_("tessomar_index_write"), table_(table), mode_(mode)
    {
        fs::copy_file(kFixtures / table.Table, dir_.Path() / table.Table);
        for (const std::string& file : table.Companions) {
            fs::copy_file(kFixtures / file, dir_.Path() / file);
        }
        for (const std::string& file : table.NdxFiles) {
            fs::copy_file(kFixtures / file, dir_.Path() / file);
        }
        if (patch) patch(dir_);
        Open();
        TRecord record(static_cast<std::size_t>(dbf_.RecordSize()));
        for (std::int32_t recNo = 1; recNo <= dbf_.RecordCount(); ++recNo) {
            EXPECT_EQ(dbf_.ReadRecord(recNo, record.data()), dbf_.RecordSize());
            records_[recNo] = record;
        }
        template_ = records_.at(1);
        // The files were written with every record in them, in record order.
        for (std::size_t i = 0; i < indexes_.size(); ++i) {
            models_.emplace_back(*indexes_[i]);
            for (const auto& [recNo, bytes] : records_) {
                TRecord live = bytes;
                live[0] = ' ';
                models_.back().Insert(recNo, live);
            }
        }
    }

    void Open()
    {
        dbf_.SetFileName(File(table_.Table));
        dbf_.SetMode(mode_);
        dbf_.Open();
        indexes_.clear();
        if (dbf_.MdxFile() != nullptr) indexes_.push_back(dbf_.MdxFile());
        for (const std::string& file : table_.NdxFiles) {
            TIndexFile* index = dbf_.OpenIndex(File(file));
            ASSERT_NE(index, nullptr);
            indexes_.push_back(index);
        }
        ASSERT_FALSE(indexes_.empty());
        for (std::size_t i = 0; i < models_.size(); ++i) models_[i].Rebind(*indexes_.at(i));
    }

    // Written, closed and read again.
    void Reopen()
    {
        for (TIndexFile* index : indexes_) index->Flush();
        dbf_.Close();
        Open();
    }

    void Check()
    {
        for (TIndexModel& model : models_) {
            model.Check();
            if (::testing::Test::HasFatalFailure()) return;
        }
    }

    // A record with every indexed kind of field set from the seed, so that keys vary and
    // now and then repeat.
    TRecord MakeRecord(std::uint32_t seed) const
    {
        static const char* const kWords[] = {"Adams", "Baker", "Clark", "Diaz", "Evans",
                                             "Frost", "Green", "Hall",  "Iver", "Jones",
                                             "King",  "Lopez", "Moore", "Nash", "Owen"};
        TRecord record = template_;
        record[0] = ' ';
        const std::uint32_t mixed = Mix(seed);
        const TDbfFieldDefs& fields = dbf_.FieldDefs();
        for (int i = 0; i < fields.Count(); ++i) {
            const TDbfFieldDef& field = fields[i];
            const std::uint32_t h = Mix(mixed + static_cast<std::uint32_t>(i));
            std::string text;
            switch (field.NativeFieldType()) {
                case 'C':
                    text = std::string(kWords[h % 15]) + " " + std::to_string(h % 7);
                    break;
                case 'N': {
                    const int limit = field.StoredSize() - field.Precision() - 2;
                    const double span = std::pow(10.0, std::min(limit, 4));
                    const double value = static_cast<double>(h % 20000) / 20000.0 * span - span / 4;
                    char number[64];
                    std::snprintf(number, sizeof number, "%*.*f", field.StoredSize(),
                                  field.Precision(), value);
                    text = number;
                    break;
                }
                case 'D': {
                    char date[16];
                    std::snprintf(date, sizeof date, "%04u%02u%02u", 1950 + h % 60, 1 + h % 12,
                                  1 + h % 28);
                    text = date;
                    break;
                }
                default:
                    continue;
            }
            text.resize(static_cast<std::size_t>(field.StoredSize()), ' ');
            std::memcpy(record.data() + field.Offset(), text.data(), text.size());
        }
        return record;
    }

    std::int32_t NextRecNo() const { return records_.rbegin()->first + 1; }

    bool Insert(std::int32_t recNo, const TRecord& record)
    {
        bool inserted = true;
        for (std::size_t i = 0; i < indexes_.size(); ++i) {
            const bool done = indexes_[i]->Insert(recNo, record.data());
            EXPECT_FALSE(indexes_[i]->WriteError());
            EXPECT_EQ(done, models_[i].Insert(recNo, record));
            inserted = inserted && done;
        }
        if (inserted) records_[recNo] = record;
        return inserted;
    }

    bool Update(std::int32_t recNo, const TRecord& record)
    {
        bool updated = true;
        for (std::size_t i = 0; i < indexes_.size(); ++i) {
            const bool done = indexes_[i]->Update(recNo, records_.at(recNo).data(), record.data());
            EXPECT_FALSE(indexes_[i]->WriteError());
            EXPECT_EQ(done, models_[i].Update(recNo, records_.at(recNo), record));
            updated = updated && done;
        }
        if (updated) records_[recNo] = record;
        return updated;
    }

    void Delete(std::int32_t recNo)
    {
        for (std::size_t i = 0; i < indexes_.size(); ++i) {
            indexes_[i]->Delete(recNo, records_.at(recNo).data());
            EXPECT_FALSE(indexes_[i]->WriteError());
            models_[i].Delete(recNo, records_.at(recNo));
        }
        records_.erase(recNo);
    }

    void MarkDeleted(std::int32_t recNo)
    {
        TRecord& record = records_.at(recNo);
        record[0] = '*';
        for (std::size_t i = 0; i < indexes_.size(); ++i) {
            indexes_[i]->RecordDeleted(recNo, record.data());
            models_[i].Delete(recNo, record, true);
        }
    }

    bool Recall(std::int32_t recNo)
    {
        TRecord record = records_.at(recNo);
        record[0] = ' ';
        bool recalled = true;
        for (std::size_t i = 0; i < indexes_.size(); ++i) {
            const bool done = indexes_[i]->RecordRecalled(recNo, record.data());
            EXPECT_EQ(done, models_[i].Insert(recNo, record, true));
            recalled = recalled && done;
        }
        if (recalled) records_[recNo] = record;
        return recalled;
    }

    std::string File(const std::string& name) const { return dir_.File(name); }
    TIndexFile& Index(std::size_t i) { return *indexes_.at(i); }
    TIndexModel& Model(std::size_t i) { return models_.at(i); }
    const TRecord& Record(std::int32_t recNo) const { return records_.at(recNo); }
    std::vector<std::int32_t> RecNos() const
    {
        std::vector<std::int32_t> recNos;
        for (const auto& entry : records_) recNos.push_back(entry.first);
        return recNos;
    }

private:
    testing::TTempDir dir_;
    TTableCase table_;
    TPagedFileMode mode_;
    TDbfFile dbf_;
    std::vector<TIndexFile*> indexes_;
    std::vector<TIndexModel> models_;
    std::map<std::int32_t, TRecord> records_;
    TRecord template_;  // the fields no key uses
};

// The levels of a tag's tree, read from the file's bytes: the first pointers from the root
// down to a leaf.
int TreeDepth(const std::string& file, bool mdx, int tag)
{
    std::FILE* stream = std::fopen(file.c_str(), "rb");
    if (stream == nullptr) return -1;
    std::vector<std::uint8_t> bytes;
    int c = 0;
    while ((c = std::fgetc(stream)) != EOF) bytes.push_back(static_cast<std::uint8_t>(c));
    std::fclose(stream);
    std::size_t header = 0;
    if (mdx) {
        const std::size_t entryLength = bytes[26];
        header = GetLE32(&bytes[512 + entryLength + tag * entryLength]) * 512u;
    }
    const int maxKeys = GetLE16(&bytes[header + 14]);
    const int entryLength = GetLE16(&bytes[header + 18]);
    std::uint32_t page = GetLE32(&bytes[header]);
    for (int depth = 1;; ++depth) {
        const std::uint8_t* node = &bytes[page * 512u];
        const int count = GetLE16(node);
        std::uint32_t child = 0;
        if (mdx) {
            if (count < maxKeys) child = GetLE32(node + 8 + count * entryLength);
            if (child != 0) child = GetLE32(node + 8);
        } else {
            child = GetLE32(node + 4);
        }
        if (child == 0) return depth;
        page = child;
    }
}

class IndexWriteTest : public ::testing::TestWithParam<TPagedFileMode> {
protected:
    void SetUp() override
    {
        if (!fs::exists(kFixtures)) GTEST_SKIP() << "no fixture folder at " << kFixtures;
    }
};

// Inserts, key changes, unchanged keys, deletions and deletion marks on every kind of
// index the fixtures hold: .mdx tags of character, numeric and expression keys, a unique
// tag, character and numeric .ndx files.
TEST_P(IndexWriteTest, EveryIndexFollowsTheRecordsThroughEveryKindOfChange)
{
    for (const TTableCase& table : {kSixTags, kTwoTags, kNdxCharacter, kNdxNumeric}) {
        SCOPED_TRACE(table.Table);
        TWritableTable t(table, GetParam());
        t.Check();
        ASSERT_FALSE(HasFatalFailure());

        const std::int32_t first = t.NextRecNo();
        for (std::int32_t recNo = first; recNo < first + 300; ++recNo) {
            t.Insert(recNo, t.MakeRecord(static_cast<std::uint32_t>(recNo)));
        }
        t.Check();
        ASSERT_FALSE(HasFatalFailure());

        std::vector<std::int32_t> recNos = t.RecNos();
        for (std::size_t i = 0; i < recNos.size(); i += 3) {
            t.Update(recNos[i], t.MakeRecord(static_cast<std::uint32_t>(recNos[i] * 7 + 1)));
        }
        for (std::size_t i = 1; i < recNos.size(); i += 9) {
            t.Update(recNos[i], t.Record(recNos[i]));  // no key changes
        }
        t.Check();
        ASSERT_FALSE(HasFatalFailure());

        for (std::size_t i = 0; i < recNos.size(); i += 4) t.Delete(recNos[i]);
        for (std::size_t i = 2; i < recNos.size(); i += 8) t.MarkDeleted(recNos[i]);
        for (std::size_t i = 2; i < recNos.size(); i += 16) EXPECT_TRUE(t.Recall(recNos[i]));
        t.Check();
        ASSERT_FALSE(HasFatalFailure());

        t.Reopen();
        t.Check();
        ASSERT_FALSE(HasFatalFailure());
    }
}

// A 50-byte key leaves room for 18 keys in a node: the root leaf splits into a root with
// two leaves, and later that root splits under a new one.
TEST_P(IndexWriteTest, SplitsGrowTheTreeOneLevelAtATime)
{
    TWritableTable t(kTwoTags, GetParam());
    const std::string mdx = t.File("DBASE4_MDX_TWO_TAGS.MDX");
    std::vector<int> depths{TreeDepth(mdx, true, 0)};
    for (std::int32_t recNo = 4; depths.back() < 3 && recNo < 1000; ++recNo) {
        t.Insert(recNo, t.MakeRecord(static_cast<std::uint32_t>(recNo)));
        t.Index(0).Flush();
        if (const int depth = TreeDepth(mdx, true, 0); depth != depths.back()) {
            depths.push_back(depth);
        }
    }
    EXPECT_EQ(depths, (std::vector<int>{1, 2, 3}));
    t.Reopen();
    t.Check();
}

TEST_P(IndexWriteTest, DeletingEveryKeyEmptiesTheTreesAndTheyFillAgain)
{
    for (const TTableCase& table : {kTwoTags, kNdxCharacter}) {
        SCOPED_TRACE(table.Table);
        TWritableTable t(table, GetParam());
        const std::int32_t first = t.NextRecNo();
        for (std::int32_t recNo = first; recNo < first + 200; ++recNo) {
            t.Insert(recNo, t.MakeRecord(static_cast<std::uint32_t>(recNo)));
        }
        std::vector<std::int32_t> recNos = t.RecNos();
        std::shuffle(recNos.begin(), recNos.end(), std::mt19937(7));
        for (std::size_t i = 0; i < recNos.size(); ++i) {
            t.Delete(recNos[i]);
            if (i % 40 == 0) {
                t.Check();
                ASSERT_FALSE(HasFatalFailure()) << "after " << i + 1 << " deletions";
            }
        }
        t.Check();
        ASSERT_FALSE(HasFatalFailure());
        t.Index(0).First();
        EXPECT_FALSE(t.Index(0).Next());

        for (std::int32_t recNo = 1; recNo <= 40; ++recNo) {
            t.Insert(recNo, t.MakeRecord(static_cast<std::uint32_t>(recNo + 5000)));
        }
        t.Reopen();
        t.Check();
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, IndexWriteTest, ::testing::Values(pfExclusiveOpen, pfReadWriteOpen),
                         [](const auto& info) {
                             return info.param == pfExclusiveOpen ? "Exclusive" : "Shared";
                         });

class IndexWriteUniqueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(kFixtures)) GTEST_SKIP() << "no fixture folder at " << kFixtures;
    }

    // A record of the six-tag table with another record's city and name.
    static TRecord WithCityAndName(const TWritableTable& t, std::int32_t recNo, std::int32_t keyOf)
    {
        TRecord record = t.MakeRecord(static_cast<std::uint32_t>(recNo));
        std::memcpy(record.data() + 1, t.Record(keyOf).data() + 1, 35);  // NAME and CITY
        return record;
    }

    static constexpr int kCityName = 3;
};

// Only the first record of a key is in a unique tag; deleting the keys of a later record
// with that key leaves the first record's entry.
TEST_F(IndexWriteUniqueTest, UniqueTagKeepsTheFirstRecordOfAKey)
{
    TWritableTable t(kSixTags, pfExclusiveOpen);
    ASSERT_EQ(t.Index(0).TagInfo(kCityName).Unique, iuUnique);
    const std::size_t before = 120;
    EXPECT_TRUE(t.Insert(121, WithCityAndName(t, 121, 69)));
    t.Check();
    t.Delete(121);
    t.Check();
    t.Delete(69);
    t.Check();
    t.Index(0).SelectIndex(kCityName);
    EXPECT_EQ(t.Index(0).CountKeys(), static_cast<std::int32_t>(before - 1));
}

// The message a refused key left pending.
std::string PendingViolation(TIndexFile& index)
{
    try {
        index.InsertError();
    } catch (const core::EDbfError& error) {
        return error.what();
    }
    return {};
}

std::string ViolationOf(std::int32_t holder, const std::string& key)
{
    return "Key violation. (Key already present in file).\r\nIndex: CITYNAME\r\nRecord=" +
           std::to_string(holder) + " Key='" + key + "'.";
}

// Makes the six-tag file's tag whose index header is at that page distinct: its key format
// byte gets the distinct flags.
std::function<void(const testing::TTempDir&)> MadeDistinct(int headerPage)
{
    return [headerPage](const testing::TTempDir& dir) {
        std::FILE* stream = std::fopen(dir.File("DBASE4_MDX_SIX_TAGS.MDX").c_str(), "r+b");
        ASSERT_NE(stream, nullptr);
        std::fseek(stream, headerPage * 512 + 8, SEEK_SET);
        std::fputc(0x70, stream);
        std::fclose(stream);
    };
}

// The CITYNAME tag made distinct in the copy: a second record of a key is refused with the
// message naming the record that holds it, every tag is left as it was, and records marked
// deleted leave the distinct tag only.
TEST_F(IndexWriteUniqueTest, DistinctTagRefusesASecondRecordOfAKeyAndUndoesTheOtherTags)
{
    TTableCase table = kSixTags;
    table.NdxFiles.clear();
    TWritableTable t(table, pfExclusiveOpen, MadeDistinct(34));  // CITYNAME
    TIndexFile& mdx = t.Index(0);
    ASSERT_EQ(mdx.TagInfo(kCityName).Unique, iuDistinct);
    const std::string key69 = "Austin         Clark 69";

    mdx.SelectIndex(1);
    EXPECT_FALSE(t.Insert(121, WithCityAndName(t, 121, 69)));
    EXPECT_EQ(PendingViolation(mdx), ViolationOf(69, key69));
    EXPECT_EQ(mdx.SelectedIndex(), 1);
    t.Check();

    ASSERT_TRUE(t.Insert(121, t.MakeRecord(121)));
    EXPECT_FALSE(t.Update(121, WithCityAndName(t, 121, 69)));
    EXPECT_EQ(PendingViolation(mdx), ViolationOf(69, key69));
    t.Check();

    // Marked deleted, 121 leaves the distinct tag: its key is free for 122 until 121 is
    // recalled, which is refused then and leaves the other tags as they are.
    t.MarkDeleted(121);
    t.Check();
    ASSERT_TRUE(t.Insert(122, WithCityAndName(t, 122, 121)));
    EXPECT_FALSE(t.Recall(121));
    EXPECT_NE(PendingViolation(mdx).find("Record=122 "), std::string::npos);
    t.Check();

    // A new record marked deleted is not in the distinct tag, whatever its key.
    TRecord deleted = WithCityAndName(t, 123, 69);
    deleted[0] = '*';
    EXPECT_TRUE(t.Insert(123, deleted));
    t.Reopen();
    t.Check();
}

// A numeric key is told as the number it holds.
TEST_F(IndexWriteUniqueTest, AKeyViolationOfANumericTagTellsTheNumber)
{
    TTableCase table = kSixTags;
    table.NdxFiles.clear();
    TWritableTable t(table, pfExclusiveOpen, MadeDistinct(16));  // QTYTAG
    TRecord record = t.MakeRecord(121);
    std::memcpy(record.data() + 36, "        -37", 11);  // QTY
    EXPECT_FALSE(t.Insert(121, record));
    const std::string message = PendingViolation(t.Index(0));
    EXPECT_NE(message.find("\r\nIndex: QTYTAG\r\n"), std::string::npos) << message;
    EXPECT_NE(message.find(" Key='-37'."), std::string::npos) << message;
    // The file holds duplicates written before the tag was made distinct, which the model
    // would refuse: the tags are counted instead.
    for (int tag = 0; tag < t.Index(0).TagCount(); ++tag) {
        t.Index(0).SelectIndex(tag);
        EXPECT_EQ(t.Index(0).CountKeys(), 120) << "tag " << tag;
    }
}

// A key range on the selected tag stays, with the selection, while records change, and
// takes in a new record whose key lies inside it.
TEST_F(IndexWriteUniqueTest, TheSelectedTagAndItsRangeStayAcrossChanges)
{
    TTableCase table = kSixTags;
    table.NdxFiles.clear();
    TWritableTable t(table, pfExclusiveOpen);
    TIndexFile& mdx = t.Index(0);
    mdx.SelectIndex(0);  // NAME
    TKey low(20, ' ');
    TKey high(20, ' ');
    low[0] = 'C';
    high[0] = 'D';
    mdx.SetRange(low.data(), high.data(), 1);  // from "C" to the names that begin with D
    const auto walk = [&mdx] {
        std::vector<std::int32_t> recNos;
        mdx.First();
        while (mdx.Next()) {
            EXPECT_TRUE(mdx.CurrentKey()[0] == 'C' || mdx.CurrentKey()[0] == 'D');
            recNos.push_back(mdx.PhysicalRecNo());
        }
        return recNos;
    };
    const std::vector<std::int32_t> before = walk();
    ASSERT_FALSE(before.empty());

    TRecord record = t.MakeRecord(121);
    std::memcpy(record.data() + 1, "Carter", 6);
    ASSERT_TRUE(t.Insert(121, record));
    EXPECT_EQ(mdx.SelectedIndex(), 0);
    EXPECT_TRUE(mdx.RangeActive());
    std::vector<std::int32_t> after = walk();
    EXPECT_EQ(after.size(), before.size() + 1);
    EXPECT_NE(std::find(after.begin(), after.end(), 121), after.end());

    t.Delete(121);
    EXPECT_EQ(walk(), before);
}

// In a child process: inserts `count` new records' keys into the .ndx of the copy through a
// table of its own, shared with the test's.
bool InsertThroughOwnTable(const TWritableTable& t, std::int32_t from, std::int32_t count)
{
    TDbfFile dbf;
    dbf.SetFileName(t.File(kNdxCharacter.Table));
    dbf.SetMode(pfReadWriteOpen);
    dbf.Open();
    TIndexFile* index = dbf.OpenIndex(t.File(kNdxCharacter.NdxFiles[0]));
    bool ok = index != nullptr;
    for (std::int32_t recNo = from; ok && recNo < from + count; ++recNo) {
        const TRecord record = t.MakeRecord(static_cast<std::uint32_t>(recNo));
        ok = index->Insert(recNo, record.data()) && !index->WriteError();
    }
    return ok;
}

// Two processes insert into one .ndx at the same time, each through its own table: the
// writers take turns, and no key of either is lost.
TEST(IndexWriteSharedTest, TwoProcessesInsertingAtOnceLoseNoKey)
{
    if (!fs::exists(kFixtures)) GTEST_SKIP() << "no fixture folder at " << kFixtures;
    TWritableTable t(kNdxCharacter, pfReadWriteOpen);
    std::vector<pid_t> children;
    for (const std::int32_t from : {1000, 2000}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) ::_exit(InsertThroughOwnTable(t, from, 150) ? 0 : 1);
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // The same keys go into the model, one writer after the other: equal keys may stand
    // in another order, so the model is checked by its keys and their records.
    for (const std::int32_t from : {1000, 2000}) {
        for (std::int32_t recNo = from; recNo < from + 150; ++recNo) {
            t.Model(0).Insert(recNo, t.MakeRecord(static_cast<std::uint32_t>(recNo)));
        }
    }
    t.Reopen();
    t.Model(0).CheckSameEntries();
}

// While another process inserts keys (splitting nodes and growing the tree), every walk of
// this process's reader is in key order, meets each record once and misses none of those
// that were there before. While a split is written (new node, parent, left half, in that
// order), a reader that has read the new parent and the left half still full walks from
// that node's last key into the new right node, whose keys it has met already: unlocked
// readers check that a node they move into starts after the key they left and find their
// place again when it does not.
TEST(IndexWriteSharedTest, AReaderInAnotherProcessWalksAConsistentTreeWhileKeysGoIn)
{
    if (!fs::exists(kFixtures)) GTEST_SKIP() << "no fixture folder at " << kFixtures;
    TWritableTable t(kNdxCharacter, pfReadWriteOpen);
    TIndexFile& index = t.Index(0);
    index.SelectIndex(0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(InsertThroughOwnTable(t, 1000, 300) ? 0 : 1);
    int status = 0;
    int walks = 0;
    for (bool done = false; !done; ++walks) {
        done = ::waitpid(child, &status, WNOHANG) == child;
        std::set<std::int32_t> seen;
        TKey last;
        index.First();
        while (index.Next()) {
            const TKey key(index.CurrentKey(), index.CurrentKey() + index.KeyLen());
            if (!last.empty()) {
                ASSERT_LE(index.CompareKeys(last.data(), key.data()), 0)
                    << "walk " << walks << " after " << seen.size() << " records: '"
                    << std::string(last.begin(), last.begin() + 10) << "' then '"
                    << std::string(key.begin(), key.begin() + 10) << "' of record "
                    << index.PhysicalRecNo();
            }
            ASSERT_TRUE(seen.insert(index.PhysicalRecNo()).second)
                << "record " << index.PhysicalRecNo() << " met twice in walk " << walks;
            last = key;
        }
        for (std::int32_t recNo = 1; recNo <= 28; ++recNo) {
            ASSERT_EQ(seen.count(recNo), 1u) << "record " << recNo << " missed in walk " << walks;
        }
        if (done) {
            EXPECT_EQ(seen.size(), 328u);
        }
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

using TBytes = std::vector<char>;

TBytes FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteNodeBytes(const fs::path& path, std::size_t offset, const char* node)
{
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(offset));
    out.write(node, index_format::kNdxNodeSize);
}

// A writer stopped in the middle of a split leaves the new right node and the parent written
// and the left node still full. A reader walking the .ndx then, through a table of its own,
// meets every record once and in key order, whether the keys on both sides of the split are
// equal or not: it finds its place again from the root, or passes the entries it met.
TEST(IndexWriteSharedTest, AWalkMeetsEachRecordOnceWhileASplitIsHalfWritten)
{
    if (!fs::exists(kFixtures)) GTEST_SKIP() << "no fixture folder at " << kFixtures;
    TWritableTable t(kNdxCharacter, pfReadWriteOpen);
    const fs::path ndx = t.File(kNdxCharacter.NdxFiles[0]);
    TDbfFile dbf;
    dbf.SetFileName(t.File(kNdxCharacter.Table));
    dbf.SetMode(pfReadWriteOpen);
    dbf.Open();
    TIndexFile* reader = dbf.OpenIndex(ndx);
    ASSERT_NE(reader, nullptr);
    reader->SelectIndex(0);
    constexpr std::size_t kNode = index_format::kNdxNodeSize;
    const std::size_t keyLength = static_cast<std::size_t>(reader->KeyLen());
    const auto keyCount = [](const TBytes& file, std::size_t node) {
        return GetLE16(reinterpret_cast<const std::uint8_t*>(file.data() + node));
    };
    const auto isLeaf = [](const TBytes& file, std::size_t node) {
        return GetLE32(reinterpret_cast<const std::uint8_t*>(file.data() + node) +
                       index_format::kNdxNodeHeaderSize + index_format::kNdxChildOffset) == 0;
    };
    const auto key = [&](const TBytes& file, std::size_t node, int entry) {
        return file.data() + node + index_format::kNdxNodeHeaderSize +
               static_cast<std::size_t>(entry * reader->EntryLength()) +
               index_format::kNdxEntryHeaderSize;
    };

    std::set<std::int32_t> indexed;
    for (std::int32_t recNo = 1; recNo <= 28; ++recNo) indexed.insert(recNo);
    int equalSplits = 0;
    int orderedSplits = 0;
    for (std::int32_t recNo = 1000; recNo < 1200; ++recNo) {
        const TBytes before = FileBytes(ndx);
        // Few keys, each in long runs of equal keys.
        TRecord record = t.MakeRecord(static_cast<std::uint32_t>(recNo));
        const std::string name =
            "Key " + std::to_string(Mix(static_cast<std::uint32_t>(recNo)) % 4);
        std::fill(record.begin() + 1, record.begin() + 1 + keyLength, ' ');
        std::copy(name.begin(), name.end(), record.begin() + 1);
        ASSERT_TRUE(t.Insert(recNo, record));
        const TBytes after = FileBytes(ndx);
        // One split of a leaf, no new root: the one node that lost keys is the left half.
        std::size_t left = 0;
        for (std::size_t node = kNode;
             after.size() == before.size() + kNode && node < before.size(); node += kNode) {
            if (keyCount(after, node) < keyCount(before, node) && isLeaf(before, node)) left = node;
        }
        if (left != 0) {
            const std::size_t right = before.size();
            const int last = keyCount(before, left) - 1;
            const bool equal =
                std::memcmp(key(before, left, last), key(after, right, 0), keyLength) == 0;
            (equal ? equalSplits : orderedSplits) += 1;
            WriteNodeBytes(ndx, left, before.data() + left);

            std::set<std::int32_t> seen;
            TKey previous;
            reader->First();
            while (reader->Next()) {
                const TKey current(reader->CurrentKey(), reader->CurrentKey() + keyLength);
                if (!previous.empty()) {
                    ASSERT_LE(reader->CompareKeys(previous.data(), current.data()), 0)
                        << "after inserting record " << recNo;
                }
                ASSERT_TRUE(seen.insert(reader->PhysicalRecNo()).second)
                    << "record " << reader->PhysicalRecNo() << " met twice after inserting "
                    << recNo << (equal ? ", equal keys at the split" : "");
                previous = current;
            }
            for (const std::int32_t held : indexed) {
                ASSERT_EQ(seen.count(held), 1u)
                    << "record " << held << " missed after inserting " << recNo;
            }
            WriteNodeBytes(ndx, left, after.data() + left);
        }
        indexed.insert(recNo);
    }
    // The fixture's keys repeat often enough for both kinds of split.
    EXPECT_GT(equalSplits, 0) << orderedSplits;
    EXPECT_GT(orderedSplits, 0);
}

}  // namespace
}  // namespace tessomar::dbf
