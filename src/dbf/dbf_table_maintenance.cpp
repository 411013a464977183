// Emptying, packing and restructuring the table.

#include <cstdio>
#include <string_view>

#include "dbf/dbf_table.h"

namespace tessomar::dbf {

namespace {

// The type text of the invalid-field message: the character quoted, or NULL or its
// code, then the code in hexadecimal.
std::string FieldTypeText(char letter)
{
    const auto code = static_cast<unsigned char>(letter);
    std::string text = " ";
    if (code == 0) {
        text += "NULL";
    } else if (code >= 128) {
        text += "ASCII " + std::to_string(code);
    } else {
        text += std::string(" \"") + letter + "\" ";
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "%X", code);
    return text + "(#" + hex + ") ";
}

}  // namespace

void TDbfTable::EmptyTable() { Zap(); }

void TDbfTable::Zap()
{
    CheckActive();
    dbfFile_->Zap();
}

void TDbfTable::PackTable()
{
    CheckActive();
    const std::string indexName = IndexName();
    SetIndexName("");
    dbfFile_->OnRestructureProgress = OnRestructureProgress;
    dbfFile_->RestructureTable(nullptr, true);
    // The memos have new block numbers: a memo loaded before must not pass for a new one.
    blobStreams_.assign(blobStreams_.size(), nullptr);
    SetIndexName(indexName);
    First();
}

void TDbfTable::CheckDbfFieldDefs(const TDbfFieldDefs& fieldDefs, int level)
{
    if (level != 3 && level != 4) return;
    for (int i = 0; i < fieldDefs.Count(); ++i) {
        const char letter = fieldDefs[i].NativeFieldType();
        if (std::string_view("CDFLMN").find(letter) == std::string_view::npos || letter == 0) {
            throw core::EDbfError("Invalid field type '" + FieldTypeText(letter) + "' for field '" +
                                  fieldDefs[i].FieldName() + "'.");
        }
    }
}

void TDbfTable::RestructureTable(TDbfFieldDefs* fieldDefs, bool pack, TNumberOverflow overflow)
{
    CheckInactive();
    std::unique_ptr<TDbfFile> file = InitDbfFile(pfExclusiveOpen);
    file->OnRestructureProgress = OnRestructureProgress;
    file->Open();
    if (fieldDefs != nullptr) CheckDbfFieldDefs(*fieldDefs, dbf::TableLevel(file->DbfVersion()));
    file->RestructureTable(fieldDefs, pack, overflow);
}

}  // namespace tessomar::dbf
