// TDbfFile: the index files of a table, the production .mdx opened with it among them.

#include <algorithm>

#include "core/errors.h"
#include "core/file_system.h"
#include "dbf/dbf_file.h"
#include "dbf/dbf_format.h"
#include "dbf/index_file.h"
#include "dbf/table_path.h"
#include "dbf/text_case.h"

namespace tessomar::dbf {

namespace fmt = dbf_format;

namespace {

// An index file is opened as its table is; the memory modes have their own stream.
TPagedFileMode IndexOpenMode(TPagedFileMode tableMode)
{
    switch (tableMode) {
        case pfMemoryCreate:
        case pfMemoryOpen:
            return pfMemoryCreate;
        case pfExclusiveCreate:
        case pfExclusiveOpen:
            return pfExclusiveOpen;
        case pfReadWriteCreate:
        case pfReadWriteOpen:
            return pfReadWriteOpen;
        default:
            return pfReadOnly;
    }
}

}  // namespace

std::unique_ptr<TIndexFile> TDbfFile::NewIndexFile(const std::string& fileName,
                                                   bool createIfMissing)
{
    auto index = std::make_unique<TIndexFile>(*this);
    index->SetFileName(fileName);
    index->SetMode(IndexOpenMode(Mode()));
    index->SetCreateIfMissing(createIfMissing);
    index->OnLocaleError = OnLocaleError;
    index->Open();
    return index;
}

// A missing production index is dropped for good only when the program's handler says so;
// otherwise the link stays and the table refuses changes, which the index would miss.
void TDbfFile::OpenProductionIndex()
{
    if (Mode() == pfMemoryCreate || Mode() == pfMemoryOpen) return;
    const std::string name = MdxFileName();
    if (!core::EntryExists(name)) {
        bool deleteLink = true;
        if (OnIndexMissing) OnIndexMissing(deleteLink);
        if (OnIndexMissing && deleteLink) {
            Header()[fmt::kTableFlagsOffset] = 0;
            SetHeaderModified();
        } else {
            productionIndexLost_ = "its production index \"" + name + "\" is missing";
        }
        return;
    }
    // A damaged production index must not keep the table from being read: the table opens
    // without it and refuses changes.
    std::unique_ptr<TIndexFile> index;
    try {
        index = NewIndexFile(name);
    } catch (const core::EDbfReadError&) {
        throw;
    } catch (const core::EDbfError& error) {
        productionIndexLost_ = "its production index cannot be read: " + std::string(error.what());
        return;
    }
    if (index->ForceClose()) {
        productionIndexLost_ =
            "its production index \"" + name + "\" does not use the table's language";
        return;
    }
    mdxFile_ = index.get();
    indexFiles_.insert(indexFiles_.begin(), std::move(index));
}

// A .ndx answers to its file name with or without its folder.
TIndexFile* TDbfFile::GetIndexByName(std::string_view name) const
{
    const std::string wanted = AnsiUpperTrimmed(name);
    if (wanted.empty()) return nullptr;
    for (const auto& index : indexFiles_) {
        const std::string path = AnsiUpperTrimmed(index->FileName());
        const std::string base = path.substr(path.find_last_of('/') + 1);
        if (index->IsMdx() ? index->IndexOf(name) >= 0 : (path == wanted || base == wanted)) {
            return index.get();
        }
    }
    return nullptr;
}

TIndexFile* TDbfFile::OpenIndex(const std::string& fileName)
{
    if (TIndexFile* open = GetIndexByName(fileName)) return open;
    std::unique_ptr<TIndexFile> index = NewIndexFile(FindSideFile(fileName));
    if (index->ForceClose()) return nullptr;
    indexFiles_.push_back(std::move(index));
    return indexFiles_.back().get();
}

void TDbfFile::CloseIndex(std::string_view name)
{
    const TIndexFile* index = GetIndexByName(name);
    if (index == nullptr || index == mdxFile_) return;
    std::erase_if(indexFiles_, [index](const auto& open) { return open.get() == index; });
}

std::string TDbfFile::ChangesRefused() const
{
    std::string reason = productionIndexLost_;
    for (const auto& index : indexFiles_) {
        for (int tag = 0; reason.empty() && tag < index->TagCount(); ++tag) {
            const TIndexTagInfo& info = index->TagInfo(tag);
            if (!info.Error.empty()) {
                reason = "its index " + (info.Name.empty() ? index->FileName() : info.Name) +
                         " cannot be kept up to date: " + info.Error;
            }
        }
        if (reason.empty() && index->ForceReadOnly()) {
            reason = "its index file \"" + index->FileName() + "\" is to be read only";
        }
    }
    return reason;
}

}  // namespace tessomar::dbf
