#pragma once

// TIndexFile: one .ndx (one index) or .mdx (up to 47 tags) file of a table: its tags with
// their key expressions, key types and collation, the walks, searches and ranges over the
// tree of the selected tag, and keeping every tag's tree up to date as records change.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/xbase_version.h"
#include "dbf/collation.h"
#include "dbf/dbf_index_def.h"
#include "dbf/dbf_parser.h"
#include "dbf/file_map.h"
#include "dbf/index_format.h"
#include "dbf/index_key.h"
#include "dbf/index_page.h"
#include "dbf/index_tag.h"
#include "dbf/locale_error.h"
#include "dbf/paged_file.h"

namespace tessomar::dbf {

class TDbfFile;

enum TIndexUniqueType { iuNormal, iuUnique, iuDistinct };
enum TSearchKeyType { stEqual, stGreaterEqual, stGreater };
// umAll keeps every tag up to date on each record change, umCurrent only the selected one.
enum TIndexUpdateMode { umAll, umCurrent };

// What one tag (or the single index of a .ndx) is, as read from its index header.
struct TIndexTagInfo {
    std::string Name;                            // empty for a .ndx
    std::string Expression;                      // as stored
    char KeyType = index_format::kCharacterKey;  // 'C' or 'N', as the keys are compared
    TIndexKeyKind KeyKind = ikCharacter;
    std::int32_t KeyLength = 0;
    bool Descending = false;
    TIndexUniqueType Unique = iuNormal;
    // Why the tag cannot be used (its expression does not compile, its header or root is
    // damaged); empty for a usable tag.
    std::string Error;
};

// An index file of one table, which must outlive it. Pages are 512 bytes from the start of
// the file; a node is one node size at its page. Opened with its table's mode: a file opened
// for writing is kept up to date through Insert, Delete, Update, RecordDeleted and
// RecordRecalled. Exactly one tag (or none) is selected; the walks and searches work on it,
// each tag keeping its own range.
class TIndexFile : public TPagedFile {
public:
    // Search modes of FindNearest besides a record number.
    static constexpr std::int32_t kFirstEqualKey = -2;
    static constexpr std::int32_t kAfterEqualKeys = -3;

    explicit TIndexFile(TDbfFile& dbfFile);
    ~TIndexFile() override;

    // Opens the file (name and mode set before) and reads its tags. A file whose header or
    // tag table is damaged raises EDbfError naming it; a tag that cannot be used is only
    // marked so (TIndexTagInfo::Error). A locale error is handled as OnLocaleError says.
    void Open();
    void Close();
    // Every opening of the file (also a reopening for exclusive use) views it anew.
    void OpenFile() override;
    void CloseFile() override;

    TDbfLocaleErrorEvent OnLocaleError;
    // The locale error chose not to open the file: the table drops it.
    bool ForceClose() const { return forceClose_; }
    // The file is read but must not be kept up to date (a locale error's choice).
    bool ForceReadOnly() const { return forceReadOnly_; }

    bool IsMdx() const { return version_ >= core::xBaseIV; }
    core::TXBaseVersion IndexVersion() const { return version_; }
    // The collation of character keys: a weight table or BINARY_COLLATION.
    PCollationTable Collation() const { return collation_; }
    // The language driver id the file header names (.mdx), 0 for a .ndx.
    int FileLanguageId() const;
    // The table's language driver id, by name for dBase 7 tables.
    int GetDbfLanguageId() const;

    int TagCount() const { return static_cast<int>(slots_.size()); }
    const TIndexTagInfo& TagInfo(int tag) const
    {
        return slots_.at(static_cast<std::size_t>(tag)).Info;
    }
    // The .mdx tag of that name (case ignored), -1 when none.
    int IndexOf(std::string_view name) const;
    void GetIndexNames(std::vector<std::string>& names) const;
    // The definition of the named index (every tag of a .ndx answers for its one index).
    void GetIndexInfo(std::string_view name, TDbfIndexDef& def) const;

    // The selected tag's name (empty for a .ndx and when none).
    std::string IndexName() const;
    // Selects a tag by name (.mdx), or the single index (.ndx, whatever the name). A name
    // that matches no tag leaves the selection as it is. Raises EDbfError for a tag that
    // cannot be used.
    void SetIndexName(std::string_view name);
    void SelectIndex(int tag);
    int SelectedIndex() const { return selected_; }
    // The selected tag's name for messages; the file name for a .ndx.
    std::string GetName() const;
    std::string Expression() const;
    std::int32_t KeyLen() const;
    char KeyType() const;
    TIndexKeyKind KeyKind() const;

    // The selected tag's key of a record, valid until the next call.
    const std::uint8_t* ExtractKeyFromBuffer(const std::uint8_t* record);
    // Negative, zero or positive; negated for a descending tag.
    int CompareKeys(const std::uint8_t* key1, const std::uint8_t* key2) const;

