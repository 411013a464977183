/*
 * Opens a .dbf table by turning its header bytes into field definitions, and answers questions
 * about its layout, language and side files. Open finishes an interrupted rebuild, then ReadTable
 * works under the header lock in a fixed order: dialect, sizes, code page, field descriptors, memo
 * file, production index. The dialect comes first because the width of the header and descriptors,
 * the meaning of type letters and the kind of memo file all depend on it. Record values are left
 * to codec_, which shares the field definitions held here. A failure while reading closes the
 * table again.
 */
#include "dbf/dbf_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "core/date_time.h"
#include "core/errors.h"
#include "core/file_system.h"
#include "core/text.h"
#include "dbf/byte_order.h"
#include "dbf/dbf_format.h"
#include "dbf/field_text.h"
#include "dbf/file_swap.h"
#include "dbf/index_file.h"
#include "dbf/lang_driver.h"
#include "dbf/os_locks.h"
#include "dbf/table_path.h"

namespace tessomar::dbf {

using namespace core;
using namespace byte_order;
namespace fmt = dbf_format;

namespace {

constexpr const char* kInvalidFile = "Invalid DBF file.";
constexpr const char* kInvalidField = "Invalid DBF file. Invalid field definition.";

}  // namespace

// A dialect without a level of its own reports 4, and VersionForTableLevel answers an unlisted
// level with dBase IV, so the two agree on the default.
int TableLevel(TXBaseVersion version)
{
    switch (version) {
        case xBaseIII:
            return 3;
        case xBaseVII:
            return 7;
        case xFoxPro:
            return 25;
        case xVisualFoxPro:
            return 30;
        default:
            return 4;
    }
}

TXBaseVersion VersionForTableLevel(int level)
{
    switch (level) {
        case 3:
            return xBaseIII;
        case 7:
            return xBaseVII;
        case 25:
            return xFoxPro;
        case 30:
            return xVisualFoxPro;
        default:
            return xBaseIV;
    }
}

TDbfFile::TDbfFile()
{
    SetGuardOpens(true);
    SetKeepLastWrite(true);
}

TDbfFile::~TDbfFile() { Close(); }

void TDbfFile::Open()
{
    if (Active()) {
        return;
    }
    // A rebuild that a crash interrupted is finished before the table is read.
    std::optional<TFileSwap> swap;
    // The memory modes work on a stream, so they have no interrupted swap on disk to recover.
    if (Mode() != pfMemoryCreate && Mode() != pfMemoryOpen) swap = RecoverFileSwap(FileName());
    OpenFile();
    if (FileCreated()) {
        return;
    }
    ReadTable();
    // The indexes still index the old records: they are rebuilt before the swap ends.
    if (swap && Mode() != pfReadOnly) {
        // The indexes must be open first, because RegenerateIndexes works on the open ones.
        // EndFileSwap comes last: if a rebuild throws, the swap is not yet marked as finished. A
        // read-only open does neither.
        for (const std::string& index : swap->IndexRebuilds) OpenIndex(index);
        RegenerateIndexes();
        EndFileSwap(FileName());
    }
}

void TDbfFile::ReadTable()
{
    // The header is read, corrected and written back under the header lock: a process
    // appending meanwhile would otherwise see its record count or autoincrement values
    // overwritten by stale ones, or a record by the end-of-file byte.
    LockPage(0, true);
    const TPageLock headerLock(*this, 0);
    try {
        // A file shorter than the fixed header is no table, whatever zeros would say.
        if (StreamLength() < fmt::kFixedHeaderSize) {
            throw EDbfError(kInvalidFile);
        }
        // The true header size is itself stored in the header, so the fixed part is loaded first
        // and the whole header once that size is known.
        SetHeaderSize(fmt::kFixedHeaderSize);
        ReadHeader();  // also when the size was already that of the fixed header
        DetectDialect();
        const std::int32_t recordSize = GetLE16(Header() + fmt::kRecordLengthOffset);
        const std::int32_t headerSize = GetLE16(Header() + fmt::kHeaderLengthOffset);
        // A zero size is accepted as a table without layout. Both sizes become 0, which makes
        // WriteHeader do nothing and GetLanguageId answer 0.
        if (recordSize == 0 || headerSize == 0) {
            SetRecordSize(0);
            SetHeaderSize(0);
            return;
        }
        const std::int32_t fixedSize =
            version_ == xBaseVII ? fmt::kDbase7FixedHeaderSize : fmt::kFixedHeaderSize;
        // The dBase 7 fixed part is longer, so the size is checked again now that the dialect is
        // known.
        if (headerSize < fixedSize) {
            throw EDbfError(kInvalidFile);
        }
        SetRecordSize(recordSize);
        SetHeaderSize(headerSize);

        const std::int32_t count = RecordCount();
        // The stated count is kept before the correction below. If the header says 12 and the file
        // holds 10, headerRecordCount_ stays 12 while the header gets 10; a stated 0xFFFFFFFF
        // reads as -1 and is kept as 0.
        headerRecordCount_ =
            std::max(static_cast<std::int32_t>(GetLE32(Header() + fmt::kRecordCountOffset)), 0);
        if (static_cast<std::int32_t>(GetLE32(Header() + fmt::kRecordCountOffset)) != count) {
            PutLE32(Header() + fmt::kRecordCountOffset, static_cast<std::uint32_t>(count));
            SetHeaderModified();
        }

        const TTableCodePage codePage =
            GetCodePage(version_, Header()[fmt::kLanguageIdOffset], GetLanguageStr());
        fileCodePage_ = codePage.FileCodePage;
        useCodePage_ = codePage.UseCodePage;
        languageId_ = codePage.LanguageId;

        ReadFieldDescriptors();

        // This needs the field definitions, since only they tell whether there is a memo field.
        if (HasBlob()) {
            OpenMemoFile(0);
        }
        UpdateBlobFlag();
        if (!IsFoxPro() && Header()[fmt::kTableFlagsOffset] != 0) OpenProductionIndex();
        // The header is stored while its lock is still held, so the corrected count cannot
        // overwrite one that another process has just advanced.
        if (HeaderModified()) StoreHeader();
    } catch (...) {
        Close();
        throw;
    }
}

void TDbfFile::Close()
{
    if (!Active()) {
        return;
    }
    // mdxFile_ points to an object owned by indexFiles_, so it is dropped together with the list.
    indexFiles_.clear();
    mdxFile_ = nullptr;
    productionIndexLost_.clear();
    memoFile_.reset();
    memoFileMissing_ = false;
    headerRecordCount_ = 0;
    CloseFile();
    codec_.ResetBlankRecord();
    languageId_ = 0;
}

void TDbfFile::DetectDialect()
{
    // Version bytes with a meaning of their own are matched whole. The others are told apart by
    // their low three bits: 0x8B & 0x07 is 3, and the language byte then decides between dBase III
    // and IV.
    const std::uint8_t versionByte = Header()[fmt::kVersionOffset];
    switch (versionByte) {
        case fmt::kVersionVfp:
        case fmt::kVersionVfpAutoInc:
        case fmt::kVersionVfpVarTypes:
            version_ = xVisualFoxPro;
            break;
        case fmt::kVersionFoxProMemo:
        case fmt::kVersionFoxProMemoAlt:
            version_ = xFoxPro;
            break;
        default:
            switch (versionByte & 0x07) {
                case 2:
                case 5:
                    version_ = xFoxPro;
                    break;
                case 3:
                    version_ = Header()[fmt::kLanguageIdOffset] == 0 ? xBaseIII : xBaseIV;
                    break;
                case 4:
                    version_ = xBaseVII;
                    break;
                default:
                    throw EDbfError(kInvalidFile);
            }
    }
    fieldDefs_.SetVersion(version_);
}

void TDbfFile::ReadFieldDescriptors()
{
    fieldDefs_.Clear();
    // The null field and the lock field point into the definitions just cleared, so both pointers
    // must go with them.
    codec_.SetNullField(nullptr);
    lockField_ = nullptr;
    lockUserLength_ = 0;
    autoIncPresent_ = false;
    const bool dbase7 = version_ == xBaseVII;
    const std::int64_t fixedSize = dbase7 ? fmt::kDbase7FixedHeaderSize : fmt::kFixedHeaderSize;
    const std::int32_t descriptorSize = dbase7 ? fmt::kDbase7DescriptorSize : fmt::kDescriptorSize;
    // This is how many descriptors fit in the stated header size. With 32 bytes each for the fixed
    // part and a descriptor, a 97-byte header gives (97 - 32) / 32 = 2. It ends the loop for
    // headers that lack a terminator.
    const std::int64_t slots = (HeaderSize() - fixedSize) / descriptorSize;

    std::uint8_t descriptor[fmt::kDbase7DescriptorSize];
    std::int32_t offset = 1;  // byte 0 of a record is the deletion flag
    std::int32_t flagPosition = 0;
    std::int64_t position = fixedSize;
    for (std::int64_t number = 1;; ++number) {
        // The terminator may be the last byte of the file, which makes this read a short one. It
        // is therefore looked for before the length of the read is judged.
        const std::int32_t got = ReadBlock(descriptor, descriptorSize, position);
        // A table without fields has the terminator in place of the first descriptor.
        if (got > 0 && descriptor[0] == fmt::kHeaderTerminator) {
            ++position;
            break;
        }
        // A descriptor the file does not hold whole cannot be used.
        if (got != descriptorSize) {
            throw EDbfError(kInvalidField);
        }
        AddDescriptor(descriptor, offset, flagPosition);
        position += descriptorSize;
        if (fieldDefs_.Count() > fmt::kMaxFieldCount) {
            throw EDbfError("Invalid field count: " + std::to_string(fieldDefs_.Count()) +
                            " (must be between 1 and 4095).");
        }
        std::uint8_t next = 0;
        // The limit is tested after a descriptor was added, so a header without room for one still
        // has its first slot read.
        if (number >= slots) {
            break;
        }
        if (ReadBlock(&next, 1, position) == 1 && next == fmt::kHeaderTerminator) {
            ++position;
            break;
        }
    }
    CheckRecordLayout();
    codec_.SetRecordSize(RecordSize());
    // Field properties start right behind the terminator, where position now stands, and are read
    // only if the stated header still has room for their own header.
    if (dbase7 && position + fmt::kPropertiesHeaderSize < HeaderSize()) {
        ReadFieldProperties(position);
    }
}

void TDbfFile::AddDescriptor(const std::uint8_t* descriptor, std::int32_t& offset,
                             std::int32_t& flagPosition)
{
    const bool dbase7 = version_ == xBaseVII;
    const std::size_t nameLength = dbase7 ? fmt::kDbase7NameLength : fmt::kNameLength;
    const auto* nameBytes = reinterpret_cast<const char*>(descriptor);
    // A name that fills its whole width has no closing zero, hence the bounded length. Upper case
    // here is what lets GetFieldInfo compare directly.
    const std::string name =
        AsciiUpperCase(std::string(nameBytes, ::strnlen(nameBytes, nameLength)));
    const char letter =
        static_cast<char>(descriptor[dbase7 ? fmt::kDbase7TypeOffset : fmt::kTypeOffset]);
    // An unknown letter gives null here and is not refused until the definition reports its field
    // type below.
    const field_letters::TFieldLetter* meaning =
        field_letters::FindLetter(AsciiUpperCase(std::string(1, letter))[0], version_);
    const auto hasEncoding = [meaning](field_letters::TValueEncoding encoding) {
        return meaning != nullptr && meaning->Encoding == encoding;
    };
    std::int32_t length = descriptor[dbase7 ? fmt::kDbase7LengthOffset : fmt::kLengthOffset];
    std::int32_t decimals = descriptor[dbase7 ? fmt::kDbase7DecimalsOffset : fmt::kDecimalsOffset];

    std::uint32_t autoIncNext = 0;
    bool nullable = false;
    bool systemColumn = false;
    bool varLength = false;
    if (dbase7) {
        autoIncNext = GetLE32(descriptor + fmt::kDbase7AutoIncNextOffset);
        // A dBase 7 descriptor has a next value whatever its type, so the type decides whether the
        // table counts as having autoincrement fields. Visual FoxPro uses a flag bit instead.
        autoIncPresent_ = autoIncPresent_ || (meaning != nullptr && meaning->DataType == ftAutoInc);
    } else if (version_ == xVisualFoxPro) {
        const std::uint8_t flags = descriptor[fmt::kVfpFlagsOffset];
        if ((flags & fmt::kVfpAutoInc) != 0) {
            autoIncNext = GetLE32(descriptor + fmt::kVfpAutoIncNextOffset);
            autoIncPresent_ = true;
        }
        // The column that holds the null flags takes no flag bit for itself, whatever its own
        // descriptor claims.
        const bool nullFlags = name == fmt::kNullFlagsName;
        nullable = (flags & fmt::kVfpNullable) != 0 && !nullFlags;
        systemColumn = (flags & fmt::kVfpSystemColumn) != 0;
        varLength = hasEncoding(field_letters::veVarLength) && !nullFlags;
    }
    // FoxPro character fields longer than 255 keep the high byte of the length as decimals.
    if (IsFoxPro() && hasEncoding(field_letters::veText)) {
        // A length byte of 44 with 1 as decimals means 44 + 256 = 300 characters.
        length += 256 * decimals;
        decimals = 0;
    }

    TDbfFieldDef& def = fieldDefs_.AddFieldDef();
    def.SetFieldName(name);
    def.SetOffset(offset);
    def.SetSize(length);
    def.SetStoredSize(length);
    def.SetPrecision(decimals);
    def.SetAutoIncNext(autoIncNext);
    def.SetNativeFieldType(letter);
    def.SetIsSystemField(systemColumn);
    // Flag bits are numbered across all fields in descriptor order, the length bit before the null
    // bit. If the first field is both of variable length and nullable it takes bits 0 and 1, and
    // the next nullable field takes bit 2. Changing this order would misread the flags of existing
    // tables.
    if (varLength) {
        def.SetVarLengthPosition(flagPosition++);
    }
    if (nullable) {
        def.SetNullPosition(flagPosition++);
    }
    // The field type can be asked only after the native letter is set.
    if (name.empty() || def.FieldType() == ftUnknown) {
        throw EDbfError(kInvalidField);
    }
    if (name == fmt::kLockFieldName) {
        // The address is kept while further definitions are added, so this relies on AddFieldDef
        // leaving earlier ones where they are. The same holds for the null field.
        lockField_ = &def;
        def.SetIsLockField(true);
        // The user name gets what the stamp leaves of the field, but no more than the name's own
        // length. A field shorter than the stamp gives 0.
        lockUserLength_ = std::clamp<std::int32_t>(
            length - fmt::kLockStampSize, 0, static_cast<std::int32_t>(LockUserName().size()));
    }
    if (version_ == xVisualFoxPro && name == fmt::kNullFlagsName) {
        codec_.SetNullField(&def);
    }
    // The full stated length counts, even for a field that will be read clipped.
    offset += length;
}

void TDbfFile::CheckRecordLayout() const
{
    // Every field must start inside the record, whatever the descriptors claim. One that
    // runs past its end (some writers state a record length one byte short) is read
    // clipped to the bytes there are.
    for (int i = 0; i < fieldDefs_.Count(); ++i) {
        const TDbfFieldDef& def = fieldDefs_[i];
        const bool hasBytes = def.StoredSize() > 0;
        // In a record of 10 bytes the last valid offset is 9. A field with bytes may start there
        // but not at 10, while an empty field may stand at 10.
        if (def.Offset() > RecordSize() || (hasBytes && def.Offset() >= RecordSize())) {
            throw EDbfError(kInvalidField);
        }
    }
}

std::int32_t TDbfFile::BytesInRecord(const TDbfFieldDef& def) const
{
    // A field of 5 bytes at offset 6 in a record of 10 has room for 4. The subtraction is done in
    // 64 bits, and a start beyond the end gives 0 instead of a negative length.
    const std::int64_t room = std::max<std::int64_t>(RecordSize() - std::int64_t{def.Offset()}, 0);
    return static_cast<std::int32_t>(std::min<std::int64_t>(def.StoredSize(), room));
}

std::vector<const TDbfFieldDef*> TDbfFile::ClippedFields() const
{
    std::vector<const TDbfFieldDef*> clipped;
    for (int i = 0; i < fieldDefs_.Count(); ++i) {
        if (BytesInRecord(fieldDefs_[i]) < fieldDefs_[i].StoredSize()) {
            clipped.push_back(&fieldDefs_[i]);
        }
    }
    return clipped;
}

void TDbfFile::ReadFieldProperties(std::int64_t position)
{
    std::uint8_t header[fmt::kPropertiesHeaderSize];
    // Properties are extras: when they cannot be read whole, the table opens with those found so
    // far instead of failing.
    if (ReadBlock(header, fmt::kPropertiesHeaderSize, position) != fmt::kPropertiesHeaderSize) {
        return;
    }
    const int count = GetLE16(header + fmt::kPropertyCountOffset);
    // Offsets inside the properties count from the start of their header, so position is added
    // both here and for the data below.
    const std::int64_t array = position + GetLE16(header + fmt::kPropertyArrayOffset);
    for (int i = 0; i < count; ++i) {
        std::uint8_t entry[fmt::kPropertyEntrySize];
        if (ReadBlock(entry, fmt::kPropertyEntrySize,
                      array + std::int64_t{i} * fmt::kPropertyEntrySize) !=
            fmt::kPropertyEntrySize) {
            return;
        }
        const int fieldNo = GetLE16(entry + fmt::kPropertyFieldOffset);
        // Field numbers in the file start at 1. Number 0 or one beyond the last field names no
        // field here, and its entry is passed over.
        if (fieldNo == 0 || fieldNo > fieldDefs_.Count()) {
            continue;
        }
        TDbfFieldDef& def = fieldDefs_[fieldNo - 1];
        const std::uint8_t kind = entry[fmt::kPropertyKindOffset];
        if (kind == fmt::pkRequired) {
            def.SetRequired(true);
            continue;
        }
        if (kind != fmt::pkMinimum && kind != fmt::pkMaximum && kind != fmt::pkDefault) {
            continue;
        }
        // Data longer than the field is cut to it; what the file lacks stays zero.
        std::vector<std::uint8_t> data(static_cast<std::size_t>(
            std::min<int>(GetLE16(entry + fmt::kPropertyDataSizeOffset), std::max(def.Size(), 0))));
        if (!data.empty()) {
            ReadBlock(data.data(), static_cast<std::int32_t>(data.size()),
                      position + GetLE16(entry + fmt::kPropertyDataOffset));
        }
        if (kind == fmt::pkMinimum) {
            def.SetMinValue(data);
        } else if (kind == fmt::pkMaximum) {
            def.SetMaxValue(data);
        } else {
            def.SetDefaultValue(data);
        }
    }
}

void TDbfFile::OpenMemoFile(std::int32_t blockSize)
{
    const std::string name = MemoFileName();
    const bool memoryMode = Mode() == pfMemoryCreate || Mode() == pfMemoryOpen;
    // Only a memo file that is not there at all is missing: one that is there but cannot
    // be read (a folder, a device, a link that leads nowhere) fails the open below.
    memoFileMissing_ = !memoryMode && !EntryExists(name);
    if (Mode() == pfReadOnly && memoFileMissing_) {
        memoFile_ = std::make_unique<TNullMemoFile>();
    } else if (IsFoxPro()) {
        memoFile_ = std::make_unique<TFoxProMemoFile>();
    } else {
        memoFile_ = std::make_unique<TDbaseMemoFile>();
    }
    // Name, stream, mode, block size and dialect must all be set before Open, which acts on them.
    memoFile_->SetFileName(name);
    if (memoryMode) {
        memoFile_->SetStream(memoStream_);
    }
    memoFile_->SetMode(Mode());
    memoFile_->SetCreateIfMissing(true);
    memoFile_->SetMemoRecordSize(blockSize);
    // dBase IV writes 0x8B also when its language byte is 0, which makes the table
    // dBase III: its memos still have dBase IV block headers.
    const bool dbaseIVMemo = version_ == xBaseIII && HeaderSize() > 0 &&
                             (Header()[fmt::kVersionOffset] & fmt::kDbaseIVMemoBit) != 0;
    memoFile_->SetDbfVersion(dbaseIVMemo ? xBaseIV : version_);
    memoFile_->Open();
}

void TDbfFile::UpdateBlobFlag()
{
    // In the FoxPro dialects the version byte is matched as a whole value, so changing a single
    // bit could turn it into another dialect.
    if (IsFoxPro()) {
        return;
    }
    std::uint8_t& versionByte = Header()[fmt::kVersionOffset];
    // Only the memo bit changes, and the dialect bits stay as they were. The header is marked as
    // modified in either case.
    versionByte = HasBlob() ? versionByte | fmt::kDbaseHasMemo
                            : versionByte & static_cast<std::uint8_t>(~fmt::kDbaseHasMemo);
    SetHeaderModified();
}

void TDbfFile::StampUpdateDate()
{
    TDate today;
    // The year is stored in one byte as years since 1900, so 2024 becomes 124. If the date cannot
    // be decoded, the old stamp stays.
    if (DecodeDate(Today(), today)) {
        Header()[fmt::kUpdateYearOffset] = static_cast<std::uint8_t>((today.Year - 1900) & 0xFF);
        Header()[fmt::kUpdateMonthOffset] = static_cast<std::uint8_t>(today.Month);
        Header()[fmt::kUpdateDayOffset] = static_cast<std::uint8_t>(today.Day);
    }
}

void TDbfFile::WriteHeader()
{
    // Without a layout there is no header to write and no place for the end-of-file byte.
    if (HeaderSize() == 0) {
        return;
    }
    StampUpdateDate();
    TPagedFile::WriteHeader();
    // The end-of-file byte goes after the records the header counts.
    const auto count = static_cast<std::int32_t>(GetLE32(Header() + fmt::kRecordCountOffset));
    const std::uint8_t eof = fmt::kEndOfFile;
    // With a header of 97 bytes and 3 records of 20, the byte goes to offset 97 + 60 = 157. The
    // count in the header must be current before this call, or the byte would overwrite the start
    // of a record.
    WriteBlock(&eof, 1, HeaderSize() + std::int64_t{RecordSize()} * std::max(count, 0));
}

void TDbfFile::SetRecordSize(std::int32_t size)
{
    TPagedFile::SetRecordSize(size);
    // The codec keeps its own record size, so both must change together.
    codec_.SetRecordSize(size);
}

void TDbfFile::TryExclusive()
{
    TPagedFile::TryExclusive();
    // The mode is read after the base class has made its attempt. The index and memo files follow
    // only if the table is now exclusive or lives in memory.
    const TPagedFileMode mode = Mode();
    if (mode != pfMemoryCreate && mode != pfMemoryOpen && mode != pfExclusiveCreate &&
        mode != pfExclusiveOpen) {
        return;
    }
    for (const auto& index : indexFiles_) index->TryExclusive();
    if (memoFile_) memoFile_->TryExclusive();
}

void TDbfFile::EndExclusive()
{
    // The side files give up exclusive access before the table does, the reverse of the order in
    // TryExclusive.
    for (const auto& index : indexFiles_) index->EndExclusive();
    if (memoFile_) memoFile_->EndExclusive();
    TPagedFile::EndExclusive();
}

const TDbfFieldDef* TDbfFile::GetFieldInfo(const std::string& name) const
{
    const std::string wanted = AsciiUpperCase(name);
    for (int i = 0; i < fieldDefs_.Count(); ++i) {
        if (fieldDefs_[i].FieldName() == wanted) {
            return &fieldDefs_[i];
        }
    }
    return nullptr;
}

bool TDbfFile::HasBlob() const
{
    for (int i = 0; i < fieldDefs_.Count(); ++i) {
        if (fieldDefs_[i].IsBlob()) {
            return true;
        }
    }
    return false;
}

int TDbfFile::GetLanguageId() const
{
    // After ReadTable met a zero size there is no header buffer to look into, so the size is
    // checked first.
    return HeaderSize() > static_cast<std::int32_t>(fmt::kLanguageIdOffset)
               ? Header()[fmt::kLanguageIdOffset]
               : 0;
}

std::string TDbfFile::GetLanguageStr() const
{
    // Only dBase 7 headers have a language name, and the header must be long enough to hold its
    // full width.
    if (version_ != xBaseVII || HeaderSize() < static_cast<std::int32_t>(fmt::kLanguageNameOffset +
                                                                         fmt::kLanguageNameMax)) {
        return {};
    }
    const auto* name = reinterpret_cast<const char*>(Header() + fmt::kLanguageNameOffset);
    return std::string(name, ::strnlen(name, fmt::kLanguageNameMax));
}

std::string TDbfFile::GetMemoExt() const { return SideFileExt(IsFoxPro() ? ".fpt" : ".dbt"); }

std::string TDbfFile::SideFileExt(const std::string& extension) const
{
    const std::string& path = FileName();
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, which takes the whole
    // path.
    const std::string base = path.substr(path.find_last_of('/') + 1);
    // The extension takes part in the test: "ORDERS.DBF" leads to ".DBT", but "ORDERS.dbf" and
    // "Orders.DBF" lead to ".dbt". Digits and signs do not count against upper case.
    const bool upper = !base.empty() && std::none_of(base.begin(), base.end(), [](unsigned char c) {
        return std::islower(c) != 0;
    });
    return upper ? AsciiUpperCase(extension) : extension;
}

std::string TDbfFile::MemoFileName() const { return SideFileName(GetMemoExt()); }

std::string TDbfFile::MdxFileName() const { return SideFileName(SideFileExt(".mdx")); }

std::string TDbfFile::SideFileName(const std::string& extension) const
{
    // The lookup ignores case, so the case chosen by SideFileExt matters mainly for a file that is
    // still to be created.
    return FindSideFile(PathWithoutExtension(FileName()) + extension);
}

bool TDbfFile::GetFieldData(int field, TFieldType type, const std::uint8_t* record, void* dest,
                            std::size_t destSize, bool nativeFormat) const
{
    // The field number is the zero-based index in fieldDefs_, not the number counted from 1 that
    // the property entries use.
    return codec_.GetFieldData(fieldDefs_[field], type, record, dest, destSize, nativeFormat);
}

void TDbfFile::SetFieldData(int field, TFieldType type, const void* source, std::size_t sourceSize,
                            std::uint8_t* record, bool nativeFormat) const
{
    // The method can be const because the value goes into the caller's record buffer and not into
    // this object.
    codec_.SetFieldData(fieldDefs_[field], type, source, sourceSize, record, nativeFormat);
}

bool TDbfFile::IsNullFlagSet(const std::uint8_t* record, const TDbfFieldDef& field,
                             TNullFlagType which) const
{
    return codec_.IsNullFlagSet(record, field, which);
}

void TDbfFile::UpdateNullField(std::uint8_t* record, const TDbfFieldDef& field,
                               TUpdateNullField action, TNullFlagType which) const
{
    codec_.UpdateNullField(record, field, action, which);
}

}  // namespace tessomar::dbf
