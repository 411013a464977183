// TDbfTable's field values: decoded from the record image, memo and blob contents
// through the per-field streams.

#include <cstring>
#include <sstream>

#include "dataset/errors.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_table.h"

namespace tessomar::dbf {

using namespace core;
using dataset::TField;
using dataset::TFieldValue;

bool TDbfTable::GetFieldData(const TField& field, void* destination, std::size_t size) const
{
    const TDbfRecordBuffer* buffer = WorkBuffer();
    if (buffer == nullptr || !dbfFile_) {
        return false;
    }
    return dbfFile_->GetFieldData(fieldMap_.at(static_cast<std::size_t>(field.Index())),
                                  field.DataType(), buffer->record.data(), destination, size, true);
}

template <typename T>
bool TDbfTable::Decode(const TField& field, TFieldType type, T& value) const
{
    const TDbfRecordBuffer* buffer = WorkBuffer();
    // Dates are handed over as date-time values, not day numbers.
    return dbfFile_->GetFieldData(fieldMap_[static_cast<std::size_t>(field.Index())], type,
                                  buffer->record.data(), &value, sizeof value, false);
}

TFieldValue TDbfTable::GetFieldData(const TField& field) const
{
    const TDbfRecordBuffer* buffer = WorkBuffer();
    if (buffer == nullptr || !dbfFile_) {
        return std::monostate{};
    }
    const TFieldType type = field.DataType();
    if (IsBlobType(type)) {
        return BlobValue(field);
    }
    switch (type) {
        case ftSmallint: {
            std::int16_t value = 0;
            return Decode(field, type, value) ? TFieldValue(std::int64_t{value}) : std::monostate{};
        }
        case ftInteger:
        case ftAutoInc: {
            std::int32_t value = 0;
            return Decode(field, type, value) ? TFieldValue(std::int64_t{value}) : std::monostate{};
        }
        case ftLargeint: {
            std::int64_t value = 0;
            return Decode(field, type, value) ? TFieldValue(value) : std::monostate{};
        }
        case ftBCD: {
            std::int64_t value = 0;
            return Decode(field, type, value)
                       ? TFieldValue(static_cast<double>(value) / dbf_format::kCurrencyScale)
                       : std::monostate{};
        }
        case ftBoolean: {
            std::int16_t value = 0;
            return Decode(field, type, value) ? TFieldValue(value != 0) : std::monostate{};
        }
        case ftFloat:
        case ftCurrency:
        case ftDate:
        case ftDateTime: {
            double value = 0;
            return Decode(field, type, value) ? TFieldValue(value) : std::monostate{};
        }
        default:
            break;
    }
    // Text and bytes: as stored, without translation.
    const TDbfFieldDef& def = DbfFieldDef(field);
    std::string bytes(TFieldCodec::ValueSize(def, type, true), '\0');
    const std::size_t index = fieldMap_[static_cast<std::size_t>(field.Index())];
    if (!dbfFile_->GetFieldData(static_cast<int>(index), type, buffer->record.data(), bytes.data(),
                                bytes.size(), true)) {
        return std::monostate{};
    }
    if (type == ftVarBytes) {
        std::uint16_t length = 0;
        std::memcpy(&length, bytes.data(), sizeof length);
        return bytes.substr(sizeof length, length);
    }
    if (type != ftBytes) {
        bytes.resize(std::strlen(bytes.c_str()));
    }
    return bytes;
}

TFieldValue TDbfTable::BlobValue(const TField& field) const
{
    const std::shared_ptr<TDbfBlobStream> stream = BlobStream(field, bmRead);
    if (stream->BlockNo() == 0 && stream->Size() == 0) {
        return std::monostate{};
    }
    return std::string(stream->Contents());
}

std::unique_ptr<std::istream> TDbfTable::CreateBlobStream(const TField& field) const
{
    if (!IsBlobType(field.DataType())) {
        return TDataSet::CreateBlobStream(field);
    }
    return std::make_unique<std::istringstream>(std::string(BlobStream(field, bmRead)->Contents()));
}

std::shared_ptr<TDbfBlobStream> TDbfTable::CreateBlobStream(const TField& field,
                                                            TBlobStreamMode mode)
{
    return BlobStream(field, mode);
}

std::shared_ptr<TDbfBlobStream> TDbfTable::BlobStream(const TField& field,
                                                      TBlobStreamMode mode) const
{
    CheckActive();
    if (mode != bmRead && State() != dataset::dsEdit && State() != dataset::dsInsert) {
        throw dataset::EDatabaseError("Dataset not in edit or insert mode");
    }
    const std::size_t index = fieldMap_.at(static_cast<std::size_t>(field.Index()));
    std::shared_ptr<TDbfBlobStream>& slot = blobStreams_.at(index);
    if (!slot) {
        slot = std::make_shared<TDbfBlobStream>();
    }
    const TDbfRecordBuffer* buffer = WorkBuffer();
    std::int32_t block = 0;
    const bool hasBlock = buffer != nullptr &&
                          dbfFile_->GetFieldData(static_cast<int>(index), ftInteger,
                                                 buffer->record.data(), &block, sizeof block, true);
    if (hasBlock) {
        if (mode == bmWrite) {
            slot->Clear();
        } else if (block != slot->BlockNo()) {
            slot->Clear();
            if (TMemoFile* memo = dbfFile_->MemoFile()) {
                memo->ReadMemo(block, *slot);
            }
            slot->SetReadSize(static_cast<std::int32_t>(slot->Size()));
        }
        slot->SetBlockNo(block);
    } else if (!slot->Dirty() || mode == bmWrite) {
        slot->Clear();
        slot->SetBlockNo(0);
    }
    slot->SetMode(mode);
    slot->Seek(0);
    return slot;
}

}  // namespace tessomar::dbf
