// TDbfTable's editing: records locked while edited, new records appended, deletion marks
// set and cleared, field values encoded into the record image and memos written through
// the blob streams.

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/date_text.h"
#include "core/errors.h"
#include "dataset/errors.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_table.h"
#include "dbf/field_text.h"

namespace tessomar::dbf {

using namespace core;
using dataset::TField;
using dataset::TFieldValue;

namespace {

// A number as a dataset value: integers and exact decimals as they are, text read as a
// decimal number.
TFieldValue NumericValue(const TFieldValue& value, const std::string& fieldName)
{
    const auto* text = std::get_if<std::string>(&value);
    if (text == nullptr) return value;
    double number = 0;
    const char* end = text->data() + text->size();
    const auto [stop, error] = std::from_chars(text->data(), end, number);
    if (error != std::errc() || stop != end) {
        throw EDbfError("\"" + *text + "\" is not a number for field " + fieldName + ".");
    }
    return number;
}

double AsDouble(const TFieldValue& value)
{
    if (const auto* d = std::get_if<double>(&value)) return *d;
    if (const auto* i = std::get_if<std::int64_t>(&value)) return static_cast<double>(*i);
    if (const auto* b = std::get_if<bool>(&value)) return *b ? 1 : 0;
    if (const auto* decimal = std::get_if<dataset::TDecimal>(&value)) {
        return dataset::DecimalToFloat(*decimal);
    }
    return 0;
}

std::int64_t AsInteger(const TFieldValue& value)
{
    if (const auto* i = std::get_if<std::int64_t>(&value)) return *i;
    if (const auto* b = std::get_if<bool>(&value)) return *b ? 1 : 0;
    return static_cast<std::int64_t>(AsDouble(value));
}

// Adds one unit in the last place to the digits of a decimal without its sign ("9.99"
// gives "10.00").
void AddLastUnit(std::string& digits)
{
    for (std::size_t k = digits.size(); k-- > 0;) {
        if (digits[k] == '.') continue;
        if (digits[k] != '9') {
            ++digits[k];
            return;
        }
        digits[k] = '0';
    }
    digits.insert(0, 1, '1');
}

// The digits of an exact decimal with exactly `decimals` places: padded with zeros, or
// rounded half away from zero on its own digits; no minus sign for a value that rounds
// to zero.
std::string DecimalDigits(const dataset::TDecimal& value, int decimals)
{
    const bool negative = value.Text.starts_with('-');
    std::string digits = value.Text.substr(negative ? 1 : 0);
    std::size_t point = digits.find('.');
    if (point == std::string::npos) {
        point = digits.size();
        digits += '.';
    }
    const std::size_t end = point + 1 + static_cast<std::size_t>(decimals);
    const bool up = digits.size() > end && digits[end] >= '5';
    digits.resize(end, '0');
    if (up) AddLastUnit(digits);
    if (decimals == 0) digits.pop_back();
    const bool zero = digits.find_first_of("123456789") == std::string::npos;
    return negative && !zero ? '-' + digits : digits;
}

// A number rounded to `decimals` places, as digits, as the record codec writes it; no
// minus sign for a value that rounds to zero. Not-a-number and infinities give the texts
// "nan" and "inf", which no field takes.
std::string FixedPointText(double value, int decimals)
{
    if (!std::isfinite(value)) return std::to_string(value);
    std::array<char, field_text::kFixedPointCapacity> text;
    return std::string(text.data(), field_text::FormatFixedPoint(value, decimals, text));
}

// A number with exactly `decimals` places: exact decimals and integers on their own
// digits, other numbers as the record codec rounds them.
std::string NumberDigits(const TFieldValue& value, int decimals)
{
    if (const auto* decimal = std::get_if<dataset::TDecimal>(&value)) {
        return DecimalDigits(*decimal, decimals);
    }
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        return DecimalDigits({std::to_string(*integer)}, decimals);
    }
    return FixedPointText(AsDouble(value), decimals);
}

// A currency value in ten-thousandths: exact decimals and integers on their own digits,
// other numbers as the record codec rounds them.
std::int64_t CurrencyAmount(const TFieldValue& value, const std::string& fieldName)
{
    constexpr int kPlaces = 4;
    std::string digits = NumberDigits(value, kPlaces);
    std::erase(digits, '.');
    std::int64_t amount = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), amount);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        throw EDbfError("Value " + dataset::ValueToText(value) + " does not fit field " +
                        fieldName + ".");
    }
    return amount;
}

}  // namespace

