// TIndexFile: opening an index file, its tags and their keys. The walks over a tag's tree
// are in index_tree.cpp.

#include "dbf/index_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "core/errors.h"
#include "core/text.h"
#include "dbf/byte_order.h"
#include "dbf/dbf_file.h"
#include "dbf/index_tag.h"
#include "dbf/lang_driver.h"

namespace tessomar::dbf {

namespace fmt = index_format;
using byte_order::GetLE16;
using byte_order::GetLE32;
using byte_order::PutLE64;
using core::EDbfError;
using core::EDbfReadError;

namespace {

// Entry length = key length + entry header, rounded up to a multiple of 4.
constexpr std::int32_t kEntryAlignment = 4;

// Gives the extension with its dot, so "a/x.mdx" yields ".MDX". A dot before the last slash
// belongs to a directory, so "a.b/data" yields an empty string.
std::string UpperExtension(const std::string& fileName)
{
    const std::size_t slash = fileName.find_last_of('/');
    const std::size_t dot = fileName.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return core::AsciiUpperCase(fileName.substr(dot));
}

// strtod needs a terminated string, which a string_view does not promise, hence the copy. Text
// with no number at its start gives 0.
double TextAsNumber(std::string_view text)
{
    const std::string copy(text);
    return std::strtod(copy.c_str(), nullptr);
}

}  // namespace

TIndexFile::TIndexFile(TDbfFile& dbfFile) : dbfFile_(dbfFile) {}

// A destructor cannot report a failed write: Close is where it is raised. Here the changed
// nodes are still written.
TIndexFile::~TIndexFile()
{
    if (!Active()) return;
    WriteModified();
    Teardown();
}

// Opening an open file does nothing. The extension alone decides between the .mdx and .ndx sizes.
// Damage to the file header or the tag table closes the file again and is passed on, while a tag
// that is merely unusable is marked in its slot and the open goes on.
void TIndexFile::Open()
{
    if (Active()) return;
    forceClose_ = false;
    forceReadOnly_ = false;
    const bool mdx = UpperExtension(FileName()) == ".MDX";
    headerSize_ = mdx ? fmt::kMdxHeaderSize : fmt::kNdxHeaderSize;
    nodeSize_ = mdx ? fmt::kMdxNodeSize : fmt::kNdxNodeSize;
    nodeHeaderSize_ = mdx ? fmt::kMdxNodeHeaderSize : fmt::kNdxNodeHeaderSize;
    entryHeaderSize_ = mdx ? fmt::kMdxEntryHeaderSize : fmt::kNdxEntryHeaderSize;
    SetPageOffsetByHeader(false);
    // Nodes are locked where they lie, as other programs sharing the file lock them.
    SetVirtualLocks(false);
    SetPageSize(fmt::kPageSize);
    SetRecordSize(nodeSize_);
    SetHeaderSize(headerSize_);
    // NodeReadsAs reads a whole node into this buffer, so it must have the node size of the format
    // just chosen.
    scratchNode_.assign(static_cast<std::size_t>(nodeSize_), 0);
    OpenFile();
    try {
        filePages_ = StreamLength() / fmt::kPageSize;
        // A file just created has no header to check or read, so it is set up and the steps below
        // are skipped.
        if (FileCreated()) {
            StartNewFile(mdx);
            SetUpdateMode(umAll);
            return;
        }
        if (StreamLength() < headerSize_) RaiseDamaged("it is shorter than its header");
        ReadHeader();
        if (mdx) {
            OpenMdx();
        } else {
            OpenNdx();
        }
        SetUpdateMode(umAll);
    } catch (...) {
        Close();
        throw;
    }
}

// A failed flush is held back until the teardown is done, so the slots are freed and the file is
// closed even when the caller receives the error.
void TIndexFile::Close()
{
    if (!Active()) return;
    std::exception_ptr failure;
    try {
        Flush();
    } catch (...) {
        failure = std::current_exception();
    }
    Teardown();
    if (failure) std::rethrow_exception(failure);
}

// Close and the destructor write the changed nodes first, because the page trees are freed here
// together with their slots. The selection is an index into slots_, so it has to go with them.
void TIndexFile::Teardown()
{
    slots_.clear();
    selected_ = -1;
    layout_ = {};
    pendingKeyViolation_.clear();
    deletionProcessing_ = false;
    headerLockCount_ = 0;
    headerLockPage_ = -1;
    CloseFile();
}

// The view takes its handle and length from the stream, so it can be mapped only after the base
// class has opened the file.
void TIndexFile::OpenFile()
{
    TPagedFile::OpenFile();
    RefreshFileView();
}

// The view is given up first, while the file it was mapped from is still open.
void TIndexFile::CloseFile()
{
    view_.Unmap();
    TPagedFile::CloseFile();
}

void TIndexFile::RaiseDamaged(const std::string& what) const
{
    throw EDbfError("Index file \"" + FileName() + "\" is damaged: " + what + ".");
}

// Page numbers count kPageSize units from the start of the file, header included, whatever the
// node size. The mapped view is tried first and ReadBlock serves what the view cannot; only when
// that read is short as well is the node reported as damaged.
void TIndexFile::ReadNode(std::int32_t page, std::uint8_t* node)
{
    const std::int64_t offset = std::int64_t{page} * fmt::kPageSize;
    if (!view_.Read(offset, node, nodeSize_) && ReadBlock(node, nodeSize_, offset) != nodeSize_) {
        RaiseDamaged("the node at page " + std::to_string(page) + " is cut short");
    }
}

// Tells whether the file holds exactly these bytes at the page. An empty answer from the view
// means that it could not compare, and the node is then read into scratchNode_, overwriting what
// was there.
bool TIndexFile::NodeReadsAs(std::int32_t page, const std::uint8_t* node)
{
    const std::int64_t offset = std::int64_t{page} * fmt::kPageSize;
    if (const std::optional<bool> equal = view_.Equals(offset, node, nodeSize_)) return *equal;
    ReadNode(page, scratchNode_.data());
    return std::memcmp(scratchNode_.data(), node, static_cast<std::size_t>(nodeSize_)) == 0;
}

// Must run after the file's length may have changed. A view that already has this length and is
// not broken is kept as it is. A stream that is not a TFileStream gets no view, and ReadNode then
// goes through ReadBlock.
void TIndexFile::RefreshFileView()
{
    const std::int64_t length = StreamLength();
    // A part page at the end is not counted, so a tag header reaching into it is refused by
    // ReadMdxTag.
    filePages_ = length / fmt::kPageSize;
    const auto* file = dynamic_cast<const TFileStream*>(Stream());
    if (file == nullptr) {
        view_.Unmap();
        viewable_ = false;
    } else if (view_.Length() != length || view_.Broken()) {
        // Room for the file to double: the nodes this process appends meanwhile are read
        // through the same view. An empty file is mapped once it has grown. Opened
        // exclusive, nodes are also rewritten through the view, without a system call.
        viewable_ = view_.Map(file->Handle(), length, 2 * length, !IsSharedAccess()) || length == 0;
    }
}

// Without the refresh, the view and filePages_ would still describe the longer file, and reads
// could be tried beyond its new end.
void TIndexFile::CutFile(std::int64_t length)
{
    SetFileLength(length);
    RefreshFileView();
}

// A .ndx is one index whose header is the file header; its keys are compared byte by byte.
void TIndexFile::OpenNdx()
{
    version_ = core::xBaseIII;
    collation_ = BINARY_COLLATION;
    slots_.resize(1);
    slots_[0].Header.assign(Header(), Header() + headerSize_);
    ReadTag(slots_[0]);
}

void TIndexFile::OpenMdx()
{
    version_ =
        Header()[fmt::kMdxLayoutOffset] == fmt::kMdxDbase7Layout ? core::xBaseVII : core::xBaseIV;
    ChooseCollation();
    // The locale-error handler's answer was not to open the index. No tag is read and no error is
    // raised; forceClose_ carries the refusal.
    if (forceClose_) return;
    // One accessor serves the whole tag table, and ReadMdxTag points it at one entry after
    // another.
    std::unique_ptr<TIndexTag> accessor;
    if (version_ == core::xBaseVII) {
        accessor = std::make_unique<TMdx7Tag>();
    } else {
        accessor = std::make_unique<TMdx4Tag>();
    }
    const int count = GetLE16(Header() + fmt::kMdxTagCountOffset);
    if (count > fmt::kMaxTags) {
        RaiseDamaged("it says it holds " + std::to_string(count) + " tags, more than " +
                     std::to_string(fmt::kMaxTags));
    }
    // The entry length comes from the file and is also the step from one entry to the next. It may
    // be larger than what the accessor reads, but a smaller one would make the entries overlap.
    // With no tags it does not matter.
    if (count > 0 && Header()[fmt::kMdxTagEntryLengthOffset] < accessor->EntrySize()) {
        RaiseDamaged("its tag entries are " +
                     std::to_string(Header()[fmt::kMdxTagEntryLengthOffset]) + " bytes long");
    }
    // The slots get their final number before the first is read, as ReadTag works out a tag's
    // number from the slot's address in this vector.
    slots_.resize(static_cast<std::size_t>(count));
    for (int tag = 0; tag < count; ++tag) ReadMdxTag(tag, *accessor);
}

void TIndexFile::ReadMdxTag(int tag, TIndexTag& accessor)
{
    const std::int64_t length = Header()[fmt::kMdxTagEntryLengthOffset];
    std::array<std::uint8_t, fmt::kMaxTagEntrySize> entry{};
    const auto size = static_cast<std::int32_t>(accessor.EntrySize());
    // The first entry lies one entry length past the table base: with a length of 32, tag 0 is at
    // base + 32 and tag 2 at base + 96.
    if (ReadBlock(entry.data(), size, fmt::kMdxTagTableBase + length + tag * length) != size) {
        RaiseDamaged("its tag table is cut short");
    }
    accessor.SetEntry(entry.data());
    TTagSlot& slot = slots_[static_cast<std::size_t>(tag)];
    slot.Info.Name = accessor.GetTagName();
    slot.HeaderPage = accessor.GetHeaderPageNo();
    slot.Header.assign(static_cast<std::size_t>(nodeSize_), 0);
    // A header outside the file or cut short spoils this tag alone. Its message is kept in the
    // slot and raised when SelectIndex is asked for the tag. A failed read is no fault of one tag
    // and ends the whole open.
    try {
        // The header must fit as a whole: with 10 pages in the file and 2 to a node, page 8 is the
        // last one accepted. The sum is taken in 64 bits because the page number comes from the
        // file and may be close to the 32-bit limit.
        if (slot.HeaderPage < FirstNodePage() ||
            std::int64_t{slot.HeaderPage} + PagesPerNode() > filePages_) {
            RaiseDamaged("the header of tag " + slot.Info.Name + " lies outside the file");
        }
        ReadNode(slot.HeaderPage, slot.Header.data());
    } catch (const EDbfReadError&) {
        throw;
    } catch (const EDbfError& error) {
        slot.Info.Error = error.what();
        return;
    }
    ReadTag(slot);
}

// The table's and the file's language driver decide the order of character keys; where
// they disagree, or the order is not known, the locale-error handler chooses.
void TIndexFile::ChooseCollation()
{
    const int tableId = GetDbfLanguageId();
    const int fileId = FileLanguageId();
    TLocaleError error = leNone;
    // An id of 0 counts as not stated. The table's driver is used if it has one, then the file's,
    // and with neither the keys are compared as bytes. Two different ids, both stated, are a
    // mismatch.
    if (tableId != 0) {
        if (fileId != 0 && fileId != tableId) {
            error = leTableIndexMismatch;
        } else {
            collation_ = GetCollationTable(tableId);
        }
    } else {
        collation_ = fileId != 0 ? GetCollationTable(fileId) : BINARY_COLLATION;
    }
    if (collation_ == nullptr) collation_ = BINARY_COLLATION;
    if (collation_ == UNKNOWN_COLLATION && error == leNone) error = leUnknown;
    // This platform lists no system locales, so no other collation stands in for it.
    if (error != leNone && collation_ != BINARY_COLLATION) error = leNotAvailable;
    if (error == leNone) return;
    // Without a handler the answer stays lsNotOpen, so the index is refused. lsNoEdit keeps the
    // collation and makes the index read-only; any other answer goes on with the binary collation.
    TLocaleSolution solution = lsNotOpen;
    if (OnLocaleError) OnLocaleError(error, solution);
    if (solution == lsNotOpen) {
        forceClose_ = true;
    } else if (solution == lsNoEdit) {
        forceReadOnly_ = true;
    } else {
        collation_ = BINARY_COLLATION;
    }
}

// Gives 0, taken as not stated, for a .ndx and for a header too short to reach the language byte.
int TIndexFile::FileLanguageId() const
{
    return IsMdx() && HeaderSize() > static_cast<std::int32_t>(fmt::kMdxLanguageIdOffset)
               ? Header()[fmt::kMdxLanguageIdOffset]
               : 0;
}

// An xBaseVII table gives its language as a string, which is turned into an id here so that
// ChooseCollation can compare it with the file's.
int TIndexFile::GetDbfLanguageId() const
{
    if (dbfFile_.DbfVersion() == core::xBaseVII) {
        return GetLangId_From_LangName(dbfFile_.GetLanguageStr());
    }
    return dbfFile_.GetLanguageId();
}

// The steps build on one another: DecideKeyKind checks the key length that ReadTagHeader stores,
// and the tree is loaded with that layout. A tag that fails keeps its slot, so the numbers of the
// other tags do not shift.
void TIndexFile::ReadTag(TTagSlot& slot)
{
    try {
        ReadTagHeader(slot);
        DecideKeyKind(slot);
        const auto* text =
            reinterpret_cast<const char*>(slot.Header.data() + fmt::kExpressionOffset);
        // An expression that fills its field has no terminating zero, so the search for one stops
        // at the field's end.
        slot.Info.Expression = std::string(text, ::strnlen(text, fmt::kExpressionSize));
        slot.Parser = std::make_unique<TDbfIndexParser>(dbfFile_);
        slot.Parser->ParseExpression(slot.Info.Expression);
        const int previous = selected_;
        // The slot has to be an element of slots_, since its position there is the tag number. The
        // root is loaded with this tag selected, and the earlier selection comes back whether
        // loading succeeds or fails.
        selected_ = static_cast<int>(&slot - slots_.data());
        layout_ = slot.Layout;
        try {
            slot.Root = NewRoot();
            slot.Root->SetPageNo(RootPage(slot));
            slot.Root->RecurFirst();
        } catch (...) {
            SelectIndex(previous);
            throw;
        }
        SelectIndex(previous);
    } catch (const EDbfReadError&) {
        throw;
    } catch (const std::exception& error) {
        // A tag that cannot be read or whose expression does not compile is left out; the
        // table opens without it.
        slot.Info.Error = error.what();
        slot.Parser.reset();
        slot.Root.reset();
    }
}

// A header whose keys do not fit a node is repaired as far as its key length allows; what
// remains impossible is damage.
void TIndexFile::ReadTagHeader(TTagSlot& slot) const
{
    const std::uint8_t* header = slot.Header.data();
    TTagLayout& layout = slot.Layout;
    layout.KeyLength = GetLE16(header + fmt::kKeyLengthOffset);
    layout.MaxKeys = GetLE16(header + fmt::kMaxKeysOffset);
    layout.EntryLength = GetLE16(header + fmt::kEntryLengthOffset);
    // Both factors are 16-bit values from the file, and 65535 times 65535 would overflow 32 bits.
    // The node header is left out of this test, so keys that fit only without it are not repaired
    // but refused further down.
    if (nodeSize_ < std::int64_t{layout.MaxKeys} * layout.EntryLength) {
        layout.KeyLength = std::min(layout.KeyLength, fmt::kMaxKeyLength);
        // With a key of 10 bytes and an entry header of 8, this gives (10 + 8 + 3) / 4 * 4 = 20.
        // MaxKeys then becomes the number of such entries that fit behind the node header.
        layout.EntryLength = (layout.KeyLength + entryHeaderSize_ + kEntryAlignment - 1) /
                             kEntryAlignment * kEntryAlignment;
        layout.MaxKeys = (nodeSize_ - nodeHeaderSize_) / layout.EntryLength;
    }
    const std::string tag = slot.Info.Name.empty() ? "" : " of tag " + slot.Info.Name;
    // Also catches a key length of 0, which the repair above leaves as it is.
    if (layout.KeyLength < 1 || layout.KeyLength > fmt::kMaxKeyLength) {
        RaiseDamaged("the key length" + tag + " is " + std::to_string(layout.KeyLength));
    }
    if (layout.EntryLength < layout.KeyLength + entryHeaderSize_ || layout.MaxKeys < 1 ||
        nodeHeaderSize_ + std::int64_t{layout.MaxKeys} * layout.EntryLength > nodeSize_) {
        RaiseDamaged("the entry length" + tag + " is " + std::to_string(layout.EntryLength) +
                     " for " + std::to_string(layout.MaxKeys) + " keys of " +
                     std::to_string(layout.KeyLength) + " bytes");
    }
    const std::uint8_t format = header[fmt::kKeyFormatOffset];
    slot.Info.KeyLength = layout.KeyLength;
    slot.Info.Descending = (format & fmt::kDescendingFlag) != 0;
    // The distinct flag is tested first, so a header with both flags set counts as iuDistinct.
    slot.Info.Unique = (format & fmt::kDistinctFlag) != 0
                           ? iuDistinct
                           : ((format & fmt::kUniqueFlag) != 0 ? iuUnique : iuNormal);
}

// Decided once per tag. dBase III leaves the key type byte of a .ndx 0 and marks numeric
// keys only by the word at offset 16; other writers put 'N' or 'F' there.
void TIndexFile::DecideKeyKind(TTagSlot& slot) const
{
    const char type = static_cast<char>(slot.Header[fmt::kKeyTypeOffset]);
    // In a .mdx every type byte but kCharacterKey means numeric. Whatever the byte was, KeyType is
    // stored below as one of just two values, kNumericKey or kCharacterKey.
    bool numeric = type != fmt::kCharacterKey;
    if (!IsMdx() && type != fmt::kCharacterKey && type != fmt::kNumericKey &&
        type != fmt::kFloatKey) {
        numeric = GetLE16(slot.Header.data() + fmt::kNumericWordOffset) != 0;
    }
    slot.Info.KeyType = numeric ? fmt::kNumericKey : fmt::kCharacterKey;
    slot.Info.KeyKind = !numeric ? ikCharacter : (IsMdx() ? ikBcd : ikDouble);
    const std::int32_t numberLength = IsMdx() ? fmt::kBcdKeyLength : fmt::kDoubleKeyLength;
    // CompareDoubleKeys and CompareBcdKeys are given no length, so a numeric key of another size
    // must not get past this point. ReadTag catches the error, and only this tag becomes unusable.
    if (numeric && slot.Layout.KeyLength != numberLength) {
        RaiseDamaged("numeric keys" + (slot.Info.Name.empty() ? "" : " of tag " + slot.Info.Name) +
                     " are " + std::to_string(slot.Layout.KeyLength) + " bytes long, not " +
                     std::to_string(numberLength));
    }
}

std::unique_ptr<TIndexPage> TIndexFile::NewRoot()
{
    if (IsMdx()) return std::make_unique<TMdxPage>(*this, nullptr);
    return std::make_unique<TNdxPage>(*this, nullptr);
}

// Taken from the slot's copy of the header at each call, so a new root page written there is
// followed at once.
std::int32_t TIndexFile::RootPage(const TTagSlot& slot) const
{
    return static_cast<std::int32_t>(GetLE32(slot.Header.data() + fmt::kRootPageOffset));
}

int TIndexFile::IndexOf(std::string_view name) const
{
    if (!IsMdx()) return -1;
    const std::string wanted = AnsiUpperTrimmed(name);
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (AnsiUpperTrimmed(slots_[i].Info.Name) == wanted) return static_cast<int>(i);
    }
    return -1;
}

