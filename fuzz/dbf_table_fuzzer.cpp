// A table and its memo file from arbitrary bytes: opening either fails with the engine's
// error or gives a table whose every field of every record, memos included, reads without
// fault, both through the data file (in memory streams) and through the dataset (opened
// read-only from files in a temporary folder of this process, as the import opens it);
// opened for writing, its first records written back with their own values read back the
// same (a number with more decimals than its field declares rounded to them), and so does
// a copy of the first appended.
//
// Input: one option byte (bit 0: dBase 7 timestamps as date-time values, bit 1: the
// dataset shows deleted records, bit 2: no memo file beside the table, bit 3: the data
// file reads ahead), a 32-bit little-endian length n, then n bytes of the .dbf (fewer
// when the input ends first); whatever follows is the memo file.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/code_page.h"
#include "core/date_text.h"
#include "core/errors.h"
#include "core/field_type.h"
#include "dataset/errors.h"
#include "dbf/dbf_file.h"
#include "dbf/dbf_table.h"
#include "dbf/field_codec.h"
#include "dbf/field_letters.h"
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

bool AsNumber(const dataset::TFieldValue& value, double& number)
{
    if (const auto* d = std::get_if<double>(&value)) {
        number = *d;
    } else if (const auto* i = std::get_if<std::int64_t>(&value)) {
        number = static_cast<double>(*i);
    } else if (const auto* decimal = std::get_if<dataset::TDecimal>(&value)) {
        number = dataset::DecimalToFloat(*decimal);
    } else {
        return false;
    }
    return true;
}

