// A table and its memo file from arbitrary bytes: opening either fails with the engine's
// error or gives a table whose every field of every record, memos included, reads without
// fault, both through the data file (in memory streams) and through the dataset (opened
// read-only from files in a temporary folder of this process, as the import opens it).
//
// Input: one option byte (bit 0: dBase 7 timestamps as date-time values, bit 1: the
// dataset shows deleted records, bit 2: no memo file beside the table, bit 3: the data
// file reads ahead), a 32-bit little-endian length n, then n bytes of the .dbf (fewer
// when the input ends first); whatever follows is the memo file.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/code_page.h"
#include "core/errors.h"
#include "dbf/dbf_file.h"
#include "dbf/dbf_table.h"
#include "dbf/field_codec.h"
#include "dbf/memo_file.h"
#include "dbf/stream.h"

using namespace tessomar;
using namespace tessomar::dbf;

namespace {

namespace fs = std::filesystem;

void Fill(TMemoryStream& stream, const std::uint8_t* data, std::size_t size)
{
    if (size > 0) stream.Write(data, static_cast<std::int64_t>(size));
    stream.Seek(0);
}

void WriteFile(const fs::path& path, const std::uint8_t* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// A folder of this process for one input, removed again when done.
class TTempFolder {
public:
    TTempFolder()
        : path_(fs::temp_directory_path() / ("dbf_table_fuzzer." + std::to_string(::getpid())))
    {
        fs::create_directories(path_);
    }
    ~TTempFolder() { fs::remove_all(path_); }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// Reads one field the ways the dataset and the importer do: its own type in both value
// forms, text through the table's code page where it has a converter (a dBase 7 language
// name may name any number), a memo through the memo file.
void ReadField(const TDbfFile& file, const TDbfFieldDef& def, const std::uint8_t* record,
               std::vector<std::uint8_t>& value)
{
    const TFieldCodec& codec = file.Codec();
    file.IsNullFlagSet(record, def, nfNullFlag);
    file.IsNullFlagSet(record, def, nfVarlengthFlag);
    codec.GetFieldData(def, def.FieldType(), record, nullptr, 0, false);
    for (const bool native : {false, true}) {
        value.assign(TFieldCodec::ValueSize(def, def.FieldType(), native) + 1, 0);
        const bool has =
            codec.GetFieldData(def, def.FieldType(), record, value.data(), value.size(), native);
        if (has && def.FieldType() == core::ftString && !native &&
            core::IsCodePageSupported(file.UseCodePage())) {
            const auto* text = reinterpret_cast<const char*>(value.data());
            core::ToUtf8(file.UseCodePage(), std::string_view(text, ::strnlen(text, value.size())));
        }
    }
    if (def.IsBlob()) {
        std::int32_t block = 0;
        if (codec.GetFieldData(def, core::ftInteger, record, &block, sizeof block, true) &&
            file.MemoFile() != nullptr) {
            TMemoryStream memo;
            file.MemoFile()->ReadMemo(block, memo);
        }
    }
}

void ReadThroughFile(const std::uint8_t* dbfBytes, std::size_t dbfSize,
                     const std::uint8_t* memoBytes, std::size_t memoSize, std::uint8_t options)
{
    TMemoryStream dbf;
    TMemoryStream memo;
    Fill(dbf, dbfBytes, dbfSize);
    Fill(memo, memoBytes, memoSize);
    TDbfFile file;
    file.SetMode(pfMemoryOpen);
    file.SetStream(&dbf);
    file.SetMemoStream(&memo);
    file.SetDateTimeHandling((options & 1) != 0 ? dtDateTime : dtBDETimeStamp);
    try {
        file.Open();
    } catch (const core::EDbfError&) {
        return;
    }
    file.SetBufferAhead((options & 8) != 0);
    const TDbfFieldDefs& defs = file.FieldDefs();
    std::vector<std::uint8_t> record(static_cast<std::size_t>(file.RecordSize()));
    std::vector<std::uint8_t> value;
    const std::int32_t count = file.RecordCount();
    for (std::int32_t recno = 1; recno <= count; ++recno) {
        if (file.ReadRecord(recno, record.data()) != file.RecordSize()) continue;
        for (int i = 0; i < defs.Count(); ++i) ReadField(file, defs[i], record.data(), value);
    }
}

// The walk the import makes: every visible record, every field's text, memos included.
void ReadThroughTable(const std::uint8_t* dbfBytes, std::size_t dbfSize,
                      const std::uint8_t* memoBytes, std::size_t memoSize, std::uint8_t options)
{
    const TTempFolder temp;
    const fs::path& folder = temp.Path();
    WriteFile(folder / "t.dbf", dbfBytes, dbfSize);
    if ((options & 4) == 0) {
        WriteFile(folder / "t.dbt", memoBytes, memoSize);
        WriteFile(folder / "t.fpt", memoBytes, memoSize);
    }
    TDbfTable table;
    table.SetTableName((folder / "t.dbf").string());
    table.SetReadOnly(true);
    table.SetDateTimeHandling((options & 1) != 0 ? dtDateTime : dtBDETimeStamp);
    table.SetShowDeleted((options & 2) != 0);
    try {
        table.Open();
    } catch (const core::EDbfError&) {
        return;
    }
    for (table.First(); !table.Eof(); table.Next()) {
        for (int i = 0; i < table.FieldCount(); ++i) table.Fields(i).AsString();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (size < 5) return 0;
    const std::uint8_t options = data[0];
    std::uint32_t dbfLength = 0;
    for (int i = 0; i < 4; ++i) dbfLength |= std::uint32_t{data[1 + i]} << (8 * i);
    data += 5;
    size -= 5;
    if (dbfLength > size) dbfLength = static_cast<std::uint32_t>(size);

    ReadThroughFile(data, dbfLength, data + dbfLength, size - dbfLength, options);
    ReadThroughTable(data, dbfLength, data + dbfLength, size - dbfLength, options);
    return 0;
}