// The names are added to what the list already holds, and tags that cannot be used are listed too.
void TIndexFile::GetIndexNames(std::vector<std::string>& names) const
{
    if (!IsMdx()) return;
    for (const TTagSlot& slot : slots_) names.push_back(slot.Info.Name);
}

void TIndexFile::GetIndexInfo(std::string_view name, TDbfIndexDef& def) const
{
    // The one index of a .ndx is found whatever the name, though def records the name as it was
    // passed. An unknown tag name in a .mdx leaves def unchanged.
    const int tag = IsMdx() ? IndexOf(name) : 0;
    if (tag < 0 || tag >= TagCount()) return;
    const TIndexTagInfo& info = TagInfo(tag);
    def.SetIndexFile(name);
    def.SetSortField(info.Expression);
    def.SetFromFile(true);
    TIndexOptions options = ixExpression;
    if (info.Descending) options |= ixDescending;
    if (info.Unique == iuUnique) options |= ixUnique;
    // A distinct index is reported as primary and not as unique as well, since Info.Unique holds
    // one value at a time.
    if (info.Unique == iuDistinct) options |= ixPrimary;
    def.SetOptions(options);
}

std::string TIndexFile::IndexName() const
{
    return selected_ >= 0 && IsMdx() ? Slot().Info.Name : std::string();
}

