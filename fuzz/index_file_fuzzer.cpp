// An index file from arbitrary bytes, opened beside a small table and walked: it opens or
// is refused with the engine's error, and every usable tag is walked both ways (the walks
// must end), searched for each key met and limited to a range, without a fault. Opened for
// writing, the table's keys are also deleted, inserted again and added to (enough to split
// small nodes) before the walk.
//
// Input: one byte choosing the form (bit 0 clear: .ndx, set: .mdx; bit 1 set: opened for
// writing), then the index file. The
// table has the fields the seeds' key expressions name (NAME, QTY, TEST1, TEST2, V1,
// FIELD1) and a few records.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "dbf/dbf_file.h"
#include "dbf/index_file.h"

using namespace tessomar;
using namespace tessomar::dbf;

namespace {

// No walk of a file this small can pass more entries than this.
constexpr int kMaxSteps = 1 << 16;

struct TField {
    const char* Name;
    char Letter;
    int Length;
};
constexpr TField kFields[] = {{"NAME", 'C', 20},  {"QTY", 'N', 11}, {"TEST1", 'C', 50},
                              {"TEST2", 'N', 10}, {"V1", 'C', 78},  {"FIELD1", 'N', 10}};

std::string TableBytes()
{
    int recordLength = 1;
    for (const TField& field : kFields) recordLength += field.Length;
    const int fieldCount = sizeof kFields / sizeof kFields[0];
    const int headerLength = 32 + 32 * fieldCount + 1;
    const int records = 4;
    std::string bytes(static_cast<std::size_t>(headerLength), '\0');
    bytes[0] = 0x03;
    bytes[4] = static_cast<char>(records);
    bytes[8] = static_cast<char>(headerLength & 0xFF);
    bytes[9] = static_cast<char>(headerLength >> 8);
    bytes[10] = static_cast<char>(recordLength & 0xFF);
    bytes[11] = static_cast<char>(recordLength >> 8);
    for (int i = 0; i < fieldCount; ++i) {
        char* descriptor = &bytes[static_cast<std::size_t>(32 + 32 * i)];
        std::snprintf(descriptor, 11, "%s", kFields[i].Name);
        descriptor[11] = kFields[i].Letter;
        descriptor[16] = static_cast<char>(kFields[i].Length);
    }
    bytes.back() = 0x0D;
    for (int r = 0; r < records; ++r) {
        std::string record(static_cast<std::size_t>(recordLength), ' ');
        record[1] = static_cast<char>('A' + r);
        record[22] = static_cast<char>('0' + r);
        bytes += record;
    }
    return bytes + '\x1A';
}

const std::string& Folder()
{
    static const std::string folder = [] {
        char path[] = "/tmp/index_file_fuzzer.XXXXXX";
        if (::mkdtemp(path) == nullptr) std::abort();
        std::ofstream(std::string(path) + "/t.dbf", std::ios::binary) << TableBytes();
        return std::string(path);
    }();
    return folder;
}

void Walk(TIndexFile& index)
{
    std::vector<std::vector<std::uint8_t>> keys;
    index.First();
    for (int steps = 0; index.Next(); ++steps) {
        if (steps > kMaxSteps) std::abort();
        if (keys.size() < 8)
            keys.emplace_back(index.CurrentKey(), index.CurrentKey() + index.KeyLen());
    }
    index.Last();
    for (int steps = 0; index.Prev(); ++steps) {
        if (steps > kMaxSteps) std::abort();
    }
    for (const std::vector<std::uint8_t>& key : keys) {
        index.SearchKey(key.data(), stEqual);
        index.SearchKey(key.data(), stGreater);
    }
    if (keys.size() >= 2) {
        index.SetRange(keys.front().data(), keys.back().data());
        index.First();
        for (int steps = 0; index.Next(); ++steps) {
            if (steps > kMaxSteps) std::abort();
        }
        index.CancelRange();
    }
}

void Change(TDbfFile& table, TIndexFile& index)
{
    std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()));
    for (std::int32_t recNo = 1; recNo <= 4; ++recNo) {
        if (table.ReadRecord(recNo, record.data()) != table.RecordSize()) return;
        index.Delete(recNo, record.data());
        index.Insert(recNo, record.data());
    }
    for (std::int32_t recNo = 5; recNo < 45; ++recNo) {
        for (std::size_t i = 1; i < record.size(); i += 7) {
            record[i] = static_cast<std::uint8_t>('0' + (recNo * 7 + static_cast<int>(i)) % 10);
        }
        if (!index.Insert(recNo, record.data())) index.Update(recNo, record.data(), record.data());
        if (recNo % 3 == 0) index.RecordDeleted(recNo, record.data());
        if (recNo % 5 == 0) index.Delete(recNo, record.data());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const std::string name = Folder() + (data[0] % 2 ? "/i.mdx" : "/i.ndx");
    std::ofstream(name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    TDbfFile table;
    table.SetFileName(Folder() + "/t.dbf");
    const bool write = (data[0] & 2) != 0;
    table.SetMode(write ? pfExclusiveOpen : pfReadOnly);
    table.Open();
    try {
        TIndexFile* index = table.OpenIndex(name);
        if (index == nullptr) return 0;
        for (int tag = 0; tag < index->TagCount(); ++tag) {
            if (!index->TagInfo(tag).Error.empty()) continue;
            try {
                index->SelectIndex(tag);
                if (write) Change(table, *index);
                Walk(*index);
            } catch (const core::EDbfError&) {
                // A damaged node met in this tag's walk; the other tags are walked still.
            }
        }
    } catch (const core::EDbfError&) {
        // Refused: what the engine must do with a file it cannot use.
    }
    return 0;
}
