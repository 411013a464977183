// TDbfFile: creating, rebuilding and deleting the indexes of a table.

#include <algorithm>
#include <cstdio>
#include <exception>

#include "core/errors.h"
#include "dbf/dbf_file.h"
#include "dbf/dbf_format.h"
#include "dbf/index_builder.h"
#include "dbf/index_file.h"
#include "dbf/table_path.h"
#include "dbf/text_case.h"

namespace tessomar::dbf {

namespace fmt = dbf_format;

namespace {

constexpr std::int32_t kRecordBytesPerRead = 1 << 20;

// Exclusive access for one operation on a table opened shared: taken when no other process
// has the table open, and given back at the end of the scope. Without it the operation
// raises the exclusive-access error itself.
class TExclusiveScope {
public:
    explicit TExclusiveScope(TDbfFile& file) : file_(file), taken_(file.IsSharedAccess())
    {
        if (taken_) file_.TryExclusive();
    }
    ~TExclusiveScope()
    {
        if (taken_) file_.EndExclusive();
    }
    TExclusiveScope(const TExclusiveScope&) = delete;
    TExclusiveScope& operator=(const TExclusiveScope&) = delete;

private:
    TDbfFile& file_;
    bool taken_;
};

}  // namespace

TIndexFile* TDbfFile::IndexFileFor(const std::string& name, bool createIfMissing, bool& added)
{
    added = false;
    std::string fileName = name;
    if (!HasExtension(name)) {
        if (mdxFile_ != nullptr) return mdxFile_;
        fileName = MdxFileName();
    } else if (TIndexFile* open = GetIndexByName(name)) {
        return open;
    } else {
        fileName = FindSideFile(name);
    }
    std::unique_ptr<TIndexFile> index = NewIndexFile(fileName, createIfMissing);
    if (index->ForceClose()) return nullptr;
    added = true;
    if (!HasExtension(name)) {
        mdxFile_ = index.get();
        indexFiles_.insert(indexFiles_.begin(), std::move(index));
        return mdxFile_;
    }
    indexFiles_.push_back(std::move(index));
    return indexFiles_.back().get();
}

void TDbfFile::DropIndexFile(const TIndexFile* index)
{
    if (index == mdxFile_) mdxFile_ = nullptr;
    std::erase_if(indexFiles_, [index](const auto& open) { return open.get() == index; });
}

void TDbfFile::SetProductionFlag(bool on)
{
    if (HeaderSize() <= static_cast<std::int32_t>(fmt::kTableFlagsOffset)) return;
    Header()[fmt::kTableFlagsOffset] = on ? 1 : 0;
    StoreHeader();
}

// A tag made again under the name of one it replaces is built beside it, and the old one
// removed only once the new one stands: a failure leaves the table's indexes as they were.
TIndexFile* TDbfFile::OpenIndex(const std::string& name, std::string_view keyExpression,
                                bool create, TIndexOptions options)
{
    const std::string tagName(TrimmedBlanks(name));
    if (tagName.empty()) return nullptr;
    TIndexFile* index = GetIndexByName(tagName);
    bool added = false;
    if (index == nullptr) {
        index = IndexFileFor(tagName, create || !keyExpression.empty(), added);
        if (index == nullptr) return nullptr;
        if (added && index->FileCreated() && keyExpression.empty()) {
            const std::string fileName = index->FileName();
            DropIndexFile(index);
            std::remove(fileName.c_str());
            return nullptr;
        }
    }
    const bool production = index == mdxFile_;
    if (!create && !(production && index->IndexOf(tagName) < 0)) return index;
    int replaced = production ? index->IndexOf(tagName) : -1;
    TExclusiveScope exclusive(*this);
    try {
        // A full file has no room for the tag beside the one it replaces.
        if (replaced >= 0 && index->TagCount() >= index_format::kMaxTags) {
            index->DeleteTag(replaced);
            replaced = -1;
        }
        index->CreateIndex(UpperOutsideQuotes(keyExpression), tagName, options);
        const int created = index->SelectedIndex();
        try {
            PackTags(*index, {created});
        } catch (...) {
            if (production) index->DeleteTag(created);
            throw;
        }
        if (replaced >= 0) index->DeleteTag(replaced);
        if (production) SetProductionFlag(true);
    } catch (...) {
        if (added) {
            const std::string fileName = index->FileName();
            DropIndexFile(index);
            std::remove(fileName.c_str());
        }
        throw;
    }
    return index;
}

bool TDbfFile::DeleteIndex(std::string_view name)
{
    TIndexFile* index = GetIndexByName(name);
    if (index == nullptr) return false;
    TExclusiveScope exclusive(*this);
    if (index == mdxFile_) {
        index->DeleteIndex(name);
        if (index->TagCount() > 0) return true;
    } else {
        index->CheckExclusiveAccess();
    }
    const std::string fileName = index->FileName();
    const bool production = index == mdxFile_;
    DropIndexFile(index);
    std::remove(fileName.c_str());
    if (production) SetProductionFlag(false);
    return true;
}

void TDbfFile::PackIndex(TIndexFile& index, std::string_view tagName)
{
    std::vector<int> tags;
    if (TrimmedBlanks(tagName).empty()) {
        for (int tag = 0; tag < index.TagCount(); ++tag) tags.push_back(tag);
    } else {
        const int tag = index.IsMdx() ? index.IndexOf(tagName) : 0;
        if (tag < 0 || tag >= index.TagCount()) {
            throw core::EDbfError("Index \"" + std::string(tagName) + "\" is not in \"" +
                                  index.FileName() + "\".");
        }
        tags.push_back(tag);
    }
    PackTags(index, tags);
}

// The records are read once for all the tags; every tag is sorted before any is written,
// so that a tag that cannot be built leaves all of them as they were.
void TDbfFile::PackTags(TIndexFile& index, const std::vector<int>& tags)
{
    const TIndexUpdateMode mode = index.UpdateMode();
    const int selected = index.SelectedIndex();
    std::vector<TIndexBuilder> builders;
    for (const int tag : tags) builders.emplace_back(index, tag);
    const std::int32_t count = RecordCount();
    const std::int32_t size = RecordSize();
    // Records are read many at a time: one read each would cost more than their keys.
    const std::int32_t perRead = std::max(1, kRecordBytesPerRead / std::max(size, 1));
    std::vector<std::uint8_t> records(static_cast<std::size_t>(perRead) * size);
    for (std::int32_t first = 1; first <= count; first += perRead) {
        const std::int32_t n = std::min(perRead, count - first + 1);
        if (ReadBlock(records.data(), n * size, CalcPageOffset(first)) != n * size) {
            throw core::EDbfReadError("The records from " + std::to_string(first) + " of \"" +
                                      FileName() + "\" cannot be read whole.");
        }
        for (std::int32_t i = 0; i < n; ++i) {
            const std::uint8_t* record = records.data() + static_cast<std::size_t>(i) * size;
            for (TIndexBuilder& builder : builders) builder.Add(first + i, record);
        }
        if (OnIndexProgress) OnIndexProgress(first + n - 1, count);
    }
    std::exception_ptr failure;
    try {
        for (TIndexBuilder& builder : builders) builder.Prepare();
        for (TIndexBuilder& builder : builders) builder.Write();
        index.Flush();
    } catch (...) {
        failure = std::current_exception();
    }
    index.SelectIndex(selected);
    index.SetUpdateMode(mode);
    if (failure) std::rethrow_exception(failure);
}

void TDbfFile::CompactIndex(std::string_view name) { RebuildIndexFile(name, true); }
void TDbfFile::RepageIndex(std::string_view name) { RebuildIndexFile(name, false); }

void TDbfFile::RebuildIndexFile(std::string_view name, bool compact)
{
    TIndexFile* index = TrimmedBlanks(name).empty() ? mdxFile_ : GetIndexByName(name);
    if (index == nullptr) return;
    TExclusiveScope exclusive(*this);
    if (compact) {
        index->CompactFile();
    } else {
        index->RepageFile();
    }
}

void TDbfFile::RegenerateIndexes()
{
    for (const auto& index : indexFiles_) PackIndex(*index, {});
}

}  // namespace tessomar::dbf