TDbfRecordBuffer& TDbfTable::EditBuffer()
{
    CheckActive();
    auto* buffer = static_cast<TDbfRecordBuffer*>(ActiveBuffer());
    if (buffer == nullptr || !dbfFile_) {
        throw dataset::EDatabaseError("Dataset not in edit or insert mode");
    }
    return *buffer;
}

void TDbfTable::InternalEdit()
{
    TDbfRecordBuffer& buffer = EditBuffer();
    ForgetBlobChanges();
    dbfFile_->LockRecord(buffer.PhysicalRecNo, buffer.Record.data());
    editRecNo_ = buffer.PhysicalRecNo;
}

void TDbfTable::InternalCancel()
{
    ForgetBlobChanges();
    if (editRecNo_ > 0 && dbfFile_) dbfFile_->UnlockPage(editRecNo_);
    editRecNo_ = -1;
}

void TDbfTable::InternalPost()
{
    TDbfRecordBuffer& buffer = EditBuffer();
    CommitBlobs(buffer);
    if (State() == dataset::dsEdit) {
        dbfFile_->UnlockRecord(editRecNo_, buffer.Record.data());
        editRecNo_ = -1;
    } else {
        const std::int32_t recNo = dbfFile_->Insert(buffer.Record.data());
        buffer.PhysicalRecNo = recNo;
        if (recNo > 0 && cursor_) cursor_->SetPhysicalRecNo(recNo);
    }
    posting_ = true;
    postedRecord_ = std::make_unique<TDbfRecordBuffer>(buffer);
}

void TDbfTable::InternalDelete()
{
    TDbfRecordBuffer& buffer = EditBuffer();
    const std::int32_t recNo = buffer.PhysicalRecNo;
    std::uint8_t* record = buffer.Record.data();
    dbfFile_->LockRecord(recNo, record);
    record[0] = dbf_format::kRecordDeleted;
    try {
        dbfFile_->RecordDeleted(recNo, record);
        dbfFile_->UnlockRecord(recNo, record);
    } catch (...) {
        // The record stays as it is on disk, and its keys count again.
        record[0] = dbf_format::kRecordActive;
        dbfFile_->RecordRecalled(recNo, record);
        dbfFile_->UnlockPage(recNo);
        throw;
    }
}

void TDbfTable::Undelete()
{
    if (State() != dataset::dsEdit) Edit();
    TDbfRecordBuffer& buffer = EditBuffer();
    std::uint8_t* record = buffer.Record.data();
    if (buffer.Record.empty() || record[0] != dbf_format::kRecordDeleted) return;
    record[0] = dbf_format::kRecordActive;
    try {
        dbfFile_->RecordRecalled(editRecNo_, record);
    } catch (...) {
        record[0] = dbf_format::kRecordDeleted;
        throw;
    }
    dbfFile_->ResetError();
    dbfFile_->WriteRecord(editRecNo_, record);
    if (dbfFile_->WriteError()) {
        const std::string message = dbfFile_->WriteErrorMessage();
        dbfFile_->ResetError();
        record[0] = dbf_format::kRecordDeleted;
        dbfFile_->RecordDeleted(editRecNo_, record);
        throw EDbfWriteError(message);
    }
}

