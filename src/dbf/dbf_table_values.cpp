// TDbfTable's field values: decoded from the record image, memo and blob contents
// through the per-field streams.

#include <cstring>
#include <sstream>

#include "core/code_page.h"
#include "dataset/errors.h"
#include "dbf/dbf_table.h"

namespace tessomar::dbf {

using namespace core;
using dataset::TField;
using dataset::TFieldValue;

// fieldMap_ turns the dataset's field index into the one the file uses, and at() throws for an
// index outside it. False also stands for having no record to read from.
bool TDbfTable::GetFieldData(const TField& field, void* destination, std::size_t size) const
{
    const TDbfRecordBuffer* buffer = WorkBuffer();
    if (buffer == nullptr || !dbfFile_) {
        return false;
    }
    return dbfFile_->GetFieldData(fieldMap_.at(static_cast<std::size_t>(field.Index())),
                                  field.DataType(), buffer->Record.data(), destination, size, true);
}

TFieldValue TDbfTable::GetFieldData(const TField& field) const
{
    TFieldValue value;
    ReadFieldValue(field, value);
    return value;
}

// Writes into the caller's value so that its storage can be reused from record to record. With no
// record or no file the value becomes null.
void TDbfTable::ReadFieldValue(const TField& field, TFieldValue& into) const
{
    const TDbfRecordBuffer* buffer = WorkBuffer();
    if (buffer == nullptr || !dbfFile_) {
        into = std::monostate{};
    } else if (IsBlobType(field.DataType())) {
        ReadBlobValue(field, into);
    } else {
        dbfFile_->Codec().ReadValue(DbfFieldDef(field), field.DataType(), buffer->Record.data(),
                                    into);
    }
}

void TDbfTable::ReadBlobValue(const TField& field, TFieldValue& into) const
{
    const std::shared_ptr<TDbfBlobStream> stream = BlobStream(field, bmRead);
    // Null needs both conditions: a memo typed in but not yet stored has no block number, yet its
    // stream has contents.
    if (stream->BlockNo() == 0 && stream->Size() == 0) {
        into = std::monostate{};
        return;
    }
    // A string already there is kept, so assign can reuse its memory.
    if (!std::holds_alternative<std::string>(into)) into = std::string();
    std::get<std::string>(into).assign(stream->Contents());
}

std::unique_ptr<std::istream> TDbfTable::CreateBlobStream(const TField& field) const
{
    if (!IsBlobType(field.DataType())) {
        return TDataSet::CreateBlobStream(field);
    }
    // The contents are copied, so the returned stream stays good when the field's slot is loaded
    // with another record's memo.
    return std::make_unique<std::istringstream>(std::string(BlobStream(field, bmRead)->Contents()));
}

std::shared_ptr<TDbfBlobStream> TDbfTable::CreateBlobStream(const TField& field,
                                                            TBlobStreamMode mode)
{
    return BlobStream(field, mode);
}

// Keeps one stream per field and reloads it when the record's block number differs from the
// stream's. With block 7 in the record and 0 in the slot, memo 7 is read; a second call finds 7 in
// both and just rewinds. The caller shares the slot's stream, so a later call for the same field
// changes what it sees.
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
                                                 buffer->Record.data(), &block, sizeof block, true);
    if (hasBlock) {
        if (mode == bmWrite) {
            // Writing replaces the whole memo, so the old contents are not read; the block number
            // is still noted below.
            slot->Clear();
        } else if (block != slot->BlockNo()) {
            // Cleared before reading, so that without a memo file the field is empty rather than
            // holding the previous record's text.
            slot->Clear();
            TMemoFile* memo = dbfFile_->MemoFile();
            if (memo != nullptr && memo->ReadMemo(block, *slot) == mrCut) {
                WarnMemoCut(field, buffer->PhysicalRecNo, slot->Size());
            }
            slot->SetReadSize(static_cast<std::int32_t>(slot->Size()));
        }
        // Set after loading, since the comparison above needs the old number.
        slot->SetBlockNo(block);
    } else if (!slot->Dirty() || mode == bmWrite) {
        // Without a block number, unsaved contents survive a call unless it is for bmWrite;
        // anything else is left over from another record.
        slot->Clear();
        slot->SetBlockNo(0);
    }
    slot->SetMode(mode);
    slot->Seek(0);
    return slot;
}

// Called right after a read from the memo file, so MemoFile() is not null here. The message
// carries the name converted to UTF-8, while the separate argument passes it as the field has it.
void TDbfTable::WarnMemoCut(const TField& field, std::int32_t recNo, std::int64_t size) const
{
    const std::string name = ToUtf8(textCodePage_, field.FieldName());
    Warn(dwMemoCut, recNo, field.FieldName(),
         "The memo of field " + name + " in record " + std::to_string(recNo) +
             " is cut short by the end of \"" + dbfFile_->MemoFile()->FileName() +
             "\": it is read as far as it goes (" + std::to_string(size) + " bytes).");
}

}  // namespace tessomar::dbf