    // Searches: Find leaves the tree on the entry found and answers the comparison of the
    // key with it (0 exact, negative when the entry is greater, 1 past the end).
    int Find(std::int32_t recNo, const std::uint8_t* key);
    // True when found; otherwise the position does not change.
    bool SearchKey(const std::uint8_t* key, TSearchKeyType type);
    // The key compared with the entry at the position: 1 before the first, -1 after the
    // last entry (of the range).
    int MatchKey(const std::uint8_t* key) const;

    // Before the first / after the last entry of the range (or of the tree).
    void First();
    void Last();
    // To the next / previous entry of another record within the range; false at the end.
    bool Next();
    bool Prev();

    // The record at the position; -1 outside the range or the entries.
    std::int32_t PhysicalRecNo() const;
    // Goes to the entry of that record (nothing when the table does not hold it).
    void SetPhysicalRecNo(std::int32_t recNo);
    // The key at the position; null outside the range or the entries.
    const std::uint8_t* CurrentKey() const;
    // Estimated positions for scrolling, from 1: 0 before the first entry, 2147483647 after
    // the last. Setting one read goes back to the same entry.
    std::int32_t SequentialRecNo() const;
    void SetSequentialRecNo(std::int32_t recNo);
    std::int32_t SequentialRecordCount() const;

    // Limits the walks to the keys from low to high (either may be null: no bound). The
    // keys are KeyLen() bytes; with a highPrefix below that, a character key is within the
    // high bound when its first highPrefix bytes are (keys that begin with the bound).
    void SetRange(const std::uint8_t* low, const std::uint8_t* high, std::int32_t highPrefix = 0);
    void CancelRange();
    bool RangeActive() const;

    // The entries of the selected tag, counted by reading every leaf.
    std::int32_t CountKeys();

    // Keeping the keys up to date (index_tree_write.cpp). `buffer` is a whole record image,
    // deletion flag first. Every tag is handled, or only the selected one in umCurrent. A
    // key violation in a distinct tag undoes what the call changed, keeps the selection and
    // answers false with the message pending (InsertError raises it). Marked-deleted
    // records have no key in distinct tags. Each call writes what it changed before it
    // returns; a node or header that could not be written leaves WriteError() set (cleared
    // as each call starts). Flush writes whatever is left and raises EDbfWriteError when a
    // write fails.
    bool Insert(std::int32_t recNo, const std::uint8_t* buffer);
    void Delete(std::int32_t recNo, const std::uint8_t* buffer);
    bool Update(std::int32_t recNo, const std::uint8_t* prevBuffer, const std::uint8_t* newBuffer);
    void RecordDeleted(std::int32_t recNo, const std::uint8_t* buffer);
    bool RecordRecalled(std::int32_t recNo, const std::uint8_t* buffer);
    [[noreturn]] void InsertError();
    void Flush();
    TIndexUpdateMode UpdateMode() const { return updateMode_; }
    // A .ndx, and a .mdx with fewer than 2 tags, always update in umCurrent.
    void SetUpdateMode(TIndexUpdateMode mode);
    // The file is open for writing and no locale error asked to leave it unchanged.
    bool CanEdit() const;

    // Creating and removing indexes (index_create.cpp); each needs exclusive access.
    // Initialises the file: a .mdx gets a new file header and empty trees for its tags, a
    // .ndx is emptied.
    void Clear();
    // Empties the selected tag: its tree becomes one empty leaf at the end of the file.
    void ClearIndex();
    // Adds an empty tag (.mdx) or makes the file's one index (.ndx) from a key expression
    // and options (ixUnique, ixPrimary for distinct keys, ixDescending), and selects it.
    // Raises EDbfError, the file unchanged, for an expression that is neither text nor
    // number, whose keys vary in length, or that does not compile, and for a 48th tag.
    void CreateIndex(std::string_view fieldDesc, std::string_view indexName, TIndexOptions options);
    // Removes a .mdx tag (nothing when no tag has that name); its nodes stay in the file,
    // no longer referenced.
    void DeleteIndex(std::string_view indexName);
    // Removes the .mdx tag of that number.
    void DeleteTag(int tag);

    // Rewrites the file beside itself with every tag's tree rebuilt from its entries in full
    // nodes, the nodes no tree uses left behind; then takes the old file's place and is
    // read again, the selection kept.
    void CompactFile();
    // The same, each tree copied as it stands, its nodes in new pages in the order of a
    // walk from the root, each node before its children.
    void RepageFile();

