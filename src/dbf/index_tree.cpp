// TIndexFile: walking, searching and ranges over the selected tag's tree, and the
// re-synchronisation with changes other processes make to the file in the shared modes.

#include <algorithm>
#include <cstring>
#include <limits>

#include "dbf/byte_order.h"
#include "dbf/dbf_file.h"
#include "dbf/index_file.h"

namespace tessomar::dbf {

namespace fmt = index_format;

namespace {

constexpr std::int32_t kBeforeFirst = 0;
constexpr std::int32_t kAfterLast = std::numeric_limits<std::int32_t>::max();
// Positions are estimates; the largest stays below the one that means "after the last".
constexpr std::int64_t kLargestPosition = kAfterLast - 1;
// Finding a place again while other processes change the tree: a tree still out of order
// after this many tries is not being changed but damaged.
constexpr int kMaxRefinds = 16;

}  // namespace

TIndexPage* TIndexFile::Leaf() const
{
    TIndexPage* page = Slot().Root.get();
    while (page->IsInnerNode() && page->Lower() != nullptr) page = page->Lower();
    return page;
}

std::vector<TIndexPage*> TIndexFile::Path() const
{
    std::vector<TIndexPage*> path;
    for (TIndexPage* page = Slot().Root.get(); page != nullptr; page = page->Lower()) {
        path.push_back(page);
        if (!page->IsInnerNode()) break;
    }
    return path;
}

bool TIndexFile::InRange(const std::uint8_t* key) const
{
    const TTagSlot& slot = Slot();
    return (!slot.HasLow || CompareKeys(key, slot.LowKey.data()) >= 0) &&
           (!slot.HasHigh || CompareToHigh(key) <= 0);
}

const TIndexPage* TIndexFile::LeafInWindow() const
{
    const TIndexPage* leaf = Leaf();
    if (!leaf->OnEntry() || leaf->IsInnerNode()) return nullptr;
    const TTagSlot& slot = Slot();
    const bool inRange = (!slot.HasLow && !slot.HasHigh) || InRange(leaf->KeyOf(leaf->EntryNo()));
    return inRange ? leaf : nullptr;
}

bool TIndexFile::InWindow() const { return LeafInWindow() != nullptr; }

void TIndexFile::ReadIndexHeader(TTagSlot& slot, std::uint8_t* into)
{
    if (IsMdx()) {
        ReadNode(slot.HeaderPage, into);
    } else if (!view_.Read(0, into, headerSize_) &&
               ReadBlock(into, headerSize_, 0) != headerSize_) {
        RaiseDamaged("it is shorter than its header");
    }
}

// Another process may have changed the header (a new root) and any node since the last
// look: start again from what the file holds now.
void TIndexFile::ReloadRoot()
{
    if (!IsSharedAccess()) return;
    // Nodes appended since are looked for when a node points past the pages known.
    if (view_.Broken()) RefreshFileView();
    TTagSlot& slot = Slot();
    ReadIndexHeader(slot, slot.Header.data());
    ReadTagHeader(slot);
    layout_ = slot.Layout;
    slot.Root->Forget();
    slot.Root->SetPageNo(RootPage(slot));
}

int TIndexFile::FindKey(std::int32_t recNo)
{
    ReloadRoot();
    const std::int32_t mode = Slot().Info.Unique != iuNormal && recNo >= 1 ? kFirstEqualKey : recNo;
    TIndexPage* page = Slot().Root.get();
    int result = 0;
    for (;;) {
        result = page->FindNearest(mode);
        if (page->IsInnerNode()) {
            page = page->Lower();
            continue;
        }
        if (result > 0 && mode >= 1) {
            // The record was not among the equal keys of this leaf: they may go on in the
            // next one.
            TIndexPage* level = page->Upper();
            while (level != nullptr && level->EntryNo() >= level->HighIndex()) {
                level = level->Upper();
            }
            if (level != nullptr) {
                level->SetEntryNo(level->EntryNo() + 1);
                page = level->Lower();
                continue;
            }
        }
        break;
    }
    // A separator above the keys below it can leave the search past the end of a leaf
    // whose next leaf holds the key.
    TIndexPage* leaf = Leaf();
    if (result > 0 && leaf->EntryNo() > leaf->HighIndex() && mode < 1 && leaf->RecurNext()) {
        leaf = Leaf();
        result = leaf->OnEntry() ? CompareKeys(userKey_, leaf->KeyOf(leaf->EntryNo())) : 1;
    }
    return result;
}

int TIndexFile::Find(std::int32_t recNo, const std::uint8_t* key)
{
    CheckSelected();
    userKey_ = key;
    return FindKey(recNo);
}

bool TIndexFile::SearchKey(const std::uint8_t* key, TSearchKeyType type)
{
    CheckSelected();
    const std::int32_t saved = TreeSequentialRecNo();
    const int result = Find(kFirstEqualKey, key);
    bool found = false;
    if (type == stEqual) {
        found = result == 0;
    } else if (type == stGreaterEqual) {
        found = result <= 0;
    } else if (result != 0) {
        found = result < 0;
    } else {
        do {
            found = WalkNext();
        } while (found && MatchKey(key) == 0);
    }
    found = found && InWindow();
    if (!found) PlaceSequential(saved);
    return found;
}

int TIndexFile::MatchKey(const std::uint8_t* key) const
{
    CheckSelected();
    if (const TIndexPage* leaf = LeafInWindow()) {
        return CompareKeys(key, leaf->KeyOf(leaf->EntryNo()));
    }
    return SequentialRecNo() == kBeforeFirst ? 1 : -1;
}

void TIndexFile::WalkFirst()
{
    edgeRefinds_.clear();
    Slot().Root->RecurFirst();
    Leaf()->SetEntryNo(-1);
}

void TIndexFile::WalkLast()
{
    edgeRefinds_.clear();
    Slot().Root->RecurLast();
    TIndexPage* leaf = Leaf();
    leaf->SetEntryNo(leaf->HighIndex() + 1);
}

bool TIndexFile::WalkNext() { return Walk(true); }

bool TIndexFile::WalkPrev() { return Walk(false); }

// Entries of one record that follow each other are passed in one step. In the shared modes
// a step over the edge of a leaf into its neighbour is checked (StepOverEdge).
bool TIndexFile::Walk(bool forward)
{
    TIndexPage* leaf = Leaf();
    const std::int32_t start = leaf->OnEntry() ? leaf->RecNoOf(leaf->EntryNo()) : -1;
    for (;;) {
        const bool atEdge = leaf->OnEntry() && leaf->EntryNo() == (forward ? leaf->HighIndex() : 0);
        if (atEdge && IsSharedAccess()) {
            if (!StepOverEdge(forward)) return false;
        } else if (!(forward ? leaf->RecurNext() : leaf->RecurPrev())) {
            return false;
        }
        leaf = Leaf();
        if (leaf->OnEntry() && leaf->RecNoOf(leaf->EntryNo()) != start) return true;
    }
}

// From the leaf's edge on to an entry that follows it (Crossing): entries met already are
// passed, and when the walk lost its place it finds the edge again from the root and goes
// on from there. A tree still out of order after kMaxRefinds tries is walked as it stands.
bool TIndexFile::StepOverEdge(bool forward)
{
    RememberEdge(*Leaf(), forward);
    // The tries count for the edge over the whole walk: in a damaged tree the place found
    // again can lie before the edge, and the walk would come back to it for ever.
    // Only edges where the walk had to look again are counted.
    const std::int32_t edgeRecNo = edgeRecNos_.front();
    const auto triesLeft = [&] {
        const auto tried = edgeRefinds_.find(edgeRecNo);
        return tried == edgeRefinds_.end() || tried->second < kMaxRefinds;
    };
    for (;;) {
        TIndexPage* leaf = Leaf();
        const bool moved = forward ? leaf->RecurNext() : leaf->RecurPrev();
        if (moved && !Leaf()->OnEntry()) continue;  // an emptied leaf
        const TCrossing crossing = triesLeft() ? Crossing(moved, forward) : crFollows;
        if (crossing == crFollows) return moved;
        if (crossing == crLost) {
            ++edgeRefinds_[edgeRecNo];
            FindAgain(edgeRecNo, positionKey_.data());
        }
    }
}

void TIndexFile::RememberEdge(const TIndexPage& leaf, bool forward)
{
    const int edge = leaf.EntryNo();
    std::memcpy(positionKey_.data(), leaf.KeyOf(edge), static_cast<std::size_t>(layout_.KeyLength));
    edgeRecNos_.assign(1, leaf.RecNoOf(edge));
    const int back = forward ? -1 : 1;
    for (int entry = edge + back; entry >= 0 && entry <= leaf.HighIndex() &&
                                  CompareKeys(leaf.KeyOf(entry), positionKey_.data()) == 0;
         entry += back) {
        edgeRecNos_.push_back(leaf.RecNoOf(entry));
    }
}

// Another process may rewrite any node while this one reads it: a node read meanwhile can
// mix old and new bytes, and a split writes the new right node, then the parent, then the
// left node cut short, so that a reader holding the new parent and the left node still
// full walks from its last key into the right node, whose keys it met already.
TIndexFile::TCrossing TIndexFile::Crossing(bool moved, bool forward)
{
    // At the end, unless the tree grew meanwhile.
    if (!moved) return PathUnchanged() ? crFollows : crLost;
    // The levels read on the way start over at their first (last) entry; the level that
    // moved on stood in its node already.
    for (TIndexPage* level = Leaf(); level != nullptr; level = level->Upper()) {
        if (level->EntryNo() != (forward ? 0 : level->HighIndex())) break;
        if (!level->NodeUnchanged()) return crLost;
    }
    const TIndexPage* leaf = Leaf();
    const int order = CompareKeys(leaf->KeyOf(leaf->EntryNo()), positionKey_.data());
    if (order != 0) return (forward ? order > 0 : order < 0) ? crFollows : crLost;
    // Equal keys stand in the order they came, not by record. A record has one entry in a
    // tree: an entry with the edge's key whose record the node left holds before the edge
    // is one met already.
    const bool met = std::find(edgeRecNos_.begin(), edgeRecNos_.end(),
                               leaf->RecNoOf(leaf->EntryNo())) != edgeRecNos_.end();
    return met ? crMetAlready : crFollows;
}

void TIndexFile::First()
{
    CheckSelected();
    ReloadRoot();
    if (Slot().HasLow) {
        // One entry before the first key of the range, so that Next reaches it.
        Find(kFirstEqualKey, Slot().LowKey.data());
        Leaf()->RecurPrev();
    } else {
        WalkFirst();
    }
}

void TIndexFile::Last()
{
    CheckSelected();
    ReloadRoot();
    if (Slot().HasHigh) {
        Find(kAfterEqualKeys, Slot().HighKey.data());
        // Keys that only begin with a partial high key lie after it.
        while (CurrentKeyInLeaf() != nullptr && CompareToHigh(CurrentKeyInLeaf()) <= 0 &&
               Leaf()->RecurNext()) {
        }
    } else {
        WalkLast();
    }
}

bool TIndexFile::Next()
{
    CheckSelected();
    // An unchanged leaf still holds the next entry after this one; anything else is
    // looked at through the whole path.
    if (IsSharedAccess()) {
        TIndexPage* leaf = Leaf();
        const bool inLeaf = leaf->EntryNo() >= 0 && leaf->EntryNo() < leaf->HighIndex();
        if (!(inLeaf && leaf->NodeUnchanged()) && !PathUnchanged()) Resync();
    }
    const TTagSlot& slot = Slot();
    for (;;) {
        if (!WalkNext()) return false;
        if (!slot.HasLow && !slot.HasHigh) return true;
        const TIndexPage* leaf = Leaf();
        const std::uint8_t* key = leaf->KeyOf(leaf->EntryNo());
        if (slot.HasHigh && CompareToHigh(key) > 0) return false;
        if (!slot.HasLow || CompareKeys(key, slot.LowKey.data()) >= 0) return true;
    }
}

bool TIndexFile::Prev()
{
    CheckSelected();
    if (IsSharedAccess()) {
        TIndexPage* leaf = Leaf();
        const bool inLeaf = leaf->EntryNo() > 0 && leaf->EntryNo() <= leaf->HighIndex() + 1;
        if (!(inLeaf && leaf->NodeUnchanged()) && !PathUnchanged()) Resync();
    }
    const TTagSlot& slot = Slot();
    for (;;) {
        if (!WalkPrev()) return false;
        if (!slot.HasLow && !slot.HasHigh) return true;
        const TIndexPage* leaf = Leaf();
        const std::uint8_t* key = leaf->KeyOf(leaf->EntryNo());
        if (slot.HasLow && CompareKeys(key, slot.LowKey.data()) < 0) return false;
        if (!slot.HasHigh || CompareToHigh(key) <= 0) return true;
    }
}

bool TIndexFile::PathUnchanged()
{
    TTagSlot& slot = Slot();
    ReadIndexHeader(slot, scratchNode_.data());
    if (std::memcmp(scratchNode_.data(), slot.Header.data(),
                    std::min(slot.Header.size(), scratchNode_.size())) != 0) {
        return false;
    }
    for (TIndexPage* page : Path()) {
        if (!page->NodeUnchanged()) return false;
    }
    return true;
}

// Finds the position again in what the file holds now: the same entry, else the entry of
// the same record, else the same end.
void TIndexFile::Resync()
{
    const TIndexPage* leaf = Leaf();
    const bool before = leaf->EntryNo() < 0;
    const bool after = leaf->EntryNo() > leaf->HighIndex();
    std::int32_t recNo = 0;
    if (!before && !after) {
        recNo = leaf->RecNoOf(leaf->EntryNo());
        std::memcpy(positionKey_.data(), leaf->KeyOf(leaf->EntryNo()),
                    static_cast<std::size_t>(layout_.KeyLength));
    }
    ReloadRoot();
    if (before) {
        WalkFirst();
    } else if (after) {
        WalkLast();
    } else {
        FindAgain(recNo, positionKey_.data());
    }
}

// The entry of the record, else the entry its key gives now; read again while another
// process changes the nodes on the way.
void TIndexFile::FindAgain(std::int32_t recNo, const std::uint8_t* key)
{
    for (int tries = 1;; ++tries) {
        if (Find(recNo, key) != 0 || Leaf()->RecNoOf(Leaf()->EntryNo()) != recNo) {
            SetPhysicalRecNo(recNo);
        }
        if (tries == kMaxRefinds || PathUnchanged()) return;
    }
}

std::int32_t TIndexFile::PhysicalRecNo() const
{
    const TIndexPage* leaf = selected_ < 0 ? nullptr : LeafInWindow();
    return leaf == nullptr ? -1 : leaf->RecNoOf(leaf->EntryNo());
}

const std::uint8_t* TIndexFile::CurrentKey() const
{
    const TIndexPage* leaf = selected_ < 0 ? nullptr : LeafInWindow();
    return leaf == nullptr ? nullptr : leaf->KeyOf(leaf->EntryNo());
}

void TIndexFile::SetPhysicalRecNo(std::int32_t recNo)
{
    CheckSelected();
    const TIndexPage* leaf = Leaf();
    if ((leaf->OnEntry() && leaf->RecNoOf(leaf->EntryNo()) == recNo) ||
        !dbfFile_.IsRecordPresent(recNo)) {
        return;
    }
    workRecord_.resize(static_cast<std::size_t>(dbfFile_.RecordSize()));
    if (dbfFile_.ReadRecord(recNo, workRecord_.data()) < dbfFile_.RecordSize()) return;
    Find(recNo, ExtractKeyFromBuffer(workRecord_.data()));
}

// Every level counts as if its nodes were full, with one more entry than keys (the last
// pointer of an inner node), so that a position read and set again finds the same entry.
std::int32_t TIndexFile::TreeSequentialRecNo() const
{
    const TIndexPage* leaf = Leaf();
    if (leaf->EntryNo() < 0) return kBeforeFirst;
    if (leaf->EntryNo() > leaf->HighIndex()) return kAfterLast;
    std::int64_t position = 1;
    std::int64_t weight = 1;
    for (const TIndexPage* level = leaf; level != nullptr; level = level->Upper()) {
        position += level->EntryNo() * weight;
        weight = std::min<std::int64_t>(weight * (MaxKeys() + 1), kLargestPosition);
    }
    return static_cast<std::int32_t>(std::min(position, kLargestPosition));
}

void TIndexFile::PlaceSequential(std::int32_t treeRecNo)
{
    if (treeRecNo <= kBeforeFirst) {
        WalkFirst();
        return;
    }
    if (treeRecNo == kAfterLast) {
        WalkLast();
        return;
    }
    // Already there, as when the table sets the position it read before each step: the
    // next move looks for changes other processes made.
    if (treeRecNo == TreeSequentialRecNo()) return;
    std::int64_t weight = 1;
    for (std::size_t i = 1; i < Path().size(); ++i) {
        weight = std::min<std::int64_t>(weight * (MaxKeys() + 1), kLargestPosition);
    }
    std::int64_t rest = treeRecNo - 1;
    for (TIndexPage* level = Slot().Root.get(); level != nullptr; level = level->Lower()) {
        std::int64_t entry = rest / weight;
        rest %= weight;
        if (entry > level->HighIndex()) {
            entry = level->HighIndex();
            rest = weight - 1;
        }
        level->SetEntryNo(static_cast<int>(entry));
        if (!level->IsInnerNode()) break;
        weight = std::max<std::int64_t>(weight / (MaxKeys() + 1), 1);
    }
}

std::int32_t TIndexFile::SequentialRecNo() const
{
    if (selected_ < 0) return kBeforeFirst;
    if (InWindow()) {
        return std::max(TreeSequentialRecNo() - Slot().RangeStart + 1, 1);
    }
    const TIndexPage* leaf = Leaf();
    const bool before = leaf->EntryNo() < 0 ||
                        (leaf->OnEntry() && Slot().HasLow &&
                         CompareKeys(leaf->KeyOf(leaf->EntryNo()), Slot().LowKey.data()) < 0);
    return before ? kBeforeFirst : kAfterLast;
}

void TIndexFile::SetSequentialRecNo(std::int32_t recNo)
{
    CheckSelected();
    if (recNo <= kBeforeFirst) {
        First();
    } else if (recNo == kAfterLast) {
        Last();
    } else {
        PlaceSequential(static_cast<std::int32_t>(
            std::min<std::int64_t>(std::int64_t{recNo} + Slot().RangeStart - 1, kLargestPosition)));
    }
}

std::int32_t TIndexFile::SequentialRecordCount() const
{
    if (selected_ < 0) return 0;
    const TTagSlot& slot = Slot();
    if (slot.HasLow || slot.HasHigh) return std::max(slot.RangeEnd - slot.RangeStart + 1, 0);
    std::int64_t weight = 1;
    for (std::size_t i = 1; i < Path().size(); ++i) {
        weight = std::min<std::int64_t>(weight * (MaxKeys() + 1), kLargestPosition);
    }
    const TIndexPage* root = slot.Root.get();
    const std::int64_t count =
        root->IsInnerNode() ? (root->HighIndex() + 1) * weight : root->NumEntries();
    return static_cast<std::int32_t>(std::min(count, kLargestPosition));
}

void TIndexFile::SetRange(const std::uint8_t* low, const std::uint8_t* high,
                          std::int32_t highPrefix)
{
    CheckSelected();
    TTagSlot& slot = Slot();
    const auto length = static_cast<std::size_t>(layout_.KeyLength);
    slot.HasLow = low != nullptr;
    slot.HasHigh = high != nullptr;
    slot.HighPrefix = KeyKind() == ikCharacter && highPrefix > 0
                          ? std::min(highPrefix, layout_.KeyLength)
                          : layout_.KeyLength;
    if (low != nullptr) std::memcpy(slot.LowKey.data(), low, length);
    if (high != nullptr) std::memcpy(slot.HighKey.data(), high, length);
    MeasureRange();
}

void TIndexFile::CancelRange()
{
    CheckSelected();
    TTagSlot& slot = Slot();
    slot.HasLow = false;
    slot.HasHigh = false;
    slot.RangeStart = 1;
    slot.RangeEnd = 0;
}

int TIndexFile::CompareToHigh(const std::uint8_t* key) const
{
    const TTagSlot& slot = Slot();
    if (slot.HighPrefix >= layout_.KeyLength) return CompareKeys(key, slot.HighKey.data());
    const int result = CompareCharacterKeys(collation_, key, slot.HighKey.data(), slot.HighPrefix);
    return slot.Info.Descending ? -result : result;
}

const std::uint8_t* TIndexFile::CurrentKeyInLeaf() const
{
    const TIndexPage* leaf = Leaf();
    return leaf->OnEntry() && !leaf->IsInnerNode() ? leaf->KeyOf(leaf->EntryNo()) : nullptr;
}

bool TIndexFile::RangeActive() const { return selected_ >= 0 && (Slot().HasLow || Slot().HasHigh); }

// The estimated positions of the range's first and last entries, for its record count.
void TIndexFile::MeasureRange()
{
    TTagSlot& slot = Slot();
    const std::int32_t saved = TreeSequentialRecNo();
    slot.RangeStart = 1;
    slot.RangeEnd = 0;
    First();
    if (Next()) {
        const std::int32_t start = TreeSequentialRecNo();
        Last();
        Prev();
        slot.RangeStart = start;
        slot.RangeEnd = TreeSequentialRecNo();
    }
    PlaceSequential(saved);
}

std::int32_t TIndexFile::CountKeys()
{
    CheckSelected();
    const std::int32_t saved = TreeSequentialRecNo();
    WalkFirst();
    std::int32_t count = 0;
    while (Leaf()->RecurNext()) {
        if (Leaf()->OnEntry()) ++count;
    }
    PlaceSequential(saved);
    return count;
}

}  // namespace tessomar::dbf
