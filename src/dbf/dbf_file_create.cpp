/*
 * Builds a new table's header in memory and stores it as one block. FinishCreate settles language
 * and version, has CopyFieldDefs fill fieldDefs_, then turns that copy into bytes through
 * FixedHeader and AppendDescriptor. The order matters: the copy depends on version_, and the
 * descriptors depend on the offsets and null positions worked out in the copy. The record and
 * header lengths go in last, once every descriptor is there.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/errors.h"
#include "core/text.h"
#include "dbf/byte_order.h"
#include "dbf/dbf_file.h"
#include "dbf/dbf_format.h"
#include "dbf/lang_driver.h"

// Creating a table: the header and descriptors written from field definitions.
namespace tessomar::dbf {

using namespace core;
using namespace byte_order;
namespace fmt = dbf_format;

namespace {

// Copies at most limit bytes and writes no terminator. Callers pass zero-filled buffers, so a
// shorter name is followed by zeros; a longer one is cut without an error.
void PutName(std::uint8_t* descriptor, const std::string& name, std::size_t limit)
{
    std::memcpy(descriptor, name.data(), std::min(name.size(), limit));
}

// A FoxPro table (or one of no dialect yet) becomes a Visual FoxPro table when a field
// needs it: a letter only Visual FoxPro has, or a field that may hold no value.
bool NeedsVisualFoxPro(const TDbfFieldDefs& fieldDefs, TXBaseVersion version)
{
    if (version != xUnknown && version != xFoxPro) return false;
    for (int i = 0; i < fieldDefs.Count(); ++i) {
        const TDbfFieldDef& def = fieldDefs[i];
        // A nullable field alone moves only an xFoxPro table; one still xUnknown changes only for
        // a VisualFoxProOnly field.
        if (def.VisualFoxProOnly() || (version == xFoxPro && def.NullPosition() >= 0)) return true;
    }
    return false;
}

}  // namespace

void TDbfFile::FinishCreate(const TDbfFieldDefs& fieldDefs, std::int32_t memoSize)
{
    ResetError();
    SetRecordCount(0);
    CheckWritten();
    ChooseLanguage();
    // Must come before CopyFieldDefs, which hands version_ to the copy and decides by it whether
    // null flags are numbered and stored.
    if (NeedsVisualFoxPro(fieldDefs, version_)) version_ = xVisualFoxPro;
    CopyFieldDefs(fieldDefs);

    std::vector<std::uint8_t> header = FixedHeader();
    for (int i = 0; i < fieldDefs_.Count(); ++i) AppendDescriptor(fieldDefs_[i], header);
    header.push_back(fmt::kHeaderTerminator);
    // The zeroed backlink area is added before the length is taken, so the stored header length
    // includes it.
    if (version_ == xVisualFoxPro) header.resize(header.size() + fmt::kVfpBacklinkSize, 0);

    // Summed in 64 bits and checked before the casts below, which would otherwise wrap a too-large
    // length into 16 bits. The throw comes before StoreHeader is reached.
    const std::int64_t recordSize = RecordLengthOf(fieldDefs_);
    if (recordSize > fmt::kMaxLength16 ||
        header.size() > static_cast<std::size_t>(fmt::kMaxLength16)) {
        throw EDbfError("Record or header longer than 65535 bytes: the fields do not fit.");
    }
    PutLE16(header.data() + fmt::kRecordLengthOffset, static_cast<std::uint16_t>(recordSize));
    PutLE16(header.data() + fmt::kHeaderLengthOffset, static_cast<std::uint16_t>(header.size()));

    SetHeaderSize(static_cast<std::int32_t>(header.size()));
    std::memcpy(Header(), header.data(), header.size());
    SetRecordSize(static_cast<std::int32_t>(recordSize));
    StoreHeader();

    if (HasBlob() && !memoFile_) {
        OpenMemoFile(memoSize);
        memoFileMissing_ = false;  // a new table's memo file is new, not missing
    }
}

void TDbfFile::ChooseLanguage()
{
    // Zero means no language was chosen; an id set earlier is kept, and both code pages follow
    // from it.
    if (languageId_ == 0) {
        languageId_ = IsFoxPro() ? ConstructLangId(0, kUserDefaultLocale, true)
                                 : DbfGlobals().DefaultCreateLangId();
    }
    const TLangDriver& driver = LangDriver(languageId_);
    fileCodePage_ = driver.CodePage;
    useCodePage_ = driver.CodePage;
}

// Rebuilds fieldDefs_ from the caller's definitions, which stay unchanged, and lays the record out
// without gaps. Fields of 10 and 8 bytes get offsets 1 and 11, and a null-flags field would start
// at 19.
void TDbfFile::CopyFieldDefs(const TDbfFieldDefs& fieldDefs)
{
    fieldDefs_.Clear();
    fieldDefs_.SetVersion(version_);
    // The codec's pointer refers to a field of the previous set, so it is dropped here and set
    // again only if this table gets null flags.
    codec_.SetNullField(nullptr);
    std::int32_t nullCount = 0;
    std::int32_t offset = 1;  // byte 0 of a record is the deletion flag
    for (int i = 0; i < fieldDefs.Count(); ++i) {
        TDbfFieldDef& def = fieldDefs_.AddFieldDef();
        def = fieldDefs[i];
        def.SetFieldIndex(i);
        // Done before the offset is advanced, so the fields that follow are placed after the text
        // size, not the original one.
        if (copyDateTimeAsString_ && def.FieldType() == ftDateTime) {
            def.SetFieldType(ftString);
            def.SetSize(fmt::kDateTimeAsTextSize);
        }
        def.SetFieldName(AsciiUpperCase(def.FieldName()));
        def.SetOffset(offset);
        def.SetStoredSize(def.Size());
        def.SetAutoIncNext(0);
        // Null-flag positions in the order a reader assigns them.
        const bool nullable = def.NullPosition() >= 0;
        // The source's positions are discarded once nullable has been read from them. A
        // variable-length field takes its length bit before its null bit: if the first field is
        // both, it gets 0 and 1, and the next nullable field gets 2.
        def.SetVarLengthPosition(-1);
        def.SetNullPosition(-1);
        if (IsFoxPro()) {
            if (def.Encoding() == field_letters::veVarLength) def.SetVarLengthPosition(nullCount++);
            if (nullable) def.SetNullPosition(nullCount++);
        }
        offset += def.Size();
    }
    if (version_ == xVisualFoxPro && nullCount > 0) {
        TDbfFieldDef& flags = fieldDefs_.AddFieldDef();
        flags.SetFieldName(fmt::kNullFlagsName);
        // One bit per position, rounded up to whole bytes: 8 positions take 1 byte, 9 take 2.
        flags.SetSize((nullCount - 1) / 8 + 1);
        flags.SetNativeFieldType('0');
        flags.SetStoredSize(flags.Size());
        flags.SetOffset(offset);
        flags.SetIsSystemField(true);
        // VisualFoxProFlags recognizes this field by its address, so the pointer must refer to the
        // element in fieldDefs_, not to a copy.
        codec_.SetNullField(&flags);
    }
}

// Starts at 1 for the deletion flag. Given fieldDefs_, the sum also covers the null-flags field.
std::int64_t TDbfFile::RecordLengthOf(const TDbfFieldDefs& fieldDefs)
{
    std::int64_t length = 1;
    for (int i = 0; i < fieldDefs.Count(); ++i) length += fieldDefs[i].Size();
    return length;
}

// Both length fields stay zero here; FinishCreate fills them in.
std::vector<std::uint8_t> TDbfFile::FixedHeader() const
{
    const bool dbase7 = version_ == xBaseVII;
    std::vector<std::uint8_t> header(
        static_cast<std::size_t>(dbase7 ? fmt::kDbase7FixedHeaderSize : fmt::kFixedHeaderSize), 0);
    std::uint8_t& versionByte = header[fmt::kVersionOffset];
    if (dbase7) {
        versionByte = fmt::kVersionDbase7;
        const TLangDriver& driver = LangDriver(languageId_);
        PutName(header.data() + fmt::kLanguageNameOffset,
                ConstructLangName(driver.CodePage, driver.Locale, false), fmt::kLanguageNameMax);
    } else {
        versionByte = version_ == xVisualFoxPro ? fmt::kVersionVfp : fmt::kVersionDbaseIII;
        header[fmt::kLanguageIdOffset] = version_ == xBaseIII ? 0 : languageId_;
    }
    if (version_ == xVisualFoxPro && HasAutoIncField(fieldDefs_)) {
        versionByte = fmt::kVersionVfpAutoInc;
    }
    // Runs after the version byte is set, because MarkMemo tests or adds to that byte for some
    // versions.
    if (HasBlob()) MarkMemo(header);
    return header;
}

bool TDbfFile::HasAutoIncField(const TDbfFieldDefs& fieldDefs)
{
    for (int i = 0; i < fieldDefs.Count(); ++i) {
        if (fieldDefs[i].AutoIncStep() != 0) return true;
    }
    return false;
}

// Visual FoxPro records the memo in the table flags and leaves the version byte alone; xFoxPro
// replaces the version byte, and the others add a bit to it.
void TDbfFile::MarkMemo(std::vector<std::uint8_t>& header) const
{
    std::uint8_t& versionByte = header[fmt::kVersionOffset];
    if (version_ == xBaseIII) {
        versionByte |= fmt::kDbaseHasMemo;
    } else if (version_ == xFoxPro) {
        if (versionByte == fmt::kVersionFoxBase || versionByte == fmt::kVersionDbaseIII) {
            versionByte = fmt::kVersionFoxProMemo;
        }
    } else if (version_ == xVisualFoxPro) {
        header[fmt::kTableFlagsOffset] |= fmt::kVfpTableHasMemo;
    } else {
        versionByte |= fmt::kDbaseIVHasMemo;
    }
}

void TDbfFile::AppendDescriptor(const TDbfFieldDef& def, std::vector<std::uint8_t>& header) const
{
    const bool dbase7 = version_ == xBaseVII;
    std::vector<std::uint8_t> descriptor(
        static_cast<std::size_t>(dbase7 ? fmt::kDbase7DescriptorSize : fmt::kDescriptorSize), 0);
    std::int32_t length = def.Size();
    std::int32_t decimals = def.Precision();
    if (IsFoxPro() && def.Encoding() == field_letters::veText) {
        // FoxPro keeps the high byte of a long character field's length as its decimals.
        decimals = length / 256;
        // A length of 300 is stored as decimals 1 and length 44. The quotient must be taken first,
        // since this line overwrites length.
        length %= 256;
    }
    const auto letter = static_cast<std::uint8_t>(def.NativeFieldType());
    if (dbase7) {
        PutName(descriptor.data(), def.FieldName(), fmt::kDbase7NameWritten);
        descriptor[fmt::kDbase7TypeOffset] = letter;
        descriptor[fmt::kDbase7LengthOffset] = static_cast<std::uint8_t>(length);
        descriptor[fmt::kDbase7DecimalsOffset] = static_cast<std::uint8_t>(decimals);
        PutLE32(descriptor.data() + fmt::kDbase7AutoIncNextOffset, def.AutoIncNext());
    } else {
        PutName(descriptor.data(), def.FieldName(), fmt::kNameWritten);
        descriptor[fmt::kTypeOffset] = letter;
        descriptor[fmt::kLengthOffset] = static_cast<std::uint8_t>(length);
        descriptor[fmt::kDecimalsOffset] = static_cast<std::uint8_t>(decimals);
        if (IsFoxPro()) {
            PutLE32(descriptor.data() + fmt::kFieldOffsetOffset,
                    static_cast<std::uint32_t>(def.Offset()));
        }
        // An xUnknown table also gets the auto-increment values and flags, but not the field
        // offset above.
        if (version_ == xUnknown || IsFoxPro()) {
            PutLE32(descriptor.data() + fmt::kVfpAutoIncNextOffset, def.AutoIncNext());
            descriptor[fmt::kVfpAutoIncStepOffset] = static_cast<std::uint8_t>(def.AutoIncStep());
            descriptor[fmt::kVfpFlagsOffset] = VisualFoxProFlags(def);
        }
    }
    header.insert(header.end(), descriptor.begin(), descriptor.end());
}

std::uint8_t TDbfFile::VisualFoxProFlags(const TDbfFieldDef& def) const
{
    // The null-flags field gets its own fixed value, whatever its other properties.
    if (&def == codec_.NullField()) return fmt::kVfpNullFlagsFlags;
    // Nullable fields are marked so that reading the table back finds their flags.
    std::uint8_t flags = def.NullPosition() >= 0 ? fmt::kVfpNullable : 0;
    if (def.AutoIncStep() != 0) flags |= fmt::kVfpAutoInc;
    if (def.IsSystemField()) flags |= fmt::kVfpSystemColumn;
    return flags;
}

}  // namespace tessomar::dbf