// Text as a field gives it back: without the blanks and NUL bytes that pad it.
std::string Unpadded(std::string text)
{
    const std::size_t end = text.find_last_not_of(std::string_view(" \0", 2));
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

// Values that mean the same: equal, text but for its padding (blank text is no value),
// numbers within rounding of each other (a number may come back in another form, digits
// for a double), a date no calendar holds read back as none.
bool SameValue(const dataset::TFieldValue& before, const dataset::TFieldValue& after,
               core::TFieldType type)
{
    if (before == after) return true;
    const auto* text = std::get_if<std::string>(&before);
    if (text != nullptr && type != core::ftBytes && type != core::ftVarBytes) {
        const auto* back = std::get_if<std::string>(&after);
        return Unpadded(*text) == (back ? Unpadded(*back) : std::string());
    }
    double x = 0;
    double y = 0;
    if (AsNumber(before, x) && dataset::IsNullValue(after)) {
        return (type == core::ftDate || type == core::ftDateTime) &&
               core::FormatIsoDateTime(x).empty();
    }
    if (!AsNumber(before, x) || !AsNumber(after, y)) return false;
    return (std::isnan(x) && std::isnan(y)) ||
           std::fabs(x - y) <= 1e-6 * std::max(1.0, std::fabs(x));
}

// The decimal places of a number's digits.
int Places(const std::string& digits)
{
    const std::size_t point = digits.find('.');
    return point == std::string::npos ? 0 : static_cast<int>(digits.size() - point - 1);
}

// A number's digits as a count of 10^-places (no fewer than its own): "-1.5" at 2 places
// is -150. Digits fields are at most 20 characters, far within the range.
__int128 Scaled(const std::string& digits, int places)
{
    __int128 value = 0;
    for (const char c : digits) {
        if (c >= '0' && c <= '9') value = value * 10 + (c - '0');
    }
    for (int k = Places(digits); k < places; ++k) value *= 10;
    return digits.starts_with('-') ? -value : value;
}

// A number stored in digits with more decimals than its field declares (another program
// wrote them) is written rounded half away from zero to the field's decimals, as the
// format keeps numbers: it reads back with exactly those decimals, the one such number
// within half a unit of the last decimal, a tie going away from zero.
bool RoundedToField(const dataset::TDecimal& before, const dataset::TFieldValue& after,
                    int decimals)
{
    if (!std::holds_alternative<dataset::TDecimal>(after) &&
        !std::holds_alternative<std::int64_t>(after)) {
        return false;
    }
    const std::string back = dataset::ValueToText(after);
    if (Places(back) != decimals) return false;
    const int places = Places(before.Text);
    __int128 unit = 1;
    for (int k = decimals; k < places; ++k) unit *= 10;
    const __int128 written = Scaled(before.Text, places);
    const __int128 read = Scaled(back, places);
    const __int128 x = written < 0 ? -written : written;
    const __int128 y = read < 0 ? -read : read;
    return (read == 0 || (read < 0) == (written < 0)) && 2 * y - unit <= 2 * x &&
           2 * x < 2 * y + unit;
}

// The fields a program writes: not memos (their own files), not the lock field, not the
// null flags (shown when the file does not mark them a system column; their bits follow
// the other fields' values), not autoincrement values (the file hands them out).
bool Writable(const TDbfTable& table, const dataset::TField& field)
{
    const TDbfFieldDef& def = table.DbfFieldDef(field);
    return !core::IsBlobType(field.DataType()) && !def.IsLockField() &&
           &def != table.DbfFile()->NullField() && field.DataType() != core::ftAutoInc &&
           def.AutoIncNext() == 0;
}

// Writes the current record back with the values it holds (or appends a copy of it): where
// the engine takes the values, it reads back what was written. A value a field cannot take
// again (a number stored wider than its field allows) is refused with an error, no fault.
void RewriteCurrent(TDbfTable& table, bool append)
{
    std::vector<dataset::TFieldValue> values;
    for (int i = 0; i < table.FieldCount(); ++i) values.push_back(table.Fields(i).Value());
    try {
        append ? table.Append() : table.Edit();
        for (int i = 0; i < table.FieldCount(); ++i) {
            if (Writable(table, table.Fields(i))) table.Fields(i).SetValue(values[i]);
        }
        table.Post();
    } catch (const core::EDbfError&) {
        table.Cancel();
        return;
    } catch (const dataset::EDatabaseError&) {
        table.Cancel();
        return;
    }
    // A damaged table may end its records before the one appended: nothing to read back.
    if (append && table.PhysicalRecNo() != table.PhysicalRecordCount()) return;
    for (int i = 0; i < table.FieldCount(); ++i) {
        const dataset::TField& field = table.Fields(i);
        const auto* text = std::get_if<std::string>(&values[i]);
        // Text is written up to a NUL byte.
        const bool cut = text && field.DataType() != core::ftBytes &&
                         field.DataType() != core::ftVarBytes &&
                         Unpadded(*text).find('\0') != std::string::npos;
        if (!Writable(table, field) || cut) continue;
        const TDbfFieldDef& def = table.DbfFieldDef(field);
        const auto* decimal = std::get_if<dataset::TDecimal>(&values[i]);
        const bool rounded = def.Encoding() == field_letters::veDigits && decimal != nullptr &&
                             Places(decimal->Text) > def.Precision();
        if (rounded ? !RoundedToField(*decimal, field.Value(), def.Precision())
                    : !SameValue(values[i], field.Value(), field.DataType())) {
            __builtin_trap();
        }
    }
}

// The table opened for writing from files of its own: its first records written back, a
// copy of the first appended.
void WriteThroughTable(const std::uint8_t* dbfBytes, std::size_t dbfSize,
                       const std::uint8_t* memoBytes, std::size_t memoSize)
{
    const TTempFolder temp;
    const fs::path& folder = temp.Path();
    WriteFile(folder / "t.dbf", dbfBytes, dbfSize);
    WriteFile(folder / "t.dbt", memoBytes, memoSize);
    WriteFile(folder / "t.fpt", memoBytes, memoSize);
    TDbfTable table;
    table.SetTableName((folder / "t.dbf").string());
    try {
        table.Open();
    } catch (const core::EDbfError&) {
        return;
    }
    if (!table.CanModify()) return;
    constexpr int kRecords = 4;
    table.First();
    for (int n = 0; n < kRecords && !table.Eof(); ++n, table.Next()) RewriteCurrent(table, false);
    table.First();
    if (!table.Eof()) RewriteCurrent(table, true);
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
    WriteThroughTable(data, dbfLength, data + dbfLength, size - dbfLength);
    return 0;
}
