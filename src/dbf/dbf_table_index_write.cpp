// TDbfTable: adding, deleting and rebuilding indexes, and the names of the table's files.

#include <algorithm>
#include <filesystem>

#include "core/errors.h"
#include "core/text.h"
#include "dbf/dbf_table.h"
#include "dbf/text_case.h"

namespace tessomar::dbf {

using core::EDbfError;

// The walks follow the same order afterwards, from the same record.
void TDbfTable::AddIndex(std::string_view name, std::string_view expression, TIndexOptions options)
{
    CheckActive();
    const std::string wanted(TrimmedBlanks(name));
    // Taken before the index is made, since the cursor is replaced below and must return to this
    // record.
    const std::int32_t recNo = PhysicalRecNo();
    TIndexFile* index = dbfFile_->OpenIndex(IndexOpenName(wanted), expression, true, options);
    if (index == nullptr) {
        throw EDbfError("Index \"" + wanted + "\" cannot be made for \"" + FullTableName() + "\".");
    }
    // An index made again under the same name replaces its old definition instead of being listed
    // twice.
    std::erase_if(indexDefs_, [&](const TDbfIndexDef& def) {
        return def.IndexFile() == AnsiUpperTrimmed(wanted);
    });
    TDbfIndexDef& def = indexDefs_.emplace_back();
    index->GetIndexInfo(wanted, def);
    def.SetIndexFile(wanted);
    def.SetTemporary(index->IsMdx());
    // The order is that of indexName_, not of the new index, which has to be selected separately.
    const auto [order, tag] = FindIndex(indexName_);
    SelectCursor(order, tag, recNo);
    // Only browse mode resyncs; during an edit or insert the record buffers are left alone.
    if (State() == dataset::dsBrowse) Resync();
}

void TDbfTable::DeleteIndex(std::string_view name)
{
    CheckActive();
    const auto [index, tag] = FindIndex(name);
    if (index == nullptr) {
        throw EDbfError("Index \"" + std::string(TrimmedBlanks(name)) + "\" is not an index of \"" +
                        FullTableName() + "\".");
    }
    const std::int32_t recNo = PhysicalRecNo();
    // Tags of one MDX share a file, so there the selected tag must match as well as the file.
    const bool followed =
        IndexFile() == index && (!index->IsMdx() || index->SelectedIndex() == tag);
    // The cursor refers to the index file and has to let go of it before the deletion.
    if (followed) SelectCursor(nullptr, -1, recNo);
    // Copied before the deletion, after which `index` is not used again.
    const std::string indexName = index->IsMdx() ? index->TagInfo(tag).Name : index->FileName();
    dbfFile_->DeleteIndex(indexName);
    // A definition may hold a bare file name while indexName is a full path, so both forms are
    // compared.
    std::erase_if(indexDefs_, [&](const TDbfIndexDef& def) {
        return def.IndexFile() == AnsiUpperTrimmed(name) ||
               IndexFilePath(def.IndexFile()) == indexName;
    });
    if (followed) indexName_.clear();
    // If another order was followed, its index and tag are looked up afresh rather than assumed
    // unchanged by the deletion.
    const auto [order, orderTag] = FindIndex(indexName_);
    SelectCursor(order, orderTag, recNo);
    if (State() == dataset::dsBrowse) Resync();
}

void TDbfTable::RegenerateIndexes()
{
    CheckActive();
    // A pending edit is posted first, so that the rebuilt indexes include it.
    if (State() == dataset::dsEdit || State() == dataset::dsInsert) Post();
    const std::int32_t recNo = PhysicalRecNo();
    dbfFile_->RegenerateIndexes();
    const auto [index, tag] = FindIndex(indexName_);
    SelectCursor(index, tag, recNo);
    if (State() == dataset::dsBrowse) Resync();
}

void TDbfTable::CompactIndexFile(std::string_view name) { RebuildIndexFile(name, true); }
void TDbfTable::RepageIndexFile(std::string_view name) { RebuildIndexFile(name, false); }

// Does nothing on a closed table. The cursor is made anew after the rebuild and returns to the
// record noted before it.
void TDbfTable::RebuildIndexFile(std::string_view name, bool compact)
{
    if (!Active()) return;
    const std::int32_t recNo = PhysicalRecNo();
    const std::string file = TrimmedBlanks(name).empty() ? std::string() : IndexOpenName(name);
    if (compact) {
        dbfFile_->CompactIndex(file);
    } else {
        dbfFile_->RepageIndex(file);
    }
    const auto [index, tag] = FindIndex(indexName_);
    SelectCursor(index, tag, recNo);
    if (State() == dataset::dsBrowse) Resync();
}

// Lists the .ndx files in the table's folder, in upper or lower case, whether or not they are
// open. A folder that cannot be opened gives an empty list.
void TDbfTable::GetAllIndexFiles(std::vector<std::string>& names) const
{
    names.clear();
    std::error_code error;
    const std::string folder = filePathFull_.empty() ? std::string(".") : filePathFull_;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (!entry.is_regular_file(error)) continue;
        const std::string file = entry.path().filename().string();
        if (core::AsciiUpperCase(entry.path().extension().string()) == ".NDX") {
            names.push_back(file);
        }
    }
    // Directory iteration has no specified order, so sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
}

void TDbfTable::GetFileNames(std::vector<std::string>& names, TDbfFileNames which) const
{
    // Without an open file only the table's name is known, and it is added whatever `which` asks
    // for.
    if (!dbfFile_) {
        names.push_back(FullTableName());
        return;
    }
    if ((which & FileNameSet(dfDbf)) != 0) names.push_back(dbfFile_->FileName());
    if ((which & FileNameSet(dfMemo)) != 0 && dbfFile_->MemoFile() != nullptr) {
        names.push_back(dbfFile_->MemoFile()->FileName());
    }
    if ((which & FileNameSet(dfIndex)) != 0) {
        for (const auto& index : dbfFile_->IndexFiles()) names.push_back(index->FileName());
    }
}

std::string TDbfTable::GetFileNames(TDbfFileNames which) const
{
    std::vector<std::string> names;
    GetFileNames(names, which);
    std::string text;
    // Each name ends with a newline, the last one too: two names give two complete lines.
    for (const std::string& name : names) text += name + "\n";
    return text;
}

}  // namespace tessomar::dbf
