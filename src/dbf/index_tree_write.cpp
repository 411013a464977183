// TIndexFile: keeping the tags' trees up to date as records are added, changed, deleted and
// recalled, with node allocation, new roots, writes and locks.

#include <algorithm>
#include <cstring>
#include <exception>

#include "core/errors.h"
#include "core/float_format.h"
#include "dbf/byte_order.h"
#include "dbf/dbf_format.h"
#include "dbf/index_file.h"
#include "dbf/index_header_lock.h"

namespace tessomar::dbf {

namespace fmt = index_format;
using byte_order::GetLE32;
using byte_order::PutLE32;

namespace {

bool MarkedDeleted(const std::uint8_t* buffer) { return buffer[0] == dbf_format::kRecordDeleted; }

// Selects the tag that was selected when it goes out of scope.
class TKeepSelection {
public:
    explicit TKeepSelection(TIndexFile& file) : file_(file), tag_(file.SelectedIndex()) {}
    ~TKeepSelection() { file_.SelectIndex(tag_); }
    TKeepSelection(const TKeepSelection&) = delete;
    TKeepSelection& operator=(const TKeepSelection&) = delete;

private:
    TIndexFile& file_;
    int tag_;
};

// Sets a flag for one call.
class TFlagScope {
public:
    explicit TFlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~TFlagScope() { flag_ = false; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& flag_;
};

}  // namespace

bool TIndexFile::CanEdit() const { return Active() && Mode() != pfReadOnly && !forceReadOnly_; }

void TIndexFile::SetUpdateMode(TIndexUpdateMode mode)
{
    updateMode_ = !IsMdx() || TagCount() < 2 ? umCurrent : mode;
}

std::vector<int> TIndexFile::TagsToUpdate() const
{
    std::vector<int> tags;
    if (updateMode_ == umCurrent && selected_ >= 0) {
        tags.push_back(selected_);
    } else {
        for (int tag = 0; tag < TagCount(); ++tag) tags.push_back(tag);
    }
    // A tag that cannot be read cannot be kept up to date: nothing is changed then.
    for (const int tag : tags) {
        const TIndexTagInfo& info = TagInfo(tag);
        if (!info.Error.empty()) {
            throw core::EDbfError("Index " + (IsMdx() ? info.Name : FileName()) +
                                  " cannot be used: " + info.Error);
        }
    }
    return tags;
}

bool TIndexFile::Insert(std::int32_t recNo, const std::uint8_t* buffer)
{
    ResetError();
    if (!CanEdit()) return true;
    const std::vector<int> tags = TagsToUpdate();
    bool inserted = true;
    {
        TKeepSelection keep(*this);
        std::size_t done = 0;
        for (; done < tags.size(); ++done) {
            SelectIndex(tags[done]);
            if (MarkedDeleted(buffer) && Slot().Info.Unique == iuDistinct && !deletionProcessing_) {
                continue;
            }
            if (!InsertKey(recNo, ExtractKeyFromBuffer(buffer))) break;
        }
        inserted = done == tags.size();
        for (std::size_t i = 0; !inserted && i < done; ++i) {
            SelectIndex(tags[i]);
            DeleteKey(recNo, ExtractKeyFromBuffer(buffer));
        }
        ReapplyRanges(tags);
    }
    WriteModified();
    return inserted;
}

void TIndexFile::Delete(std::int32_t recNo, const std::uint8_t* buffer)
{
    ResetError();
    if (!CanEdit()) return;
    const std::vector<int> tags = TagsToUpdate();
    {
        TKeepSelection keep(*this);
        for (const int tag : tags) {
            SelectIndex(tag);
            DeleteKey(recNo, ExtractKeyFromBuffer(buffer));
        }
        ReapplyRanges(tags);
    }
    WriteModified();
}

bool TIndexFile::Update(std::int32_t recNo, const std::uint8_t* prevBuffer,
                        const std::uint8_t* newBuffer)
{
    ResetError();
    if (!CanEdit()) return true;
    const std::vector<int> tags = TagsToUpdate();
    // What one tag changed, to change it back when a later tag refuses the new key.
    struct TChange {
        int Tag;
        bool Removed;
        bool Added;
        std::vector<std::uint8_t> OldKey;
        std::vector<std::uint8_t> NewKey;
    };
    std::vector<TChange> changes;
    bool updated = true;
    {
        TKeepSelection keep(*this);
        for (const int tag : tags) {
            SelectIndex(tag);
            const auto length = static_cast<std::size_t>(KeyLen());
            const std::uint8_t* key = ExtractKeyFromBuffer(prevBuffer);
            TChange change{tag, true, true, {key, key + length}, {}};
            key = ExtractKeyFromBuffer(newBuffer);
            change.NewKey.assign(key, key + length);
            // A distinct tag holds the keys of the records not marked deleted only.
            if (Slot().Info.Unique == iuDistinct && !deletionProcessing_) {
                change.Removed = !MarkedDeleted(prevBuffer);
                change.Added = !MarkedDeleted(newBuffer);
            }
            if (change.Removed == change.Added &&
                CompareKeys(change.OldKey.data(), change.NewKey.data()) == 0) {
                continue;
            }
            if (change.Removed) DeleteKey(recNo, change.OldKey.data());
            if (change.Added && !InsertKey(recNo, change.NewKey.data())) {
                if (change.Removed) InsertKey(recNo, change.OldKey.data());
                updated = false;
                break;
            }
            changes.push_back(std::move(change));
        }
        for (auto change = changes.rbegin(); !updated && change != changes.rend(); ++change) {
            SelectIndex(change->Tag);
            if (change->Added) DeleteKey(recNo, change->NewKey.data());
            if (change->Removed) InsertKey(recNo, change->OldKey.data());
        }
        ReapplyRanges(tags);
    }
    WriteModified();
    return updated;
}

// While a deletion mark is applied only the distinct tags change: deleted records leave them
// and come back when recalled, while the other tags keep their entries. The flag lasts the
// whole call, so that undoing a refused recall touches the distinct tags only.
void TIndexFile::RecordDeleted(std::int32_t recNo, const std::uint8_t* buffer)
{
    TFlagScope processing(deletionProcessing_);
    Delete(recNo, buffer);
}

bool TIndexFile::RecordRecalled(std::int32_t recNo, const std::uint8_t* buffer)
{
    TFlagScope processing(deletionProcessing_);
    return Insert(recNo, buffer);
}

void TIndexFile::InsertError()
{
    std::string message = std::move(pendingKeyViolation_);
    pendingKeyViolation_.clear();
    throw core::EDbfError(message);
}

bool TIndexFile::InsertKey(std::int32_t recNo, const std::uint8_t* key)
{
    const TIndexUniqueType unique = Slot().Info.Unique;
    if (deletionProcessing_ && unique != iuDistinct) return true;
    THeaderLock lock(*this);
    userKey_ = key;
    const int result = FindInsertPlace();
    TIndexPage* leaf = Leaf();
    if (result != 0 || unique == iuNormal) {
        leaf->GotoInsertEntry();
        leaf->LocalInsert(recNo, key, 0);
        return true;
    }
    // Only the first record of a key is indexed in a unique tag.
    if (unique == iuUnique) return true;
    PrepareKeyViolation(leaf->RecNoOf(leaf->EntryNo()), key);
    return false;
}

void TIndexFile::DeleteKey(std::int32_t recNo, const std::uint8_t* key)
{
    if (deletionProcessing_ && Slot().Info.Unique != iuDistinct) return;
    THeaderLock lock(*this);
    userKey_ = key;
    const int result = FindKey(recNo);
    TIndexPage* leaf = Leaf();
    // A record a unique tag left out has no entry: the entry of the key's first record stays.
    if (result == 0 && leaf->OnEntry() && leaf->RecNoOf(leaf->EntryNo()) == recNo) {
        leaf->LocalDelete();
    }
}

// Full nodes are split on the way down, so that an insertion never climbs back up.
int TIndexFile::FindInsertPlace()
{
    ReloadRoot();
    const std::int32_t mode = Slot().Info.Unique != iuNormal ? kFirstEqualKey : kAfterEqualKeys;
    if (MaxKeys() < 3) RaiseDamaged("its nodes hold too few keys to be split");
    TIndexPage* page = Slot().Root.get();
    for (;;) {
        const int result = page->FindNearest(mode);
        const int room = MaxKeys() - (page->IsInnerNode() ? 1 : 0);
        if (page->NumEntries() >= room) page->Split();
        if (!page->IsInnerNode()) return result;
        page = page->Lower();
    }
}

void TIndexFile::PrepareKeyViolation(std::int32_t holder, const std::uint8_t* key)
{
    if (pendingKeyViolation_.empty()) pendingKeyViolation_ = KeyViolationMessage(holder, key);
}

// Numbers are told as numbers: their key bytes are no text.
std::string TIndexFile::KeyViolationMessage(std::int32_t holder, const std::uint8_t* key) const
{
    std::string text;
    switch (KeyKind()) {
        case ikCharacter:
            text.assign(reinterpret_cast<const char*>(key), static_cast<std::size_t>(KeyLen()));
            text.erase(text.find_last_not_of(' ') + 1);
            break;
        case ikDouble:
            text = core::FormatFloatGeneral(byte_order::BitsToDouble(byte_order::GetLE64(key)));
            break;
        case ikBcd:
            text = core::FormatFloatGeneral(BcdKeyToFloat(key));
            break;
    }
    return "Key violation. (Key already present in file).\r\nIndex: " + GetName() +
           "\r\nRecord=" + std::to_string(holder) + " Key='" + text + "'.";
}

// A range stays on its keys; its measure follows the changed tree, the position kept.
void TIndexFile::ReapplyRanges(const std::vector<int>& tags)
{
    for (const int tag : tags) {
        SelectIndex(tag);
        if (RangeActive()) MeasureRange();
    }
}

void TIndexFile::WriteNode(std::int32_t page, const std::uint8_t* node)
{
    WriteNodes(page, node, 1);
}

void TIndexFile::WriteNodes(std::int32_t page, const std::uint8_t* nodes, std::int32_t count)
{
    const std::int64_t offset = std::int64_t{page} * fmt::kPageSize;
    if (view_.Write(offset, nodes, nodeSize_ * count)) return;
    WriteBlock(nodes, nodeSize_ * count, offset);
    filePages_ = std::max(filePages_, std::int64_t{page} + std::int64_t{PagesPerNode()} * count);
    const std::int64_t end = offset + std::int64_t{nodeSize_} * count;
    if (viewable_ && !WriteError() && end > view_.Length() && !view_.Grow(end)) {
        RefreshFileView();
    }
}

void TIndexFile::WriteIndexHeader(TTagSlot& slot)
{
    if (!IsMdx()) {
        std::memcpy(Header(), slot.Header.data(), static_cast<std::size_t>(headerSize_));
        WriteHeader();
    } else if (IsSharedAccess()) {
        WriteNode(slot.HeaderPage, slot.Header.data());
        slot.HeaderModified = false;
    } else {
        slot.HeaderModified = true;
    }
}

std::int32_t TIndexFile::GetNewPageNo() { return AllocatePages(1); }

// Nodes are only ever added at the end of the file. Page 0 is locked while the count of
// pages changes (a .ndx holds it already: its header lock is page 0).
std::int32_t TIndexFile::AllocatePages(std::int32_t nodes)
{
    const std::int64_t pages = std::int64_t{PagesPerNode()} * nodes;
    TTagSlot& slot = Slot();
    const bool lockHere = headerLockPage_ != 0;
    if (lockHere && !LockPage(0, true)) {
        throw core::EDbfError("Index file \"" + FileName() + "\" cannot be locked for writing.");
    }
    try {
        if (IsSharedAccess()) {
            ReadHeader();
            if (!IsMdx()) {
                std::memcpy(slot.Header.data(), Header(), static_cast<std::size_t>(headerSize_));
            }
        }
        const auto pagesUsed =
            static_cast<std::int32_t>(GetLE32(slot.Header.data() + fmt::kPagesUsedOffset));
        std::int32_t page = pagesUsed;
        if (IsMdx()) {
            page = static_cast<std::int32_t>(GetLE32(Header() + fmt::kMdxPageCountOffset));
        }
        if (page < FirstNodePage() ||
            std::int64_t{page} + pages > kMaxFileLength / fmt::kPageSize) {
            RaiseDamaged("its count of pages is " + std::to_string(page));
        }
        if (IsMdx()) {
            PutLE32(Header() + fmt::kMdxPageCountOffset, static_cast<std::uint32_t>(page + pages));
            WriteHeader();
        }
        PutLE32(slot.Header.data() + fmt::kPagesUsedOffset,
                static_cast<std::uint32_t>(pagesUsed + pages));
        WriteIndexHeader(slot);
        if (lockHere) UnlockPage(0);
        return page;
    } catch (...) {
        if (lockHere) UnlockPage(0);
        throw;
    }
}

// The new root is in the file before the index header names it.
void TIndexFile::AddNewLevel()
{
    TTagSlot& slot = Slot();
    THeaderLock lock(*this);
    const std::int32_t page = GetNewPageNo();
    std::unique_ptr<TIndexPage> root = NewRoot();
    root->BecomeRootOf(std::move(slot.Root), page);
    slot.Root = std::move(root);
    slot.Root->WritePage();
    PutLE32(slot.Header.data() + fmt::kRootPageOffset, static_cast<std::uint32_t>(page));
    WriteIndexHeader(slot);
}

// Also the exclusive modes write a change before the call returns: the caller that inserts
// or changes a record is the one that can undo it when a write fails.
void TIndexFile::WriteModified()
{
    for (TTagSlot& slot : slots_) {
        if (slot.HeaderModified) {
            WriteNode(slot.HeaderPage, slot.Header.data());
            slot.HeaderModified = false;
        }
        if (slot.Root) slot.Root->Flush();
    }
    FlushHeader();
}

void TIndexFile::Flush()
{
    if (!Active()) return;
    ResetError();
    WriteModified();
    CheckWritten();
}

}  // namespace tessomar::dbf
