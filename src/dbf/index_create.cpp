// TIndexFile: initialising a new index file, emptying a tag, adding a tag (or the one index
// of a .ndx) from a key expression, and removing a tag.

#include <algorithm>
#include <cstring>

#include "core/date_time.h"
#include "core/errors.h"
#include "dbf/byte_order.h"
#include "dbf/dbf_file.h"
#include "dbf/index_file.h"
#include "dbf/index_header_lock.h"
#include "dbf/text_case.h"

namespace tessomar::dbf {

namespace fmt = index_format;
using byte_order::PutLE16;
using byte_order::PutLE32;
using core::EDbfError;

namespace {

// Entry length = key length + entry header, rounded up to a multiple of 4.
constexpr std::int32_t kEntryAlignment = 4;
// The value a numeric .ndx key marks at offset 16.
constexpr std::uint16_t kNumericNdxWord = 1;

// Writes three bytes: years since 1900, month and day, so 5 March 2024 becomes 124, 3, 5. The year
// wraps after 2155. When today's date cannot be decoded the bytes stay as they were, which is zero
// in a header just cleared.
void PutDate(std::uint8_t* at)
{
    core::TDate today;
    if (!core::DecodeDate(core::Today(), today)) return;
    at[0] = static_cast<std::uint8_t>((today.Year - 1900) & 0xFF);
    at[1] = static_cast<std::uint8_t>(today.Month);
    at[2] = static_cast<std::uint8_t>(today.Day);
}

std::string BaseNameWithoutExtension(const std::string& path)
{
    // Without a slash, find_last_of answers npos, and adding 1 wraps to 0, so the whole path is
    // the name. Only the last extension goes: orders.v2.mdx gives orders.v2.
    std::string name = path.substr(path.find_last_of('/') + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

// A record whose fields are filled to their width, to see a key's length on values unlike
// those of a blank record.
std::vector<std::uint8_t> FilledRecord(TDbfFile& file)
{
    // At least one byte, so that data() points at real storage even when the record size is 0.
    std::vector<std::uint8_t> record(static_cast<std::size_t>(std::max(file.RecordSize(), 1)));
    file.InitRecord(record.data());
    const TDbfFieldDefs& fields = file.FieldDefs();
    for (int i = 0; i < fields.Count(); ++i) {
        const TDbfFieldDef& field = fields[i];
        const std::int32_t size = file.BytesInRecord(field);
        std::uint8_t* at = record.data() + field.Offset();
        // Each case fills the whole width with non-blank characters, so functions that strip
        // blanks find nothing to strip. Types without a case, and dates that are not 8 bytes wide,
        // keep what InitRecord put there.
        switch (field.NativeFieldType()) {
            case 'C':
                std::memset(at, 'W', static_cast<std::size_t>(size));
                break;
            case 'N':
            case 'F':
                std::memset(at, '9', static_cast<std::size_t>(size));
                break;
            case 'D':
                if (size == 8) std::memcpy(at, "20001231", 8);
                break;
            case 'L':
                if (size > 0) *at = 'T';
                break;
            default:
                break;
        }
    }
    return record;
}

// Every key of an index has one length, taken from a blank record. A text expression whose
// result is longer or shorter on other values (TRIM of a field, for one) would have its
// keys cut or padded, so that they sort wrongly: it is refused.
void CheckFixedKeyLength(TDbfFile& file, TDbfIndexParser& parser, std::string_view expression)
{
    // Numeric results need no check, since CreateIndex gives their keys a length fixed by the kind
    // of file.
    if (!parser.IsExpression() || parser.ResultType() != etString) return;
    const std::int32_t blankLength = parser.ResultLen();
    const std::vector<std::uint8_t> filled = FilledRecord(file);
    // Measured up to the first zero byte of the result. Trimming a 10-character field, for
    // example, gives 0 on the blank record and 10 on this one, and the expression is refused.
    const auto filledLength =
        static_cast<std::int32_t>(std::strlen(parser.ExtractFromBuffer(filled.data())));
    // A length of 0 is refused even when both records agree on it, since such a key would hold
    // nothing.
    if (blankLength > 0 && filledLength == blankLength) return;
    throw EDbfError("Index key \"" + std::string(expression) +
                    "\" has no fixed length: " + std::to_string(blankLength) +
                    " characters on a blank record, " + std::to_string(filledLength) +
                    " on a filled one. Keys of an index must all have the same length.");
}

}  // namespace

// Resets the state in memory for a new file. A .ndx stops after the defaults and nothing is
// written for it here; a .mdx goes on to Clear, which with no slots left writes just the file
// header and an empty tag table.
void TIndexFile::StartNewFile(bool mdx)
{
    slots_.clear();
    selected_ = -1;
    collation_ = BINARY_COLLATION;
    version_ = core::xBaseIII;
    if (!mdx) return;
    // Must be settled before Clear, which picks the header layout and the tag entry size by it.
    // Every table dialect other than dBase 7 gets the dBase 4 layout.
    version_ = dbfFile_.DbfVersion() == core::xBaseVII ? core::xBaseVII : core::xBaseIV;
    const int languageId = GetDbfLanguageId();
    collation_ = languageId != 0 ? GetCollationTable(languageId) : BINARY_COLLATION;
    // A language without a usable collation table sorts by byte values, so collation_ is not left
    // null.
    if (collation_ == nullptr || collation_ == UNKNOWN_COLLATION) collation_ = BINARY_COLLATION;
    Clear();
}

// Comes from the header buffer, not from version_, so it holds only once a header has been read or
// WriteMdxFileHeader has set this byte.
std::int64_t TIndexFile::TagEntryLength() const { return Header()[fmt::kMdxTagEntryLengthOffset]; }

// Tag 0 starts one whole entry past the table's base. Were entries 32 bytes long, tag 0 would lie
// 32 bytes past the base and tag 2 at 96. Passing the number of slots gives the end of the table.
std::int64_t TIndexFile::TagEntryOffset(int tag) const
{
    return fmt::kMdxTagTableBase + TagEntryLength() * (tag + 1);
}

// Entries within the file header are kept in its buffer, which is written whole; those of a
// dBase 7 table beyond it go to the file.
void TIndexFile::WriteTagEntry(int tag, const std::uint8_t* entry, std::size_t size)
{
    const std::int64_t offset = TagEntryOffset(tag);
    // The part of the entry that falls inside the header buffer. With a 512-byte header, a 32-byte
    // entry at offset 500 would have 12 bytes here and 20 in the file from offset 512. An entry
    // wholly past the header gives 0, one wholly inside gives its full size.
    const auto inHeader =
        static_cast<std::size_t>(std::clamp<std::int64_t>(headerSize_ - offset, 0, size));
    // This part reaches the disk only with the header, so callers follow up with WriteHeader.
    std::memcpy(Header() + offset, entry, inHeader);
    if (inHeader < size) {
        WriteBlock(entry + inHeader, static_cast<std::int32_t>(size - inHeader),
                   offset + static_cast<std::int64_t>(inHeader));
    }
}

// Splits the entry at the header's end just as WriteTagEntry does, so entries changed in the
// buffer but not yet written are seen too.
void TIndexFile::ReadTagEntry(int tag, std::uint8_t* entry, std::size_t size)
{
    const std::int64_t offset = TagEntryOffset(tag);
    const auto inHeader =
        static_cast<std::size_t>(std::clamp<std::int64_t>(headerSize_ - offset, 0, size));
    std::memcpy(entry, Header() + offset, inHeader);
    // Cleared first, so that bytes ReadBlock might leave unfilled are zeros and not remains of the
    // caller's buffer.
    std::fill(entry + inHeader, entry + size, 0);
    if (inHeader < size) {
        ReadBlock(entry + inHeader, static_cast<std::int32_t>(size - inHeader),
                  offset + static_cast<std::int64_t>(inHeader));
    }
}

// Clears the whole buffer, the tag count and the tag entries in it included. A caller that keeps
// its tags must save their entries before this and put entries and count back afterwards, as Clear
// does. The buffer itself is not written here.
void TIndexFile::WriteMdxFileHeader()
{
    std::uint8_t* header = Header();
    std::fill(header, header + headerSize_, 0);
    const bool dbase7 = version_ == core::xBaseVII;
    header[fmt::kMdxLayoutOffset] = dbase7 ? fmt::kMdxDbase7Layout : fmt::kMdxDbase4Layout;
    PutDate(header + fmt::kMdxCreatedOffset);
    const std::string name = BaseNameWithoutExtension(FileName()).substr(0, fmt::kMdxFileNameMax);
    std::memcpy(header + fmt::kMdxFileNameOffset, name.data(), name.size());
    PutLE16(header + fmt::kMdxBlockPagesOffset, static_cast<std::uint16_t>(PagesPerNode()));
    PutLE16(header + fmt::kMdxNodeSizeOffset, static_cast<std::uint16_t>(nodeSize_));
    header[fmt::kMdxProductionOffset] = 1;
    header[fmt::kMdxTagSlotsOffset] = fmt::kMdxTagSlots;
    // Has to be set before TagEntryOffset is called below, which reads the entry length back from
    // this byte.
    header[fmt::kMdxTagEntryLengthOffset] =
        dbase7 ? fmt::kMdx7TagEntryLength : fmt::kMdx4TagEntryLength;
    header[fmt::kMdxLanguageIdOffset] = static_cast<std::uint8_t>(GetDbfLanguageId());
    // The nodes start after the tag table, which in dBase 7 files runs past the header.
    const std::int64_t tableEnd = TagEntryOffset(fmt::kMdxTagSlots);
    // Rounds the end of the table up to a whole page. With 512-byte pages, a table ending at byte
    // 1536 gives page 3 and one ending at 1537 gives page 4.
    const auto firstPage = static_cast<std::uint32_t>(
        std::max<std::int64_t>(headerSize_, tableEnd + fmt::kPageSize - 1) / fmt::kPageSize);
    PutLE32(header + fmt::kMdxPageCountOffset, firstPage);
    PutDate(header + fmt::kMdxUpdatedOffset);
    header[fmt::kMdxFirstTagUsedOffset] = 1;
    // Blanks the slots beyond the header buffer, so no old entries remain there. A table that ends
    // within the header has been cleared with the buffer.
    if (tableEnd > headerSize_) {
        const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(tableEnd - headerSize_), 0);
        WriteBlock(zeros.data(), static_cast<std::int32_t>(zeros.size()), headerSize_);
    }
}

void TIndexFile::Clear()
{
    CheckExclusiveAccess();
    Flush();
    if (!IsMdx()) {
        if (!slots_.empty()) {
            SelectIndex(0);
            ClearIndex();
        }
        return;
    }
    // The tags keep their entries; each gets a new index header and an empty tree.
    const std::size_t entrySize =
        version_ == core::xBaseVII ? fmt::kMdx7TagEntrySize : fmt::kMdx4TagEntrySize;
    // Copied out first because WriteMdxFileHeader wipes the table they live in.
    std::vector<std::vector<std::uint8_t>> entries;
    for (int tag = 0; tag < TagCount(); ++tag) {
        ReadTagEntry(tag, entries.emplace_back(entrySize).data(), entrySize);
    }
    WriteMdxFileHeader();
    PutLE16(Header() + fmt::kMdxTagCountOffset, static_cast<std::uint16_t>(TagCount()));
    const int selected = selected_;
    for (int tag = 0; tag < TagCount(); ++tag) {
        TTagSlot& slot = slots_[static_cast<std::size_t>(tag)];
        // ClearIndex and the layout-dependent helpers work on the selected tag, so the selection
        // moves along with the loop; the caller's selection is restored after it.
        selected_ = tag;
        layout_ = slot.Layout;
        slot.HeaderPage = AllocatePages(1);
        std::vector<std::uint8_t>& entry = entries[static_cast<std::size_t>(tag)];
        // The saved entry still names the old header page, so it is pointed at the new one before
        // it goes back.
        PutLE32(entry.data() + fmt::kTagHeaderPageOffset,
                static_cast<std::uint32_t>(slot.HeaderPage));
        WriteTagEntry(tag, entry.data(), entry.size());
        if (slot.Root) ClearIndex();
    }
    // The loop leaves its last tag in selected_; resetting it makes SelectIndex start from no
    // selection.
    selected_ = -1;
    SelectIndex(selected);
    // Written only now, when the buffer holds the tag count and the entries with their new header
    // pages.
    WriteHeader();
    // Raises the known file size to cover the pages before the first node, and does not lower it
    // when the file is longer.
    filePages_ = std::max<std::int64_t>(filePages_, FirstNodePage());
    Flush();
}

// Gives the selected tag a new root that is an empty leaf. The key expression, key length and
// flags in the tag's header stay, as only the page fields change.
void TIndexFile::ClearIndex()
{
    CheckSelected();
    Flush();
    TTagSlot& slot = Slot();
    THeaderLock lock(*this);
    // Sets the used pages back to the first node page before the allocation, so that in a .ndx the
    // new root takes the place of the old tree.
    PutLE32(slot.Header.data() + fmt::kPagesUsedOffset,
            static_cast<std::uint32_t>(FirstNodePage()));
    // The nodes held in memory belong to the old tree and must go before the root page changes.
    slot.Root.reset();
    const std::int32_t root = AllocatePages(1);
    PutLE32(slot.Header.data() + fmt::kRootPageOffset, static_cast<std::uint32_t>(root));
    // A node of zeros has a key count of 0, which is an empty leaf. It is written before the
    // header that points at it.
    const std::vector<std::uint8_t> empty(static_cast<std::size_t>(nodeSize_), 0);
    WriteNode(root, empty.data());
    WriteIndexHeader(slot);
    slot.Root = NewRoot();
    slot.Root->SetPageNo(root);
    // An active range was measured on the old tree and has to be worked out again on the new one.
    if (RangeActive()) MeasureRange();
    WriteModified();
}

// Builds the header bytes of an index without touching the file. The page fields stay zero;
// ClearIndex fills them in when it allocates the root.
std::vector<std::uint8_t> TIndexFile::NewIndexHeader(std::string_view expression, char keyType,
                                                     std::int32_t keyLength,
                                                     TIndexOptions options) const
{
    std::vector<std::uint8_t> header(static_cast<std::size_t>(IsMdx() ? nodeSize_ : headerSize_),
                                     0);
    std::uint8_t format = (options & ixDescending) != 0 ? fmt::kDescendingFlag : 0;
    if (keyType == fmt::kCharacterKey) format |= fmt::kCharacterFlag;
    std::uint8_t unique = 0;
    // Primary wins when both options are given. It sets the unique flag as well as the distinct
    // one, while the separate unique byte tells the two kinds apart.
    if ((options & ixPrimary) != 0) {
        format |= fmt::kDistinctFlag | fmt::kUniqueFlag;
        unique = fmt::kUniqueByteDistinct;
    } else if ((options & ixUnique) != 0) {
        format |= fmt::kUniqueFlag;
        unique = fmt::kUniqueByteUnique;
    }
    // Integer division rounds up to a multiple of 4: a 10-byte key with a 4-byte entry header
    // makes 14, and (14 + 3) / 4 * 4 gives 16.
    const std::int32_t entryLength =
        (keyLength + entryHeaderSize_ + kEntryAlignment - 1) / kEntryAlignment * kEntryAlignment;
    header[fmt::kKeyFormatOffset] = format;
    header[fmt::kKeyTypeOffset] = static_cast<std::uint8_t>(keyType);
    if (!IsMdx()) PutLE16(header.data() + fmt::kNdxMarkOffset, fmt::kNdxMark);
    PutLE16(header.data() + fmt::kKeyLengthOffset, static_cast<std::uint16_t>(keyLength));
    // Counts whole entries only, dropping the remainder: 1016 bytes left after the node header
    // hold 63 entries of 16 bytes.
    PutLE16(header.data() + fmt::kMaxKeysOffset,
            static_cast<std::uint16_t>((nodeSize_ - nodeHeaderSize_) / entryLength));
    if (!IsMdx() && keyType == fmt::kNumericKey) {
        PutLE16(header.data() + fmt::kNumericWordOffset, kNumericNdxWord);
    }
    PutLE16(header.data() + fmt::kEntryLengthOffset, static_cast<std::uint16_t>(entryLength));
    header[fmt::kHeaderVersionOffset] = fmt::kHeaderVersion;
    header[fmt::kUniqueByteOffset] = unique;
    // Copies one byte less than the field holds, so the zeroed buffer always leaves a terminator
    // after the expression.
    std::memcpy(header.data() + fmt::kExpressionOffset, expression.data(),
                std::min(expression.size(), fmt::kExpressionSize - 1));
    header[fmt::kHeaderFlagOffset] = 1;
    return header;
}

// Builds a tag table entry with its header page still zero. The caller must put the page in before
// writing the entry, as CreateIndex does.
std::vector<std::uint8_t> TIndexFile::NewTagEntry(std::string_view name, char keyType,
                                                  TIndexOptions options) const
{
    const bool dbase7 = version_ == core::xBaseVII;
    std::vector<std::uint8_t> entry(dbase7 ? fmt::kMdx7TagEntrySize : fmt::kMdx4TagEntrySize, 0);
    // Upper-cased, trimmed and cut to the same limits as the name CreateIndex gives the slot, so
    // the names in memory and in the file agree.
    const std::string upper =
        AnsiUpperTrimmed(name).substr(0, dbase7 ? fmt::kMdx7TagNameMax : fmt::kMdx4TagNameMax);
    std::memcpy(entry.data() + fmt::kTagNameOffset, upper.data(), upper.size());
    const std::size_t formatAt = dbase7 ? fmt::kMdx7KeyFormatOffset : fmt::kMdx4KeyFormatOffset;
    entry[formatAt] = (options & ixExpression) != 0 ? 0 : fmt::kTagExpressionFormat;
    entry[dbase7 ? fmt::kMdx7ReservedOffset : fmt::kMdx4ReservedOffset] = fmt::kTagReservedValue;
    entry[dbase7 ? fmt::kMdx7KeyTypeOffset : fmt::kMdx4KeyTypeOffset] =
        static_cast<std::uint8_t>(keyType);
    return entry;
}

// Refusals of the expression, its type, its key length or the number of tags come before the first
// change to the slots or the file, so a refused index leaves both as they were.
void TIndexFile::CreateIndex(std::string_view fieldDesc, std::string_view indexName,
                             TIndexOptions options)
{
    CheckExclusiveAccess();
    // The header keeps 219 characters; a longer expression would be stored cut and no
    // longer compile when the file is read again.
    const std::string_view expression = TrimmedBlanks(fieldDesc);
    if (expression.size() >= fmt::kExpressionSize) {
        throw EDbfError("Index expression \"" + std::string(expression) + "\" is longer than " +
                        std::to_string(fmt::kExpressionSize - 1) + " characters.");
    }
    TDbfIndexParser parser(dbfFile_);
    parser.ParseExpression(fieldDesc);
    char keyType = fmt::kCharacterKey;
    switch (parser.ResultType()) {
        case etString:
            break;
        case etInteger:
        case etLargeInt:
        case etFloat:
            keyType = fmt::kNumericKey;
            break;
        default:
            throw EDbfError("Invalid index type: can only be string or float.");
    }
    CheckFixedKeyLength(dbfFile_, parser, fieldDesc);
    if (IsMdx() && TagCount() >= fmt::kMaxTags) {
        throw EDbfError("Can not create index: too many indexes in file.");
    }
    std::int32_t keyLength = parser.ResultLen();
    // The parser's result length counts for text only. Numeric keys are stored in a fixed format,
    // BCD in a .mdx and a double in a .ndx, whatever the field's width.
    if (keyType == fmt::kNumericKey) {
        keyLength = IsMdx() ? fmt::kBcdKeyLength : fmt::kDoubleKeyLength;
    }
    Flush();
    const std::vector<std::uint8_t> header =
        NewIndexHeader(expression, keyType, keyLength, options);
    if (!IsMdx()) {
        // A .ndx holds a single index, so a new one replaces whatever was there.
        slots_.clear();
        slots_.emplace_back();
        slots_[0].Header = header;
        ReadTagHeader(slots_[0]);
        SelectIndex(0);
        ClearIndex();
        // Keeps just the pages up to the end of the empty root and drops the rest of a former
        // tree. With the first node on page 1 and one page per node, 2 pages remain.
        CutFile(std::int64_t{FirstNodePage() + PagesPerNode()} * fmt::kPageSize);
    } else {
        // Taken before the slot is added, when the count equals the new tag's number.
        const int tag = TagCount();
        TTagSlot& slot = slots_.emplace_back();
        slot.Info.Name = AnsiUpperTrimmed(indexName).substr(
            0, version_ == core::xBaseVII ? fmt::kMdx7TagNameMax : fmt::kMdx4TagNameMax);
        slot.Header = header;
        ReadTagHeader(slot);
        SelectIndex(tag);
        // The index header needs its page before ClearIndex, which writes that header.
        slot.HeaderPage = AllocatePages(1);
        ClearIndex();
        std::vector<std::uint8_t> entry = NewTagEntry(indexName, keyType, options);
        PutLE32(entry.data() + fmt::kTagHeaderPageOffset,
                static_cast<std::uint32_t>(slot.HeaderPage));
        WriteTagEntry(tag, entry.data(), entry.size());
        // TagCount already includes the new slot. The count goes into the buffer after the entry,
        // and WriteHeader then writes both.
        PutLE16(Header() + fmt::kMdxTagCountOffset, static_cast<std::uint16_t>(TagCount()));
        WriteHeader();
    }
    TTagSlot& slot = Slot();
    ReadTag(slot);
    WriteModified();
    CheckWritten();
    if (!slot.Info.Error.empty()) throw EDbfError(slot.Info.Error);
    SetUpdateMode(umAll);
    // The slot's position in slots_ is its tag number; selecting it last leaves the new index
    // selected, whatever SetUpdateMode did to the selection.
    SelectIndex(static_cast<int>(&slot - slots_.data()));
}

// In a .ndx the index is the file, so the file is deleted whatever name is given. In a .mdx a name
// that is not found is ignored.
void TIndexFile::DeleteIndex(std::string_view indexName)
{
    CheckExclusiveAccess();
    if (!IsMdx()) {
        Close();
        DeleteFile();
        return;
    }
    const int tag = IndexOf(indexName);
    if (tag >= 0) DeleteTag(tag);
}

// Takes the tag out of the table and closes the gap. The pages of its tree are not given back
// here; CompactFile makes a file without them.
void TIndexFile::DeleteTag(int tag)
{
    CheckExclusiveAccess();
    if (!IsMdx() || tag < 0 || tag >= TagCount()) return;
    Flush();
    const auto length = static_cast<std::size_t>(TagEntryLength());
    std::vector<std::uint8_t> entry(length);
    // Runs upwards so that each entry is read before it is overwritten. Deleting the first of A, B
    // and C moves B to slot 0 and C to slot 1, and the old last slot is zeroed below.
    for (int next = tag + 1; next < TagCount(); ++next) {
        ReadTagEntry(next, entry.data(), length);
        WriteTagEntry(next - 1, entry.data(), length);
    }
    std::fill(entry.begin(), entry.end(), 0);
    // The slot is still in slots_ at this point, so the old count gives the last used entry.
    WriteTagEntry(TagCount() - 1, entry.data(), length);
    const int selectedName = selected_;
    slots_.erase(slots_.begin() + tag);
    PutLE16(Header() + fmt::kMdxTagCountOffset, static_cast<std::uint16_t>(TagCount()));
    WriteHeader();
    Flush();
    selected_ = -1;
    layout_ = {};
    // Tags after the deleted one move down by one: deleting tag 1 while tag 3 is selected selects
    // tag 2, and a selected tag 0 stays. When the deleted tag was itself selected, none is
    // selected.
    if (selectedName != tag) SelectIndex(selectedName > tag ? selectedName - 1 : selectedName);
    // Applies the current update mode again, now to the tags that remain.
    SetUpdateMode(updateMode_);
}

}  // namespace tessomar::dbf