// An unknown name leaves the selection as it was, whereas SelectIndex clears it for a tag out of
// range.
void TIndexFile::SetIndexName(std::string_view name)
{
    const int tag = IsMdx() ? IndexOf(name) : (slots_.empty() ? -1 : 0);
    if (tag >= 0) SelectIndex(tag);
}

void TIndexFile::SelectIndex(int tag)
{
    // A tag out of range deselects instead of failing. ReadTag relies on this to restore the -1
    // that stands for no selection.
    if (tag < 0 || tag >= TagCount()) {
        selected_ = -1;
        layout_ = {};
        return;
    }
    const TTagSlot& slot = slots_[static_cast<std::size_t>(tag)];
    // Tested before anything is changed, so that a refused tag leaves the earlier selection in
    // force.
    if (!slot.Info.Error.empty()) {
        throw EDbfError("Index " + (IsMdx() ? slot.Info.Name : FileName()) +
                        " cannot be used: " + slot.Info.Error);
    }
    // Choosing the selected tag again keeps edgeRefinds_; what was gathered under one tag is
    // dropped before another is used.
    if (tag != selected_) edgeRefinds_.clear();
    selected_ = tag;
    layout_ = slot.Layout;
}

void TIndexFile::CheckSelected() const
{
    if (selected_ < 0) throw EDbfError("No index of \"" + FileName() + "\" is selected.");
}

