// TIndexPage: changing the node shown — inserting and deleting entries, splitting a full
// node and growing the tree by a new root — and writing changed nodes back.

#include <algorithm>
#include <cstring>

#include "core/errors.h"
#include "dbf/byte_order.h"
#include "dbf/index_file.h"
#include "dbf/index_format.h"
#include "dbf/index_page.h"

namespace tessomar::dbf {

namespace fmt = index_format;
using byte_order::PutLE32;

std::uint8_t* TIndexPage::MutableEntry(int entry)
{
    return node_.data() + file_.NodeHeaderSize() +
           static_cast<std::size_t>(entry) * static_cast<std::size_t>(file_.EntryLength());
}

void TIndexPage::LockPage()
{
    if (lockCount_++ == 0 && !file_.LockPage(pageNo_, true)) {
        lockCount_ = 0;
        throw core::EDbfError("Index file \"" + file_.FileName() + "\": the node at page " +
                              std::to_string(pageNo_) + " cannot be locked.");
    }
}

// Others read without locks: in the shared modes a node reaches the file before its lock
// is released, so that the next writer starts from it.
void TIndexPage::UnlockPage()
{
    if (lockCount_ == 0 || --lockCount_ > 0) return;
    if (file_.IsSharedAccess()) WritePage();
    file_.UnlockPage(pageNo_);
}

void TIndexPage::WritePage()
{
    if (!modified_ || pageNo_ < 0) return;
    file_.WriteNode(pageNo_, node_.data());
    modified_ = false;
}

void TIndexPage::Flush()
{
    for (TIndexPage* level = this; level != nullptr; level = level->Lower()) level->WritePage();
}

void TIndexPage::SetNumEntries(int count)
{
    numEntries_ = count;
    PutLE32(node_.data() + fmt::kKeyCountOffset, static_cast<std::uint32_t>(std::max(count, 0)));
    modified_ = true;
}

// A .mdx leaf ends where an entry's pointer is 0; the pointer after the last key is
// cleared wherever the node has room for it.
void TIndexPage::ClearPointersAfterLast()
{
    const int entry = HighIndex() + 1;
    if (file_.NodeHeaderSize() + std::int64_t{entry} * file_.EntryLength() +
            file_.EntryHeaderSize() <=
        file_.NodeSize()) {
        std::memset(MutableEntry(entry), 0, static_cast<std::size_t>(file_.EntryHeaderSize()));
    }
}

void TIndexPage::GotoInsertEntry() { entryNo_ = std::clamp(entryNo_, 0, numEntries_); }

void TIndexPage::SetEntry(std::int32_t recNo, const std::uint8_t* key, std::int32_t lowerPage)
{
    if (upper_ != nullptr && entryNo_ == HighIndex()) {
        upper_->LockPage();
        upper_->SetEntry(0, key, pageNo_);
        upper_->UnlockPage();
    }
    std::uint8_t* entry = MutableEntry(entryNo_);
    std::uint8_t* keyBytes = entry + file_.EntryHeaderSize();
    if (key != nullptr) {
        if (keyBytes != key) {
            std::memmove(keyBytes, key, static_cast<std::size_t>(file_.KeyLen()));
        }
    } else {
        *keyBytes = 0;
    }
    SetPointers(entryNo_, recNo, lowerPage);
    modified_ = true;
}

void TIndexPage::LocalInsert(std::int32_t recNo, const std::uint8_t* key, std::int32_t lowerPage)
{
    LockPage();
    // The entries from the current one move one place on; the pointer after the last key
    // moves with them (the keyless last pointer of an inner node, the end mark of a leaf)
    // while the node has room for it.
    const bool movePointer = inner_ || file_.MaxKeys() - numEntries_ > 1;
    const std::size_t bytes =
        static_cast<std::size_t>(numEntries_ - entryNo_) * file_.EntryLength() +
        (movePointer ? static_cast<std::size_t>(file_.EntryHeaderSize()) : 0);
    std::memmove(MutableEntry(entryNo_ + 1), Entry(entryNo_), bytes);
    SetNumEntries(numEntries_ + 1);
    SetEntry(recNo, key, lowerPage);
    UnlockPage();
}

void TIndexPage::LocalDelete()
{
    LockPage();
    const int entry = entryNo_;
    if (entry < HighIndex()) {
        std::memmove(MutableEntry(entry), Entry(entry + 1),
                     static_cast<std::size_t>(HighIndex() - entry) * file_.EntryLength());
    } else if (upper_ != nullptr && HighIndex() > 0) {
        // The greatest key of this node changes: the entry above carries it.
        entryNo_ = entry - 1;
        upper_->LockPage();
        upper_->SetEntry(0, KeyOf(entryNo_), pageNo_);
        upper_->UnlockPage();
    }
    SetNumEntries(numEntries_ - 1);
    ClearPointersAfterLast();
    entryNo_ = std::min(entryNo_, HighIndex());
    const bool emptied = HighIndex() < 0;
    UnlockPage();

    bool dropFromParent = false;
    for (const TIndexPage* above = upper_; emptied && above != nullptr; above = above->upper_) {
        dropFromParent = dropFromParent || above->HighIndex() > 0;
    }
    if (dropFromParent) upper_->LocalDelete();
    // The entry now current in an inner node may point to another child.
    if (inner_ && OnEntry()) SetEntryNo(entryNo_);
}

void TIndexPage::Split()
{
    if (upper_ == nullptr) file_.AddNewLevel();
    TIndexPage& parent = *upper_;
    // Allocated before any node is locked: a file that cannot grow leaves no lock behind.
    std::unique_ptr<TIndexPage> sibling = NewPage(upper_);
    sibling->pageNo_ = file_.GetNewPageNo();
    parent.LockPage();
    LockPage();

    const int count = numEntries_;
    int left = count / 2 + (inner_ && count % 2 != 0 ? 1 : 0);
    int right = count - left;
    // The half that receives the coming insertion keeps more room.
    if (left < right && left < entryNo_) {
        ++left;
        --right;
    } else if (right < left && entryNo_ < left) {
        --left;
        ++right;
    }
    const int saved = entryNo_;

    sibling->inner_ = inner_;
    sibling->depth_ = depth_;
    sibling->LockPage();
    std::memcpy(sibling->MutableEntry(0), Entry(left),
                static_cast<std::size_t>(right) * file_.EntryLength() +
                    (inner_ ? static_cast<std::size_t>(file_.EntryHeaderSize()) : 0));
    sibling->SetNumEntries(right);
    if (!inner_) sibling->ClearPointersAfterLast();
    // The greatest key of the left half moves up as the separator; in an inner node its
    // pointer stays as the keyless last pointer.
    SetNumEntries(count - right - (inner_ ? 1 : 0));
    if (!inner_) ClearPointersAfterLast();

    // The parent's entry for this node keeps the former greatest key and now points to the
    // right half; the left half gets a new entry before it.
    std::vector<std::uint8_t> separator(KeyOf(left - 1), KeyOf(left - 1) + file_.KeyLen());
    parent.LocalInsert(0, separator.data(), pageNo_);
    parent.SetPointers(parent.entryNo_ + 1, 0, sibling->pageNo_);
    parent.modified_ = true;

    // Readers in other processes meet the new node before the parent points to it, and the
    // parent's new entry before the left half shrinks.
    sibling->modified_ = true;
    sibling->WritePage();
    sibling->UnlockPage();
    parent.UnlockPage();
    UnlockPage();

    if (saved < left) {
        SetEntryNo(saved);
        return;
    }
    // The right half is shown from memory: a node just written is not read back.
    WritePage();
    parent.entryNo_ += 1;
    pageNo_ = sibling->pageNo_;
    node_.swap(sibling->node_);
    numEntries_ = sibling->numEntries_;
    modified_ = sibling->modified_;
    entryNo_ = -1;
    SetEntryNo(saved - left);
}

void TIndexPage::AddDepth(int levels)
{
    for (TIndexPage* level = this; level != nullptr; level = level->lower_.get()) {
        level->depth_ += levels;
    }
}

void TIndexPage::BecomeRootOf(std::unique_ptr<TIndexPage> oldRoot, std::int32_t page)
{
    std::fill(node_.begin(), node_.end(), 0);
    pageNo_ = page;
    inner_ = true;
    SetNumEntries(0);
    SetPointers(0, 0, oldRoot->pageNo_);
    // The keyless pointer carries a copy of a key of the old root, as other writers do.
    if (oldRoot->numEntries_ > 0) {
        std::memcpy(MutableEntry(0) + file_.EntryHeaderSize(), oldRoot->KeyOf(0),
                    static_cast<std::size_t>(file_.KeyLen()));
    }
    oldRoot->upper_ = this;
    oldRoot->AddDepth(1);
    lower_ = std::move(oldRoot);
    entryNo_ = 0;
    modified_ = true;
}

void TMdxPage::SetPointers(int entry, std::int32_t recNo, std::int32_t lowerPage)
{
    PutLE32(MutableEntry(entry) + fmt::kMdxPointerOffset,
            static_cast<std::uint32_t>(IsInnerNode() ? lowerPage : recNo));
}

void TNdxPage::SetPointers(int entry, std::int32_t recNo, std::int32_t lowerPage)
{
    std::uint8_t* bytes = MutableEntry(entry);
    PutLE32(bytes + fmt::kNdxChildOffset, static_cast<std::uint32_t>(lowerPage));
    PutLE32(bytes + fmt::kNdxRecNoOffset, static_cast<std::uint32_t>(recNo));
}

}  // namespace tessomar::dbf
