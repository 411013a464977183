/*
 * Loads tree nodes into one buffer per level, checks them, and moves or searches a position
 * through the chain of levels. SetEntryNo on an inner entry calls SetPageNo on the level below, so
 * placing a parent also brings in its child; the Recur moves and FindNearest build on this. The
 * layout classes tell where the pointers lie and which nodes are inner. The file's user key must
 * be set before FindNearest.
 */
#include "dbf/index_page.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "dbf/byte_order.h"
#include "dbf/index_file.h"
#include "dbf/index_format.h"

namespace tessomar::dbf {

namespace fmt = index_format;
using byte_order::GetLE16;
using byte_order::GetLE32;

namespace {

// No real tree is this deep: even with two keys per node it would index 2^64 records.
constexpr int kMaxTreeDepth = 64;

}  // namespace

TIndexPage::TIndexPage(TIndexFile& file, TIndexPage* upper)
    : file_(file),
      upper_(upper),
      depth_(upper == nullptr ? 0 : upper->depth_ + 1),
      node_(static_cast<std::size_t>(file.NodeSize()), 0)
{
}

TIndexPage::~TIndexPage() = default;

// A changed node is written before its buffer is reused, and the new number is taken only after
// the checks. When CheckPage raises, the old node is still shown.
void TIndexPage::SetPageNo(std::int32_t page)
{
    if (page == pageNo_ && !file_.IsSharedAccess()) {
        return;
    }
    WritePage();
    CheckPage(page);
    ReadNode(page);
    pageNo_ = page;
    entryNo_ = -1;
}

void TIndexPage::Forget()
{
    // Must come before the number is cleared, as WritePage does nothing without a page.
    WritePage();
    pageNo_ = -1;
}

bool TIndexPage::NodeUnchanged()
{
    if (pageNo_ < 0) return false;
    std::uint8_t* now = file_.ScratchNode();
    file_.ReadNode(pageNo_, now);
    return std::memcmp(now, node_.data(), node_.size()) == 0;
}

// A child must lie inside the file and below the header, and must not stand above itself.
void TIndexPage::CheckPage(std::int32_t page) const
{
    // The whole node must fit: with 4 pages per node in a file of 40, page 36 passes and 37
    // raises. The 64-bit sum cannot overflow on a huge page number.
    if (page < file_.FirstNodePage() ||
        std::int64_t{page} + file_.PagesPerNode() > file_.FilePageCount()) {
        file_.RaiseDamaged("a node points to page " + std::to_string(page) + ", outside the " +
                           std::to_string(file_.FilePageCount()) + " pages of the file");
    }
    for (const TIndexPage* above = upper_; above != nullptr; above = above->upper_) {
        if (above->pageNo_ == page) {
            file_.RaiseDamaged("the node at page " + std::to_string(page) +
                               " lies below itself in the tree");
        }
    }
}

void TIndexPage::ReadNode(std::int32_t page)
{
    file_.ReadNode(page, node_.data());
    numEntries_ = GetLE16(node_.data() + fmt::kKeyCountOffset);
    // An entry count the node cannot hold must not be believed, not even to read the
    // pointer after the last key.
    inner_ = false;
    if (numEntries_ <= file_.MaxKeys()) inner_ = ReadIsInnerNode();
    try {
        CheckNode(page);
    } catch (...) {
        // Without a page number the refused bytes are never written back, and the next SetPageNo
        // reads again even for the same page.
        pageNo_ = -1;
        numEntries_ = 0;
        inner_ = false;
        throw;
    }
}

void TIndexPage::CheckNode(std::int32_t page) const
{
    // An inner node needs room for one more pointer than it has keys, so a count within MaxKeys()
    // can still be too large.
    const std::int64_t used = file_.NodeHeaderSize() +
                              std::int64_t{numEntries_} * file_.EntryLength() +
                              (inner_ ? file_.EntryHeaderSize() : 0);
    if (numEntries_ > file_.MaxKeys() || used > file_.NodeSize()) {
        file_.RaiseDamaged("the node at page " + std::to_string(page) + " holds " +
                           std::to_string(numEntries_) + " keys, more than the " +
                           std::to_string(file_.MaxKeys()) + " a node has room for");
    }
}

const std::uint8_t* TIndexPage::Entry(int entry) const
{
    return node_.data() + file_.NodeHeaderSize() +
           static_cast<std::size_t>(entry) * static_cast<std::size_t>(file_.EntryLength());
}

const std::uint8_t* TIndexPage::KeyOf(int entry) const
{
    return Entry(entry) + file_.EntryHeaderSize();
}

TIndexPage& TIndexPage::EnsureLower()
{
    if (!lower_) {
        if (depth_ + 1 >= kMaxTreeDepth) {
            file_.RaiseDamaged("its tree is deeper than " + std::to_string(kMaxTreeDepth) +
                               " levels");
        }
        lower_ = NewPage(this);
    }
    return *lower_;
}

void TIndexPage::SetEntryNo(int entry)
{
    entryNo_ = std::clamp(entry, -1, HighIndex() + 1);
    if (inner_ && OnEntry()) {
        EnsureLower().SetPageNo(ChildOf(entryNo_));
    }
}

void TIndexPage::RecurFirst()
{
    for (TIndexPage* level = this; level != nullptr; level = level->Lower()) {
        level->SetEntryNo(0);
        if (!level->inner_ || !level->OnEntry()) break;
    }
}

void TIndexPage::RecurLast()
{
    for (TIndexPage* level = this; level != nullptr; level = level->Lower()) {
        level->SetEntryNo(level->HighIndex());
        if (!level->inner_ || !level->OnEntry()) break;
    }
}

// The lowest level that can move on moves; the levels below it start over.
bool TIndexPage::RecurNext()
{
    // With the leaf on entry 4 of 0..4 and its parent on 1 of 0..3, the parent moves to 2, which
    // loads that child, and RecurFirst puts the child on its first entry. The result can be true
    // with no current entry, when the leaf reached is empty.
    TIndexPage* level = this;
    while (level != nullptr && level->entryNo_ >= level->HighIndex()) level = level->upper_;
    if (level == nullptr) {
        SetEntryNo(HighIndex() + 1);
        return false;
    }
    level->SetEntryNo(level->entryNo_ + 1);
    if (level != this && level->inner_) level->lower_->RecurFirst();
    return true;
}

bool TIndexPage::RecurPrev()
{
    TIndexPage* level = this;
    while (level != nullptr && level->entryNo_ <= 0) level = level->upper_;
    if (level == nullptr) {
        SetEntryNo(-1);
        return false;
    }
    level->SetEntryNo(level->entryNo_ - 1);
    if (level != this && level->inner_) level->lower_->RecurLast();
    return true;
}

int TIndexPage::FindNearest(std::int32_t recNo)
{
    // Entries before low sort before the place sought, those from high on do not. For user key 20
    // among 10, 20, 20, 30, high goes 4, 2, 1 and entry 1 is found; with kAfterEqualKeys low goes
    // to 3, the answer. In an inner node high can stay at numEntries_, the keyless last pointer.
    int low = 0;
    int high = numEntries_;
    int c = 0;
    while (low < high) {
        const int mid = (low + high) / 2;
        c = file_.CompareKeys(file_.UserKey(), KeyOf(mid));
        if (c < 0 || (c == 0 && recNo != TIndexFile::kAfterEqualKeys)) {
            high = mid;
        } else {
            low = mid + 1;
        }
    }
    entryNo_ = -1;  // so that the child below is read again
    SetEntryNo(high);
    if (inner_) return 0;
    if (high > HighIndex()) return 1;
    c = file_.CompareKeys(file_.UserKey(), KeyOf(high));
    // Equal keys are not ordered by record, so they are tried one by one. At the leaf's end, 1
    // lets FindKey go on in the next leaf.
    if (recNo >= 1) {
        for (int entry = high; c == 0 && RecNoOf(entry) != recNo;) {
            if (++entry > HighIndex()) {
                SetEntryNo(entry);
                return 1;
            }
            SetEntryNo(entry);
            c = file_.CompareKeys(file_.UserKey(), KeyOf(entry));
        }
    }
    return c;
}

std::int32_t TMdxPage::RecNoOf(int entry) const
{
    return static_cast<std::int32_t>(GetLE32(Entry(entry) + fmt::kMdxPointerOffset));
}

std::int32_t TMdxPage::ChildOf(int entry) const { return RecNoOf(entry); }

// An inner node has a pointer after its last key; a leaf's entries end with the keys.
bool TMdxPage::ReadIsInnerNode() const
{
    // The count is tested first: a node with MaxKeys() keys is taken for a leaf, and no pointer is
    // read after its last key.
    return NumEntries() < File().MaxKeys() && RecNoOf(NumEntries()) != 0;
}

std::unique_ptr<TIndexPage> TMdxPage::NewPage(TIndexPage* upper)
{
    return std::make_unique<TMdxPage>(File(), upper);
}

std::int32_t TNdxPage::RecNoOf(int entry) const
{
    return static_cast<std::int32_t>(GetLE32(Entry(entry) + fmt::kNdxRecNoOffset));
}

std::int32_t TNdxPage::ChildOf(int entry) const
{
    return static_cast<std::int32_t>(GetLE32(Entry(entry) + fmt::kNdxChildOffset));
}

// Entry 0 is looked at even when the node has no keys, as a new root starts with a single pointer
// and a count of 0.
bool TNdxPage::ReadIsInnerNode() const { return ChildOf(0) != 0; }

std::unique_ptr<TIndexPage> TNdxPage::NewPage(TIndexPage* upper)
{
    return std::make_unique<TNdxPage>(File(), upper);
}

}  // namespace tessomar::dbf