void TDbfTable::SetFieldData(const TField& field, const TFieldValue& value)
{
    if (IsBlobType(field.DataType())) {
        WriteBlobValue(field, value);
        return;
    }
    TDbfRecordBuffer& buffer = EditBuffer();
    const int index = fieldMap_.at(static_cast<std::size_t>(field.Index()));
    const TDbfFieldDef& def = dbfFile_->FieldDefs()[index];
    const TFieldType type = field.DataType();
    std::uint8_t* record = buffer.Record.data();
    if (dataset::IsNullValue(value)) {
        dbfFile_->SetFieldData(index, type, nullptr, 0, record, true);
        return;
    }
    switch (type) {
        case ftString:
        case ftFixedChar:
        case ftWideString:
        case ftBytes: {
            const std::string text = dataset::ValueToText(value);
            dbfFile_->SetFieldData(index, type, text.c_str(), text.size(), record, true);
            return;
        }
        case ftVarBytes: {
            // The bytes go with their 16-bit length in front.
            const std::string bytes = dataset::ValueToText(value);
            const auto length = static_cast<std::uint16_t>(
                std::min<std::size_t>(bytes.size(), std::numeric_limits<std::uint16_t>::max()));
            std::string source(2, '\0');
            std::memcpy(source.data(), &length, sizeof length);
            source.append(bytes, 0, length);
            dbfFile_->SetFieldData(index, type, source.data(), source.size(), record, true);
            return;
        }
        default:
            break;
    }
    const TFieldValue number = NumericValue(value, field.FieldName());
    const auto bytes = std::span<std::uint8_t>(
        record + def.Offset(), static_cast<std::size_t>(dbfFile_->BytesInRecord(def)));
    // A date cut to a field too short for it would read back as another date, or as none.
    if (def.Encoding() == field_letters::veDate && bytes.size() < dbf_format::kDateSize) {
        const std::string date = FormatIsoDate(AsDouble(number));
        throw EDbfError("Value " + (date.empty() ? dataset::ValueToText(value) : date) +
                        " does not fit field " + field.FieldName() + ".");
    }
    // Numbers stored in digits keep every digit of an exact value that the field's decimals
    // hold; one too wide for the field is refused rather than cut.
    std::string digits;
    if (def.Encoding() == field_letters::veDigits) digits = NumberDigits(number, def.Precision());
    if (!digits.empty()) {
        if (digits.size() > bytes.size() || digits.find_first_of("ni") != std::string::npos) {
            throw EDbfError("Value " + digits + " does not fit field " + field.FieldName() + ".");
        }
        std::fill(bytes.begin(), bytes.end(), dbf_format::kBlank);
        std::memcpy(bytes.data() + bytes.size() - digits.size(), digits.data(), digits.size());
        if (dbfFile_->NullField() != nullptr && def.NullPosition() >= 0) {
            dbfFile_->UpdateNullField(record, def, unfClear, nfNullFlag);
        }
        return;
    }
    if (def.Encoding() == field_letters::veCurrency) {
        // Currency is stored as an amount of ten-thousandths, exact for exact values.
        const std::int64_t amount = CurrencyAmount(number, field.FieldName());
        dbfFile_->SetFieldData(index, ftBCD, &amount, sizeof amount, record, true);
        return;
    }
    switch (type) {
        case ftSmallint:
        case ftBoolean: {
            const auto v = static_cast<std::int16_t>(AsInteger(number));
            dbfFile_->SetFieldData(index, type, &v, sizeof v, record, true);
            break;
        }
        case ftInteger:
        case ftAutoInc: {
            const auto v = static_cast<std::int32_t>(AsInteger(number));
            dbfFile_->SetFieldData(index, type, &v, sizeof v, record, true);
            break;
        }
        case ftLargeint: {
            const std::int64_t v = AsInteger(number);
            dbfFile_->SetFieldData(index, type, &v, sizeof v, record, true);
            break;
        }
        default: {
            const double v = AsDouble(number);
            dbfFile_->SetFieldData(index, type, &v, sizeof v, record, false);
            break;
        }
    }
}

void TDbfTable::WriteBlobValue(const TField& field, const TFieldValue& value)
{
    const std::shared_ptr<TDbfBlobStream> stream = BlobStream(field, bmWrite);
    if (dataset::IsNullValue(value)) return;
    const std::string bytes = dataset::ValueToText(value);
    stream->Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

void TDbfTable::ForgetBlobChanges()
{
    for (const std::shared_ptr<TDbfBlobStream>& stream : blobStreams_) {
        if (stream && stream->Dirty()) {
            stream->Clear();
            stream->SetBlockNo(0);
            stream->SetReadSize(0);
            stream->SetDirty(false);
        }
    }
}

void TDbfTable::CommitBlobs(TDbfRecordBuffer& buffer)
{
    TMemoFile* memo = dbfFile_->MemoFile();
    for (std::size_t index = 0; index < blobStreams_.size(); ++index) {
        const std::shared_ptr<TDbfBlobStream>& stream = blobStreams_[index];
        if (!stream || !stream->Dirty()) continue;
        stream->SetSize(stream->Position());
        std::int32_t block = 0;
        if (stream->Size() > 0) {
            if (memo == nullptr || !memo->Opened()) {
                throw EDbfError("The table has no memo file to write memos into.");
            }
            memo->WriteMemo(block, 0, *stream);
        }
        const int field = static_cast<int>(index);
        std::uint8_t* record = buffer.Record.data();
        const TFieldType type = dbfFile_->FieldDefs()[field].FieldType();
        if (block == 0) {
            dbfFile_->SetFieldData(field, type, nullptr, 0, record, true);
        } else {
            dbfFile_->SetFieldData(field, ftInteger, &block, sizeof block, record, true);
        }
        stream->SetBlockNo(block);
        stream->SetReadSize(static_cast<std::int32_t>(stream->Size()));
        stream->SetDirty(false);
    }
}

}  // namespace tessomar::dbf
