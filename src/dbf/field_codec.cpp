/*
 * Converts between the raw bytes of a record and typed values. ReadValue picks a reader by the
 * requested type; ReadNumber and ReadBytes call GetFieldData with a buffer of that type's size,
 * while ReadDigits parses the stored characters itself first. GetFieldData and SetFieldData check
 * or update the null flag, bound the field with FieldBytes and then pass the bytes to a decoder or
 * encoder chosen by the field's encoding. Record size and null-flags field are shared state that
 * must be set before records are handled, and the cached blank record depends on both.
 */
#include "dbf/field_codec.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <type_traits>

#include "dbf/byte_order.h"
#include "dbf/dbf_format.h"
#include "dbf/field_encoding.h"
#include "dbf/field_text.h"

namespace tessomar::dbf {

using namespace core;
using namespace field_encoding;
using namespace field_letters;
namespace fmt = dbf_format;

TFieldCodec::TFieldCodec(const TDbfFieldDefs& defs) : defs_(defs) {}

void TFieldCodec::SetRecordSize(std::int32_t size)
{
    // A negative size counts as zero, which makes FieldBytes return an empty span for every field.
    recordSize_ = std::max(size, 0);
    // InitRecord copies the whole cached record, so one built for the old length would write the
    // wrong number of bytes.
    blankRecord_.clear();
}

void TFieldCodec::SetNullField(const TDbfFieldDef* field)
{
    nullField_ = field;
    // The blank record has its flag bytes filled at the place of the null field, so another null
    // field needs another blank.
    blankRecord_.clear();
}

std::size_t TFieldCodec::ValueSize(const TDbfFieldDef& field, TFieldType type, bool nativeFormat)
{
    const auto size = static_cast<std::size_t>(std::max(field.Size(), 0));
    switch (type) {
        case ftString:
            // One byte more for the closing NUL: a field of Size 30 needs 31.
            return size + 1;
        case ftSmallint:
        case ftBoolean:
            return 2;
        case ftInteger:
        case ftAutoInc:
            return 4;
        case ftLargeint:
        case ftBCD:
        case ftFloat:
        case ftCurrency:
        case ftDateTime:
            return 8;
        case ftDate:
            // A native date is an int32 day number, any other a double; callers must size the
            // buffer with the same flag they pass to GetFieldData.
            return nativeFormat ? 4 : 8;
        case ftBytes:
            return size;
        case ftVarBytes:
            return size + 2;
        // A type not listed asks for no room, so ReadBytes offers an empty string for it and the
        // size check in GetFieldData accepts whatever buffer is given.
        default:
            return 0;
    }
}

std::span<const std::uint8_t> TFieldCodec::FieldBytes(const TDbfFieldDef& field,
                                                      const std::uint8_t* record) const
{
    const std::int64_t offset = field.Offset();
    if (offset < 0 || offset >= recordSize_) {
        return {record, 0};  // empty, but a real address for the copies made from it
    }
    // Numbers in digits are read over their whole stored width: the size rules only say what
    // a new field may be, and other writers make them wider.
    const std::int64_t declared = field.Encoding() == veDigits
                                      ? field.StoredSize()
                                      : std::min(field.Size(), field.StoredSize());
    // A field that runs over the end of the record is cut there: at offset 20 in a record of 25
    // bytes, a declared length of 10 becomes 5. A negative declared length ends as zero in the
    // next step.
    const std::int64_t length = std::min<std::int64_t>(declared, recordSize_ - offset);
    return {record + offset, static_cast<std::size_t>(std::max<std::int64_t>(length, 0))};
}

std::span<std::uint8_t> TFieldCodec::FieldBytes(const TDbfFieldDef& field,
                                                std::uint8_t* record) const
{
    const auto bytes = FieldBytes(field, static_cast<const std::uint8_t*>(record));
    // Applies the const overload's bounds and only turns its position back into a writable
    // address, so reading and writing always cover the same bytes.
    return {record + (bytes.data() - record), bytes.size()};
}

bool TFieldCodec::IsNullFlagSet(const std::uint8_t* record, const TDbfFieldDef& field,
                                TNullFlagType which) const
{
    const std::int32_t position =
        which == nfNullFlag ? field.NullPosition() : field.VarLengthPosition();
    // Without a null field, or for a field with no position in it, nothing can be flagged and the
    // answer is "not set".
    if (nullField_ == nullptr || position < 0) {
        return false;
    }
    const auto flags = FieldBytes(*nullField_, record);
    const auto index = static_cast<std::size_t>(position / 8);
    // Bits count from the lowest of each byte: position 10 is byte 1, mask 4. A position beyond
    // the stored flag bytes reads as clear.
    return index < flags.size() && (flags[index] & (1u << (position % 8))) != 0;
}

void TFieldCodec::UpdateNullField(std::uint8_t* record, const TDbfFieldDef& field,
                                  TUpdateNullField action, TNullFlagType which) const
{
    const std::int32_t position =
        which == nfNullFlag ? field.NullPosition() : field.VarLengthPosition();
    if (nullField_ == nullptr || position < 0) {
        return;
    }
    const auto flags = FieldBytes(*nullField_, record);
    const auto index = static_cast<std::size_t>(position / 8);
    // A flag that has no byte is dropped silently. EncodeVarLength therefore reads its flag back
    // before relying on it.
    if (index >= flags.size()) {
        return;
    }
    const auto bit = static_cast<std::uint8_t>(1u << (position % 8));
    // Only this bit changes; the other seven in the byte belong to other flags.
    flags[index] = action == unfSet ? flags[index] | bit : flags[index] & ~bit;
}

bool TFieldCodec::GetFieldData(const TDbfFieldDef& field, TFieldType type,
                               const std::uint8_t* record, void* dest, std::size_t destSize,
                               bool nativeFormat) const
{
    if (record == nullptr) return false;
    // A null destination only asks whether there is a value, so its size is not checked.
    if (dest != nullptr && destSize < ValueSize(field, type, nativeFormat)) {
        throw std::invalid_argument("field value buffer too small");
    }
    // A set null flag means no value; a clear one leaves it to the bytes, so that the
    // answer is the same with and without a destination.
    if (nullField_ != nullptr && IsNullFlagSet(record, field, nfNullFlag)) {
        // Text buffers are terminated even when there is no value, so a caller that ignores the
        // result reads an empty string and not old contents. ValueSize asks for at least one byte
        // for text, so the write fits.
        if (dest != nullptr && type == ftString) static_cast<char*>(dest)[0] = '\0';
        return false;
    }
    const auto bytes = FieldBytes(field, record);
    const TValueTarget target{type, dest, destSize, nativeFormat};
    switch (field.Encoding()) {
        case veInteger:
            return DecodeInteger(bytes, target);
        case veSortableInteger:
            return DecodeSortableInteger(bytes, target);
        case veDouble:
            return DecodeDouble(bytes, target);
        case veSortableDouble:
            return DecodeSortableDouble(bytes, target);
        case veTimeStamp:
            return DecodeTimeStamp(bytes, dateTimeHandling_ == dtBDETimeStamp, target);
        case veJulianDateTime:
            return DecodeJulianDateTime(bytes, target);
        case veCurrency:
            return DecodeCurrency(bytes, target);
        case veRawBytes:
            return DecodeRawBytes(bytes, target);
        case veVarLength:
            // Once the null flag is ruled out, a variable-length field counts as having a value,
            // even one of length zero.
            return dest == nullptr || DecodeVarLength(field, record, bytes, dest, destSize);
        case veMemoBlock:
            // Memo block numbers come in two forms: binary ones are decoded here, those written as
            // characters go on to DecodeCharacters.
            if (!field.StoredAsCharacters()) return DecodeBinaryBlock(bytes, target);
            break;
        default:
            break;
    }
    return DecodeCharacters(bytes, target);
}

bool TFieldCodec::ReadValue(const TDbfFieldDef& field, TFieldType type, const std::uint8_t* record,
                            dataset::TFieldValue& into) const
{
    // Digits go first, whatever the requested type, because passing them through a double could
    // lose some.
    if (field.Encoding() == veDigits) return ReadDigits(field, type, record, into);
    switch (type) {
        case ftSmallint:
        case ftBoolean:
            return ReadNumber<std::int16_t>(field, type, record, into);
        case ftInteger:
        case ftAutoInc:
            return ReadNumber<std::int32_t>(field, type, record, into);
        // ftBCD travels as a scaled int64; ReadNumber divides it back into an amount.
        case ftLargeint:
        case ftBCD:
            return ReadNumber<std::int64_t>(field, type, record, into);
        case ftFloat:
        case ftCurrency:
        case ftDate:
        case ftDateTime:
            return ReadNumber<double>(field, type, record, into);
        default:
            return ReadBytes(field, type, record, into);
    }
}

bool TFieldCodec::ReadDigits(const TDbfFieldDef& field, TFieldType type, const std::uint8_t* record,
                             dataset::TFieldValue& into) const
{
    const std::string_view text = Characters(FieldBytes(field, record), type);
    // The null flag, an empty text and an unset marker all give the same result: no value.
    if ((nullField_ != nullptr && IsNullFlagSet(record, field, nfNullFlag)) || text.empty() ||
        IsUnsetMarker(text, type)) {
        into = std::monostate{};
        return false;
    }
    // The digits exactly as stored: an integer when it is one and fits (read first, as
    // most are), else a decimal.
    std::int64_t integer = 0;
    // A float request skips this step, so a stored 12 becomes a decimal like its neighbours with a
    // fraction and not an integer.
    if (type != ftFloat && field_text::ParseInt64(text, integer)) {
        into = integer;
        return true;
    }
    // A decimal already held is kept, so that its text buffer is reused from one record to the
    // next.
    if (!std::holds_alternative<dataset::TDecimal>(into)) into = dataset::TDecimal();
    std::string& digits = std::get<dataset::TDecimal>(into).Text;
    if (!field_text::NormalizeDecimal(text, digits)) {
        // Exponent forms and text that is no number read as the typed value gives them.
        return type == ftFloat ? ReadNumber<double>(field, type, record, into)
                               : ReadNumber<std::int64_t>(field, ftLargeint, record, into);
    }
    // Normalizing can turn text that ParseInt64 refused before into a plain integer. The
    // assignment destroys the decimal that digits refers to, so digits must not be used after it.
    if (type != ftFloat && field_text::ParseInt64(digits, integer)) into = integer;
    return true;
}

// T must have exactly the width ValueSize gives for the type, since GetFieldData writes that form
// straight into the variable. ReadValue keeps the two in step.
template <typename T>
bool TFieldCodec::ReadNumber(const TDbfFieldDef& field, TFieldType type, const std::uint8_t* record,
                             dataset::TFieldValue& into) const
{
    T value = 0;
    // The non-native form is requested so that a date arrives as an 8-byte double; the native form
    // would put a 4-byte day number into it.
    if (!GetFieldData(field, type, record, &value, sizeof value, false)) {
        into = std::monostate{};
        return false;
    }
    if (type == ftBoolean) {
        into = value != 0;
    } else if (type == ftBCD) {
        // An amount of 12.34 arrives as 123400 and leaves as 12.34.
        into = static_cast<double>(value) / fmt::kCurrencyScale;
    } else if constexpr (std::is_integral_v<T>) {
        // Narrower integers are widened, so a caller finds one integer type in the value whatever
        // the field's width.
        into = std::int64_t{value};
    } else {
        into = value;
    }
    return true;
}

bool TFieldCodec::ReadBytes(const TDbfFieldDef& field, TFieldType type, const std::uint8_t* record,
                            dataset::TFieldValue& into) const
{
    // Text and bytes are decoded in place in the value's own string.
    if (!std::holds_alternative<std::string>(into)) into = std::string();
    std::string& bytes = std::get<std::string>(into);
    // The string must have its full size before decoding, because GetFieldData writes through its
    // pointer and checks that size. It is cut to the real length afterwards.
    bytes.resize(ValueSize(field, type, true));
    if (!GetFieldData(field, type, record, bytes.data(), bytes.size(), true)) {
        into = std::monostate{};
        return false;
    }
    if (type == ftVarBytes) {
        std::uint16_t length = 0;
        std::memcpy(&length, bytes.data(), sizeof length);
        bytes.erase(0, sizeof length);
        // With Size 10 the buffer starts at 12 bytes and has 10 once the length is removed; a
        // length of 3 then leaves 3. The minimum keeps a larger length from growing the value with
        // zeros.
        bytes.resize(std::min<std::size_t>(length, bytes.size()));
    } else if (type != ftBytes) {
        // Text ends at its first NUL, while ftBytes keeps its full Size. A string's own terminator
        // stops the search even when the buffer holds no NUL.
        bytes.resize(std::strlen(bytes.c_str()));
    }
    return true;
}

bool TFieldCodec::DecodeVarLength(const TDbfFieldDef& field, const std::uint8_t* record,
                                  std::span<const std::uint8_t> bytes, void* dest,
                                  std::size_t destSize) const
{
    // Zeroing first terminates text that is shorter than the buffer and leaves no old bytes behind
    // the value.
    std::memset(dest, 0, destSize);
    std::size_t length = bytes.size();
    // A clear flag means the value fills the whole field. With the flag set, a 10-byte field whose
    // last byte is 3 holds a value of 3 bytes.
    if (IsNullFlagSet(record, field, nfVarlengthFlag) && !bytes.empty()) {
        // The last byte holds the length; it can only name the bytes before it.
        length = std::min<std::size_t>(bytes.back(), bytes.size() - 1);
    }
    // The value form follows the definition's type; the caller's buffer may be sized
    // for another.
    if (field.FieldType() == ftVarBytes && destSize >= 2) {
        // Two bytes are kept for the length in front. The limit is applied before the length is
        // written, so the stated length matches the bytes that follow.
        length = std::min(length, destSize - 2);
        const auto stated = static_cast<std::uint16_t>(length);
        std::memcpy(dest, &stated, sizeof stated);
        std::memcpy(static_cast<std::uint8_t*>(dest) + 2, bytes.data(), length);
    } else if (field.FieldType() != ftVarBytes) {
        std::memcpy(dest, bytes.data(), std::min(length, destSize));
    }
    return true;
}

void TFieldCodec::SetFieldData(const TDbfFieldDef& field, TFieldType type, const void* source,
                               std::size_t sourceSize, std::uint8_t* record,
                               bool nativeFormat) const
{
    // The null flags follow the other fields' values; written as a field of their own they
    // would no longer match them.
    if (&field == nullField_) return;
    const TValueSource value(source, sourceSize);
    const TValueSource* given = source != nullptr ? &value : nullptr;
    // A new value must clear the flag as well as a missing one set it: GetFieldData looks at the
    // flag first and would go on reporting no value.
    if (nullField_ != nullptr && field.NullPosition() >= 0) {
        UpdateNullField(record, field, source == nullptr ? unfSet : unfClear, nfNullFlag);
    }
    const auto bytes = FieldBytes(field, record);
    switch (field.Encoding()) {
        case veInteger:
            return EncodeInteger(bytes, given, type);
        case veSortableInteger:
            return EncodeSortableInteger(bytes, given, type);
        case veDouble:
            return EncodeDouble(bytes, given, type);
        case veSortableDouble:
            return EncodeSortableDouble(bytes, given, type);
        case veTimeStamp:
            return EncodeTimeStamp(bytes, given, type, nativeFormat,
                                   dateTimeHandling_ == dtBDETimeStamp);
        case veJulianDateTime:
            return EncodeJulianDateTime(bytes, given, type, nativeFormat);
        case veCurrency:
            return EncodeCurrency(bytes, given, type);
        case veRawBytes:
            // With no value there is nothing to copy, so the field leaves the switch and
            // EncodeCharacters handles the missing value. The same holds for variable-length
            // fields.
            if (given == nullptr) break;
            return EncodeRawBytes(bytes, *given);
        case veVarLength:
            if (given == nullptr) break;
            return EncodeVarLength(field, VarLengthContent(field, value), record);
        case veMemoBlock:
            if (!field.StoredAsCharacters()) return EncodeBinaryBlock(bytes, given, type);
            break;
        default:
            break;
    }
    // Memo block numbers are stored zero-padded: 0000000012.
    EncodeCharacters(bytes, given, type, nativeFormat, field.Precision(), field.IsBlob());
}

std::span<const std::uint8_t> TFieldCodec::VarLengthContent(const TDbfFieldDef& field,
                                                            const TValueSource& value)
{
    const auto* data = static_cast<const std::uint8_t*>(value.Data());
    if (field.FieldType() == ftVarBytes) {
        // A 16-bit length, then the bytes.
        const std::size_t stated = value.UInt16();
        return {data + 2, std::min(stated, value.Size() - 2)};
    }
    // The search for the NUL stops at the end of the source, so text that fills its buffer without
    // a terminator is taken whole.
    return {data, ::strnlen(static_cast<const char*>(value.Data()), value.Size())};
}

void TFieldCodec::EncodeVarLength(const TDbfFieldDef& field, std::span<const std::uint8_t> value,
                                  std::uint8_t* record) const
{
    const auto bytes = FieldBytes(field, record);
    if (bytes.empty()) {
        return;
    }
    // A value longer than the field is cut to the field's width without an error.
    const std::size_t n = std::min(value.size(), bytes.size());
    std::memcpy(bytes.data(), value.data(), n);
    // The blanks must come before the length byte, which takes the last of these positions.
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(n), bytes.end(), fmt::kBlank);
    if (n < bytes.size()) {
        UpdateNullField(record, field, unfSet, nfVarlengthFlag);
        // The length byte counts only where the null flags can say it is there (a table may
        // lack them, or hold too few); else a shorter value is padded as a fixed one is.
        if (IsNullFlagSet(record, field, nfVarlengthFlag)) {
            bytes.back() = static_cast<std::uint8_t>(n);
        }
    } else {
        // A value of full width leaves no room for a length byte. The flag has to be cleared, or
        // the last byte of the value would be read as a length.
        UpdateNullField(record, field, unfClear, nfVarlengthFlag);
    }
}