    // Replaces the selected tag's tree at once by one holding these entries, which are in
    // key order (index_build.cpp): full nodes written from the leaves up.
    struct TTreeEntry {
        const std::uint8_t* Key;
        std::int32_t RecNo;
    };
    void ReplaceTree(const std::vector<TTreeEntry>& entries);
    // The message of a key violation of the selected tag: `holder` holds the key already.
    std::string KeyViolationMessage(std::int32_t holder, const std::uint8_t* key) const;

    // For the node objects: the layout and the key searched.
    std::int32_t NodeSize() const { return nodeSize_; }
    std::int32_t NodeHeaderSize() const { return nodeHeaderSize_; }
    std::int32_t EntryHeaderSize() const { return entryHeaderSize_; }
    std::int32_t PagesPerNode() const { return nodeSize_ / index_format::kPageSize; }
    std::int32_t FirstNodePage() const { return headerSize_ / index_format::kPageSize; }
    std::int64_t FilePageCount() const { return filePages_; }
    std::int32_t EntryLength() const { return layout_.EntryLength; }
    std::int32_t MaxKeys() const { return layout_.MaxKeys; }
    const std::uint8_t* UserKey() const { return userKey_; }
    // Reads one node; a node the file cannot hold whole is damage.
    void ReadNode(std::int32_t page, std::uint8_t* node);
    // Follows a change of the file's length: the nodes it holds, and the view through
    // which they are read. Call after this process changed the length.
    void RefreshFileView();
    // Whether the file still holds these bytes as the node at `page`.
    bool NodeReadsAs(std::int32_t page, const std::uint8_t* node);
    [[noreturn]] void RaiseDamaged(const std::string& what) const;
    // For the node objects' changes: writes one node, allocates one at the end of the file,
    // and puts a new root above the selected tag's root.
    void WriteNode(std::int32_t page, const std::uint8_t* node);
    std::int32_t GetNewPageNo();
    void AddNewLevel();

private:
    using TKeyBuffer = std::array<std::uint8_t, index_format::kMaxKeyLength + 1>;

    // The node geometry of one tag, repaired from its header where it does not fit a node.
    struct TTagLayout {
        std::int32_t KeyLength = 0;
        std::int32_t EntryLength = 0;
        std::int32_t MaxKeys = 0;
    };

    struct TTagSlot {
        TIndexTagInfo Info;
        std::int32_t HeaderPage = 0;
        std::vector<std::uint8_t> Header;
        TTagLayout Layout;
        std::unique_ptr<TDbfIndexParser> Parser;
        std::unique_ptr<TIndexPage> Root;
        // The range, kept per tag while another is selected.
        bool HasLow = false;
        bool HasHigh = false;
        TKeyBuffer LowKey{};
        TKeyBuffer HighKey{};
        std::int32_t HighPrefix = 0;  // the bytes of HighKey compared
        std::int32_t RangeStart = 1;  // estimated positions of the range's ends
        std::int32_t RangeEnd = 0;
        bool HeaderModified = false;  // a .mdx tag's index header waits for Flush
    };

    // Serialises the writers of one tag's tree across processes (index_tree_write.cpp).
    class THeaderLock;

    void OpenNdx();
    void OpenMdx();
    // A file this open created: its layout is the table's, and nothing is in it yet.
    void StartNewFile(bool mdx);
    void WriteMdxFileHeader();
    // Where tag entries start and how far apart they stand.
    std::int64_t TagEntryOffset(int tag) const;
    std::int64_t TagEntryLength() const;
    void WriteTagEntry(int tag, const std::uint8_t* entry, std::size_t size);
    void ReadTagEntry(int tag, std::uint8_t* entry, std::size_t size);
    std::vector<std::uint8_t> NewIndexHeader(std::string_view expression, char keyType,
                                             std::int32_t keyLength, TIndexOptions options) const;
    std::vector<std::uint8_t> NewTagEntry(std::string_view name, char keyType,
                                          TIndexOptions options) const;
    // Compacting: the entries of a tag in key order (keys in `keys`), and a tag of another
    // file added with the same header and name.
    std::vector<TTreeEntry> TagEntries(int tag, std::vector<std::uint8_t>& keys);
    void AddTagLike(TIndexFile& from, int tag);
    void RebuildFile(bool compact);
    // Copies the subtree under `page` of the selected tag into the selected tag of `to`;
    // the page of its copy.
    std::int32_t CopySubtree(TIndexFile& to, std::int32_t page, int depth);
    // Claims `nodes` consecutive nodes at the end of the file (see GetNewPageNo).
    std::int32_t AllocatePages(std::int32_t nodes);
    // Cuts the file to `length` bytes; the view follows.
    void CutFile(std::int64_t length);
    // Writes `count` consecutive nodes from `page` on.
    void WriteNodes(std::int32_t page, const std::uint8_t* nodes, std::int32_t count);
    void ChooseCollation();
    void ReadMdxTag(int tag, TIndexTag& accessor);
    // Reads a tag's header, key properties, expression and root; damage marks it unusable.
    void ReadTag(TTagSlot& slot);
    void ReadTagHeader(TTagSlot& slot) const;
    void DecideKeyKind(TTagSlot& slot) const;
    std::unique_ptr<TIndexPage> NewRoot();
    // Re-reads the selected tag's header and root in the shared modes.
    void ReloadRoot();
    void ReadIndexHeader(TTagSlot& slot, std::uint8_t* into);
    std::int32_t RootPage(const TTagSlot& slot) const;