std::string TIndexFile::GetName() const { return IsMdx() ? IndexName() : FileName(); }

std::string TIndexFile::Expression() const
{
    return selected_ >= 0 ? Slot().Info.Expression : std::string();
}

// With no tag selected this gives 0, and KeyType and KeyKind answer as for character keys, so
// asking is allowed at any time and raises nothing.
std::int32_t TIndexFile::KeyLen() const { return selected_ >= 0 ? layout_.KeyLength : 0; }

char TIndexFile::KeyType() const
{
    return selected_ >= 0 ? Slot().Info.KeyType : fmt::kCharacterKey;
}

TIndexKeyKind TIndexFile::KeyKind() const
{
    return selected_ >= 0 ? Slot().Info.KeyKind : ikCharacter;
}

// Character keys are the result's bytes, cut to the key length or filled with blanks (as
// a search key is), so that a shorter text gives the same key wherever it comes from.
const std::uint8_t* TIndexFile::ExtractKeyFromBuffer(const std::uint8_t* record)
{
    // The key is built in keyBuffer_ and the next call overwrites it, so a caller that needs two
    // keys at once must copy the first.
    CheckSelected();
    TDbfIndexParser& parser = *Slot().Parser;
    const TExprValue& value = parser.EvaluateRecord(record);
    const TExpressionType type = parser.ResultType();
    double number = value.Number;
    // Whatever the expression yields is first made a number, since a numeric index may have an
    // expression that yields text or a boolean. A character key made from text does not use it.
    if (type == etString) {
        number = TextAsNumber(value.Text());
    } else if (type == etInteger || type == etLargeInt || type == etBoolean) {
        number = static_cast<double>(value.Integer);
    }
    const auto length = static_cast<std::size_t>(layout_.KeyLength);
    switch (KeyKind()) {
        case ikCharacter: {
            std::memset(keyBuffer_.data(), ' ', length);
            if (type == etString) {
                std::memcpy(keyBuffer_.data(), value.Chars,
                            std::min(length, static_cast<std::size_t>(value.Length)));
            } else {
                // to_string writes a double with six decimals: 42 becomes "42.000000", and a key
                // of 4 bytes keeps "42.0".
                const std::string text = std::to_string(number);
                std::memcpy(keyBuffer_.data(), text.data(), std::min(length, text.size()));
            }
            break;
        }
        case ikDouble:
            PutLE64(keyBuffer_.data(), byte_order::DoubleToBits(number));
            break;
        case ikBcd:
            // Integers skip the double, which holds whole numbers exactly only up to 2 to the
            // power of 53; the last digits of a larger one could change on the way.
            if (type == etInteger || type == etLargeInt) {
                IntegerToBcdKey(value.Integer, keyBuffer_.data());
            } else {
                FloatToBcdKey(number, keyBuffer_.data());
            }
            break;
    }
    keyBuffer_[length] = 0;
    return keyBuffer_.data();
}

// A tag must be selected, as its kind, length and direction decide the result. A descending tag
// turns the sign round: 3 against 5 is negative in an ascending index and positive in a descending
// one, so callers can treat both directions alike.
int TIndexFile::CompareKeys(const std::uint8_t* key1, const std::uint8_t* key2) const
{
    int result = 0;
    switch (Slot().Info.KeyKind) {
        case ikCharacter:
            result = CompareCharacterKeys(collation_, key1, key2, layout_.KeyLength);
            break;
        case ikDouble:
            result = CompareDoubleKeys(key1, key2);
            break;
        case ikBcd:
            result = CompareBcdKeys(key1, key2);
            break;
    }
    return Slot().Info.Descending ? -result : result;
}

}  // namespace tessomar::dbf