// Fills in layers, each overwriting the one before: blanks everywhere, zeros in binary fields, the
// null flags, then the defaults. Defaults come last because they change single flag bits, which
// the flag fill would otherwise undo.
void TFieldCodec::BuildBlankRecord()
{
    blankRecord_.assign(static_cast<std::size_t>(recordSize_), fmt::kBlank);
    std::uint8_t* record = blankRecord_.data();
    for (int i = 0; i < defs_.Count(); ++i) {
        const TDbfFieldDef& field = defs_[i];
        // A field whose letter is unknown has letter 0 and keeps its blanks.
        if (field.NativeFieldType() != 0 && !field.StoredAsCharacters()) {
            const auto bytes = FieldBytes(field, record);
            std::fill(bytes.begin(), bytes.end(), 0);
        }
    }
    if (nullField_ != nullptr) {
        const auto flags = FieldBytes(*nullField_, record);
        std::fill(flags.begin(), flags.end(), fmt::kNullFlagsBlank);
    }
    for (int i = 0; i < defs_.Count(); ++i) {
        const TDbfFieldDef& field = defs_[i];
        if (!field.HasDefault()) {
            continue;
        }
        const auto bytes = FieldBytes(field, record);
        // The default holds Size bytes, which may be more than the field has within the record, so
        // the surplus is cut.
        const auto value =
            field.DefaultValue().first(std::min(bytes.size(), field.DefaultValue().size()));
        std::copy(value.begin(), value.end(), bytes.begin());
        UpdateNullField(record, field, unfClear, nfNullFlag);
        if (field.VarLengthPosition() >= 0 && !bytes.empty()) {
            // Stored defaults are padded with zeros, so the first zero marks the end: "abc" in a
            // field of 10 gives length 3, written into the last byte. Without a zero the default
            // fills the field and no length byte is written.
            const auto length =
                static_cast<std::size_t>(std::find(bytes.begin(), bytes.end(), 0) - bytes.begin());
            if (length < bytes.size()) {
                bytes.back() = static_cast<std::uint8_t>(length);
                UpdateNullField(record, field, unfSet, nfVarlengthFlag);
            } else {
                UpdateNullField(record, field, unfClear, nfVarlengthFlag);
            }
        }
    }
}

void TFieldCodec::InitRecord(std::uint8_t* record)
{
    // The blank is built once and then reused. Later changes to the definitions show only after
    // the cache is dropped, as by ResetBlankRecord. The buffer passed in must hold a whole record.
    if (blankRecord_.empty()) {
        BuildBlankRecord();
    }
    std::copy(blankRecord_.begin(), blankRecord_.end(), record);
}

}  // namespace tessomar::dbf