    TTagSlot& Slot() { return slots_[static_cast<std::size_t>(selected_)]; }
    const TTagSlot& Slot() const { return slots_[static_cast<std::size_t>(selected_)]; }
    void CheckSelected() const;
    TIndexPage* Leaf() const;
    std::vector<TIndexPage*> Path() const;
    bool InRange(const std::uint8_t* key) const;
    int CompareToHigh(const std::uint8_t* key) const;
    // The key of the leaf's entry, null before or after the entries.
    const std::uint8_t* CurrentKeyInLeaf() const;
    bool InWindow() const;
    // The leaf when it stands on an entry within the range, else null.
    const TIndexPage* LeafInWindow() const;

    int FindKey(std::int32_t recNo);
    void WalkFirst();
    void WalkLast();
    bool WalkNext();
    bool WalkPrev();
    bool Walk(bool forward);
    // The shared modes: whether the position read before still stands in the file, and
    // finding it again when it does not.
    bool PathUnchanged();
    void Resync();
    void FindAgain(std::int32_t recNo, const std::uint8_t* key);
    // The shared modes: the entry a walk leaves a leaf from (the edge, its key in
    // positionKey_), and how the entry a step over it reached stands to it: after it, met
    // already, or read from a tree that changed under the walk or out of order.
    enum TCrossing { crFollows, crMetAlready, crLost };
    bool StepOverEdge(bool forward);
    void RememberEdge(const TIndexPage& leaf, bool forward);
    TCrossing Crossing(bool moved, bool forward);
    std::int32_t TreeSequentialRecNo() const;
    void PlaceSequential(std::int32_t treeRecNo);
    void MeasureRange();

    // Keeping keys up to date (index_tree_write.cpp).
    std::vector<int> TagsToUpdate() const;
    bool InsertKey(std::int32_t recNo, const std::uint8_t* key);
    void DeleteKey(std::int32_t recNo, const std::uint8_t* key);
    // Positions the selected tree on the place for the user key, splitting full nodes on
    // the way down; the comparison of the key with the entry found.
    int FindInsertPlace();
    void PrepareKeyViolation(std::int32_t holder, const std::uint8_t* key);
    void ReapplyRanges(const std::vector<int>& tags);
    void WriteIndexHeader(TTagSlot& slot);
    // Writes every changed node and header; failures stay in the write-error flag.
    void WriteModified();
    void Teardown();

    TDbfFile& dbfFile_;
    core::TXBaseVersion version_ = core::xUnknown;
    std::int32_t headerSize_ = 0;
    std::int32_t nodeSize_ = 0;
    std::int32_t nodeHeaderSize_ = 0;
    std::int32_t entryHeaderSize_ = 0;
    std::int64_t filePages_ = 0;
    PCollationTable collation_ = BINARY_COLLATION;
    bool forceClose_ = false;
    bool forceReadOnly_ = false;
    std::vector<TTagSlot> slots_;
    int selected_ = -1;
    TTagLayout layout_;  // the selected tag's
    const std::uint8_t* userKey_ = nullptr;
    TKeyBuffer keyBuffer_{};    // ExtractKeyFromBuffer's result
    TKeyBuffer positionKey_{};  // the key at the position, while re-synchronising
    // The records of the edge and of the entries before it in its leaf with an equal key.
    std::vector<std::int32_t> edgeRecNos_;
    // How often the walk begun last found its place again at the edge of each record.
    std::map<std::int32_t, int> edgeRefinds_;
    std::vector<std::uint8_t> workRecord_;  // a record read to find its entry
    std::vector<std::uint8_t> scratchNode_;
    // Nodes are read through a view of the file rather than a read each: in the shared
    // modes a walk looks at its leaf again at every step and a search at its whole path,
    // and key insertions read nodes all over the tree.
    TFileMap view_;
    bool viewable_ = false;  // the file can be viewed (as its view grows with it)

    TIndexUpdateMode updateMode_ = umCurrent;
    bool deletionProcessing_ = false;  // a record's deletion mark is being applied
    std::string pendingKeyViolation_;
    int headerLockCount_ = 0;
    std::int32_t headerLockPage_ = -1;
};

}  // namespace tessomar::dbf
