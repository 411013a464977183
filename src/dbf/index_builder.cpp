// Bulk building of a tag's tree: TIndexBuilder gathers and sorts the keys, and
// TIndexFile::ReplaceTree writes the nodes; TIndexFile::CompactFile rebuilds a whole file so.

#include "dbf/index_builder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/errors.h"
#include "core/file_system.h"
#include "dbf/byte_order.h"
#include "dbf/dbf_format.h"
#include "dbf/index_header_lock.h"

namespace tessomar::dbf {

namespace fmt = index_format;
using byte_order::PutLE32;

namespace {

// Nodes are written this many at a time.
constexpr std::int32_t kNodesPerWrite = 64;
// No real tree is this deep (see the node objects' own limit).
constexpr int kMaxCopyDepth = 64;

std::int32_t CeilDiv(std::int64_t count, std::int32_t per)
{
    return static_cast<std::int32_t>((count + per - 1) / per);
}

}  // namespace

TIndexBuilder::TIndexBuilder(TIndexFile& file, int tag)
    : file_(file),
      tag_(tag),
      keyLength_(static_cast<std::size_t>(file.TagInfo(tag).KeyLength)),
      unique_(file.TagInfo(tag).Unique)
{
}

void TIndexBuilder::Add(std::int32_t recNo, const std::uint8_t* record)
{
    if (unique_ == iuDistinct && record[0] == dbf_format::kRecordDeleted) return;
    file_.SelectIndex(tag_);
    const std::uint8_t* key = file_.ExtractKeyFromBuffer(record);
    keys_.insert(keys_.end(), key, key + keyLength_);
    recNos_.push_back(recNo);
}

void TIndexBuilder::Prepare()
{
    file_.SelectIndex(tag_);
    order_.resize(recNos_.size());
    for (std::uint32_t i = 0; i < order_.size(); ++i) order_[i] = i;
    // Stable: equal keys stay in record order, as one insertion after another leaves them.
    std::stable_sort(order_.begin(), order_.end(), [this](std::uint32_t a, std::uint32_t b) {
        return file_.CompareKeys(KeyAt(a), KeyAt(b)) < 0;
    });
    if (unique_ == iuNormal) return;
    std::vector<std::uint32_t> kept;
    kept.reserve(order_.size());
    // The violation inserting one record after another meets first: the smallest record
    // number that repeats a key, told with the record that holds the key.
    std::uint32_t repeat = 0;
    bool repeated = false;
    for (const std::uint32_t entry : order_) {
        if (!kept.empty() && file_.CompareKeys(KeyAt(kept.back()), KeyAt(entry)) == 0) {
            if (!repeated || recNos_[entry] < recNos_[repeat]) repeat = entry;
            repeated = true;
            continue;
        }
        kept.push_back(entry);
    }
    if (repeated && unique_ == iuDistinct) {
        const auto first = std::find_if(order_.begin(), order_.end(), [&](std::uint32_t entry) {
            return file_.CompareKeys(KeyAt(entry), KeyAt(repeat)) == 0;
        });
        throw core::EDbfError(file_.KeyViolationMessage(recNos_[*first], KeyAt(repeat)));
    }
    order_ = std::move(kept);
}

void TIndexBuilder::Write()
{
    file_.SelectIndex(tag_);
    std::vector<TIndexFile::TTreeEntry> entries;
    entries.reserve(order_.size());
    for (const std::uint32_t entry : order_) entries.push_back({KeyAt(entry), recNos_[entry]});
    file_.ReplaceTree(entries);
}

// Leaves hold up to the maximum number of keys; inner nodes as many children, the last one
// by the keyless pointer after their keys. A node's entry above carries its greatest key.
// The nodes are claimed at once and written in order, leaves first, the root last.
void TIndexFile::ReplaceTree(const std::vector<TTreeEntry>& entries)
{
    CheckSelected();
    TTagSlot& slot = Slot();
    const std::int32_t maxKeys = MaxKeys();
    if (maxKeys < 3) RaiseDamaged("its nodes hold too few keys to be split");
    THeaderLock lock(*this);
    std::int64_t nodes = 0;
    for (std::int64_t level = std::max(CeilDiv(std::ssize(entries), maxKeys), 1);;
         level = CeilDiv(level, maxKeys)) {
        nodes += level;
        if (level == 1) break;
    }
    // A .ndx holds one tree: without other processes reading it, the new one takes the
    // place of the old from the first node on.
    if (!IsMdx() && !IsSharedAccess()) {
        PutLE32(slot.Header.data() + fmt::kPagesUsedOffset,
                static_cast<std::uint32_t>(FirstNodePage()));
    }
    std::int32_t page = AllocatePages(static_cast<std::int32_t>(nodes));
    const auto size = static_cast<std::size_t>(nodeSize_);
    const auto keyLength = static_cast<std::size_t>(KeyLen());
    std::vector<std::uint8_t> batch;
    std::int32_t batchPage = page;
    const auto flush = [&] {
        if (batch.empty()) return;
        WriteNodes(batchPage, batch.data(), static_cast<std::int32_t>(batch.size() / size));
        batchPage += static_cast<std::int32_t>(batch.size() / size) * PagesPerNode();
        batch.clear();
    };
    // Writes the entries of one level into nodes of up to `perNode` entries and answers the
    // entries of the level above: each node's greatest key and its page.
    const auto writeLevel = [&](const std::vector<TTreeEntry>& level, bool inner) {
        const auto perNode = static_cast<std::size_t>(maxKeys);
        std::vector<TTreeEntry> above;
        for (std::size_t start = 0; start < std::max<std::size_t>(level.size(), 1);
             start += perNode) {
            const std::size_t count = std::min(perNode, level.size() - start);
            if (batch.size() >= size * kNodesPerWrite) flush();
            batch.resize(batch.size() + size, 0);
            std::uint8_t* node = batch.data() + batch.size() - size;
            PutLE32(node + fmt::kKeyCountOffset,
                    static_cast<std::uint32_t>(inner ? count - 1 : count));
            for (std::size_t i = 0; i < count; ++i) {
                const TTreeEntry& entry = level[start + i];
                std::uint8_t* at = node + nodeHeaderSize_ + i * EntryLength();
                if (IsMdx()) {
                    PutLE32(at + fmt::kMdxPointerOffset, static_cast<std::uint32_t>(entry.RecNo));
                } else {
                    PutLE32(at + fmt::kNdxChildOffset,
                            static_cast<std::uint32_t>(inner ? entry.RecNo : 0));
                    PutLE32(at + fmt::kNdxRecNoOffset,
                            static_cast<std::uint32_t>(inner ? 0 : entry.RecNo));
                }
                std::memcpy(at + entryHeaderSize_, entry.Key, keyLength);
            }
            above.push_back({count > 0 ? level[start + count - 1].Key : nullptr, page});
            page += PagesPerNode();
        }
        return above;
    };
    // Inner entries carry a child page in place of a record number.
    std::vector<TTreeEntry> level = writeLevel(entries, false);
    while (level.size() > 1) level = writeLevel(level, true);
    flush();
    const std::int32_t root = level.front().RecNo;
    PutLE32(slot.Header.data() + fmt::kRootPageOffset, static_cast<std::uint32_t>(root));
    WriteIndexHeader(slot);
    if (!IsMdx() && !IsSharedAccess()) CutFile(std::int64_t{page} * fmt::kPageSize);
    slot.Root.reset();
    slot.Root = NewRoot();
    slot.Root->SetPageNo(root);
    if (RangeActive()) MeasureRange();
    WriteModified();
}

std::vector<TIndexFile::TTreeEntry> TIndexFile::TagEntries(int tag, std::vector<std::uint8_t>& keys)
{
    SelectIndex(tag);
    const auto keyLength = static_cast<std::size_t>(KeyLen());
    std::vector<std::int32_t> recNos;
    // A walker of its own: the tag's range and position stay as they are.
    std::unique_ptr<TIndexPage> walker = NewRoot();
    walker->SetPageNo(RootPage(Slot()));
    walker->RecurFirst();
    TIndexPage* leaf = walker.get();
    while (leaf->Lower() != nullptr && leaf->IsInnerNode()) leaf = leaf->Lower();
    for (bool more = leaf->OnEntry(); more; more = leaf->RecurNext()) {
        const std::uint8_t* key = leaf->KeyOf(leaf->EntryNo());
        keys.insert(keys.end(), key, key + keyLength);
        recNos.push_back(leaf->RecNoOf(leaf->EntryNo()));
    }
    std::vector<TTreeEntry> entries;
    for (std::size_t i = 0; i < recNos.size(); ++i) {
        entries.push_back({keys.data() + i * keyLength, recNos[i]});
    }
    return entries;
}

void TIndexFile::AddTagLike(TIndexFile& from, int tag)
{
    const TTagSlot& source = from.slots_[static_cast<std::size_t>(tag)];
    const int index = TagCount();
    TTagSlot& slot = slots_.emplace_back();
    slot.Info = source.Info;
    slot.Header = source.Header;
    slot.Layout = source.Layout;
    SelectIndex(index);
    PutLE32(slot.Header.data() + fmt::kPagesUsedOffset,
            static_cast<std::uint32_t>(FirstNodePage()));
    if (!IsMdx()) return;
    slot.HeaderPage = AllocatePages(1);
    const std::size_t size =
        version_ == core::xBaseVII ? fmt::kMdx7TagEntrySize : fmt::kMdx4TagEntrySize;
    std::vector<std::uint8_t> entry(size);
    from.ReadTagEntry(tag, entry.data(), size);
    PutLE32(entry.data() + fmt::kTagHeaderPageOffset, static_cast<std::uint32_t>(slot.HeaderPage));
    WriteTagEntry(index, entry.data(), size);
    byte_order::PutLE16(Header() + fmt::kMdxTagCountOffset, static_cast<std::uint16_t>(TagCount()));
    WriteHeader();
}

void TIndexFile::CompactFile() { RebuildFile(true); }
void TIndexFile::RepageFile() { RebuildFile(false); }

std::int32_t TIndexFile::CopySubtree(TIndexFile& to, std::int32_t page, int depth)
{
    if (depth > kMaxCopyDepth) RaiseDamaged("its tree is deeper than it can be");
    std::unique_ptr<TIndexPage> node = NewRoot();
    node->SetPageNo(page);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(nodeSize_));
    ReadNode(page, bytes.data());
    const std::int32_t copy = to.AllocatePages(1);
    // The child pointer is an entry's first word in both layouts.
    static_assert(fmt::kMdxPointerOffset == 0 && fmt::kNdxChildOffset == 0);
    for (int entry = 0; node->IsInnerNode() && entry <= node->NumEntries(); ++entry) {
        const std::int32_t child = CopySubtree(to, node->ChildOf(entry), depth + 1);
        PutLE32(bytes.data() + nodeHeaderSize_ + static_cast<std::size_t>(entry) * EntryLength(),
                static_cast<std::uint32_t>(child));
    }
    to.WriteNode(copy, bytes.data());
    return copy;
}

