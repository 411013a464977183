#pragma once

// The node objects through which an index's tree is walked and changed: one per level,
// each showing one node of its level at a time.

#include <cstdint>
#include <memory>
#include <vector>

namespace tessomar::dbf {

class TIndexFile;

// One level of the selected index's tree. The root object belongs to its tag; each object
// owns the object of the level below, made when a node of its level first points down.
// The index file must outlive its node objects. Positions: entry -1 stands before the
// node's first entry, HighIndex() + 1 after its last.
class TIndexPage {
public:
    TIndexPage(TIndexFile& file, TIndexPage* upper);
    virtual ~TIndexPage();
    TIndexPage(const TIndexPage&) = delete;
    TIndexPage& operator=(const TIndexPage&) = delete;

    TIndexPage* Upper() const { return upper_; }
    // The object below; null until a node of this level pointed down.
    TIndexPage* Lower() const { return lower_.get(); }

    std::int32_t PageNo() const { return pageNo_; }
    // Shows node `page`: re-read in the shared modes, else only when another node is shown.
    // Raises EDbfError naming the index file for a node that is not in the file, that
    // holds more keys than fit, or that stands above itself in the tree.
    void SetPageNo(std::int32_t page);
    // Reads the node shown again; false when the file holds other bytes there now.
    bool NodeUnchanged();
    // Forgets the node shown, so that the next SetPageNo reads it whatever the mode.
    void Forget();

    int EntryNo() const { return entryNo_; }
    // Moves within the node, clamped to -1 and HighIndex() + 1; on an entry of an inner
    // node the child it points to is shown by the object below.
    void SetEntryNo(int entry);
    int NumEntries() const { return numEntries_; }
    bool IsInnerNode() const { return inner_; }
    // The last entry: the keyless last pointer of an inner node, the last key of a leaf.
    int HighIndex() const { return inner_ ? numEntries_ : numEntries_ - 1; }
    bool OnEntry() const { return entryNo_ >= 0 && entryNo_ <= HighIndex(); }

    const std::uint8_t* KeyOf(int entry) const;
    // The record of a leaf entry.
    virtual std::int32_t RecNoOf(int entry) const = 0;
    // The child page of an inner entry.
    virtual std::int32_t ChildOf(int entry) const = 0;

    // This level and every level below on its first (last) entry.
    void RecurFirst();
    void RecurLast();
    // One entry on (back), moving to the next (previous) node through the levels above
    // when this one is done; false, standing after the last (before the first) entry, at
    // the end of the tree.
    bool RecurNext();
    bool RecurPrev();

    // Binary search for the file's user key: -2 finds the first equal key, -3 the place
    // after every equal key, a record number that record's entry among the equal keys. In
    // an inner node answers 0 (the caller goes down); in a leaf the comparison of the user
    // key with the entry found, 1 past the end.
    int FindNearest(std::int32_t recNo);

    // Changing the tree (index_page_write.cpp). A changed node is written when its object
    // shows another node, at Flush, and in the shared modes when its last lock is released.
    bool Modified() const { return modified_; }
    // The first lock locks the node's pages in the file (shared modes).
    void LockPage();
    void UnlockPage();
    void WritePage();
    // Writes this node and those shown below it.
    void Flush();
    // The slot for a new key in a leaf positioned by the search for it.
    void GotoInsertEntry();
    // Puts a key and its record (leaf) or child (inner node) at the current entry; the last
    // entry of a node also gives its key to the entry above, which carries its subtree's
    // greatest key.
    void SetEntry(std::int32_t recNo, const std::uint8_t* key, std::int32_t lowerPage);
    // Inserts before the current entry, which the node must have room for.
    void LocalInsert(std::int32_t recNo, const std::uint8_t* key, std::int32_t lowerPage);
    // Removes the current entry; a node left empty is dropped from its parent unless every
    // node above has a single pointer. Emptied nodes stay in the file.
    void LocalDelete();
    // Splits this full node in two, the new right half in a node allocated at the end of
    // the file, growing the tree by a new root when this is the root. The position is kept
    // on the same entry, in whichever half holds it now.
    void Split();
    // Makes this object the new root at `page`: an inner node without keys whose only
    // pointer is the old root, which becomes the level below.
    void BecomeRootOf(std::unique_ptr<TIndexPage> oldRoot, std::int32_t page);

protected:
    const std::uint8_t* Entry(int entry) const;
    std::uint8_t* MutableEntry(int entry);
    // The record (leaf) or child (inner node) numbers of an entry, as the layout keeps them.
    virtual void SetPointers(int entry, std::int32_t recNo, std::int32_t lowerPage) = 0;
    TIndexFile& File() const { return file_; }
    // Whether the node just read is an inner node, by the layout's rule.
    virtual bool ReadIsInnerNode() const = 0;
    virtual std::unique_ptr<TIndexPage> NewPage(TIndexPage* upper) = 0;

private:
    void ReadNode(std::int32_t page);
    void CheckPage(std::int32_t page) const;
    void CheckNode(std::int32_t page) const;
    TIndexPage& EnsureLower();
    void SetNumEntries(int count);
    void ClearPointersAfterLast();
    void AddDepth(int levels);

    TIndexFile& file_;
    TIndexPage* upper_;
    std::unique_ptr<TIndexPage> lower_;
    int depth_;  // 0 for the root
    std::vector<std::uint8_t> node_;
    std::int32_t pageNo_ = -1;
    int entryNo_ = -1;
    int numEntries_ = 0;
    bool inner_ = false;
    bool modified_ = false;
    int lockCount_ = 0;
};

// .mdx nodes: 8-byte node header, entries of a 4-byte pointer (record or child) and the key.
class TMdxPage final : public TIndexPage {
public:
    using TIndexPage::TIndexPage;
    std::int32_t RecNoOf(int entry) const override;
    std::int32_t ChildOf(int entry) const override;

protected:
    bool ReadIsInnerNode() const override;
    std::unique_ptr<TIndexPage> NewPage(TIndexPage* upper) override;
    void SetPointers(int entry, std::int32_t recNo, std::int32_t lowerPage) override;
};

// .ndx nodes: 4-byte node header, entries of a child page, a record number and the key.
class TNdxPage final : public TIndexPage {
public:
    using TIndexPage::TIndexPage;
    std::int32_t RecNoOf(int entry) const override;
    std::int32_t ChildOf(int entry) const override;

protected:
    bool ReadIsInnerNode() const override;
    std::unique_ptr<TIndexPage> NewPage(TIndexPage* upper) override;
    void SetPointers(int entry, std::int32_t recNo, std::int32_t lowerPage) override;
};

}  // namespace tessomar::dbf