// The new file is made beside this one under a free name (name_1.mdx, name_2.mdx ...) and
// renamed over it only when it is whole.
void TIndexFile::RebuildFile(bool compact)
{
    CheckExclusiveAccess();
    for (const TTagSlot& slot : slots_) {
        if (!slot.Info.Error.empty()) throw core::EDbfError(slot.Info.Error);
    }
    Flush();
    const std::string name = FileName();
    const std::size_t dot = name.find_last_of('.');
    std::string compacted;
    for (int n = 1; compacted.empty() || core::EntryExists(compacted); ++n) {
        compacted = name.substr(0, dot) + "_" + std::to_string(n) + name.substr(dot);
    }
    const int selected = selected_;
    const core::TXBaseVersion version = version_;
    try {
        TIndexFile fresh(dbfFile_);
        fresh.SetFileName(compacted);
        fresh.SetMode(pfExclusiveCreate);
        fresh.Open();
        if (IsMdx() && fresh.version_ != version) {
            // The layout stays the file's, whatever the table's dialect.
            fresh.version_ = version;
            fresh.Clear();
        }
        for (int tag = 0; tag < TagCount(); ++tag) {
            std::vector<std::uint8_t> keys;
            const std::vector<TTreeEntry> entries =
                compact ? TagEntries(tag, keys) : std::vector<TTreeEntry>{};
            fresh.AddTagLike(*this, tag);
            if (compact) {
                fresh.ReplaceTree(entries);
                continue;
            }
            SelectIndex(tag);
            TTagSlot& copy = fresh.Slot();
            PutLE32(copy.Header.data() + fmt::kRootPageOffset,
                    static_cast<std::uint32_t>(CopySubtree(fresh, RootPage(Slot()), 0)));
            fresh.WriteIndexHeader(copy);
        }
        fresh.Close();
    } catch (...) {
        std::remove(compacted.c_str());
        SelectIndex(selected);
        throw;
    }
    Close();
    if (std::rename(compacted.c_str(), name.c_str()) != 0) {
        throw core::EDbfError("Index file \"" + name + "\" cannot be replaced by \"" + compacted +
                              "\".");
    }
    Open();
    SelectIndex(selected);
}

}  // namespace tessomar::dbf
