#include "dbf/field_codec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "core/date_time.h"
#include "dbf/byte_order.h"
#include "dbf/dbf_format.h"
#include "dbf/field_text.h"

namespace tessomar::dbf {

using namespace core;
using namespace byte_order;
namespace fmt = dbf_format;

namespace {

constexpr std::uint32_t kSignBit32 = 0x80000000u;
constexpr std::uint64_t kSignBit64 = 0x8000000000000000u;
constexpr std::size_t kDoubleSize = 8;
constexpr std::size_t kIntegerSize = 4;

template <typename T>
void Store(void* dest, T value)
{
    std::memcpy(dest, &value, sizeof value);
}

template <typename T>
T Load(const void* source)
{
    T value;
    std::memcpy(&value, source, sizeof value);
    return value;
}

bool AllZero(std::span<const std::uint8_t> bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// Truncates toward zero; values beyond the 64-bit range saturate, NaN gives 0.
std::int64_t SaturatedInt64(double value)
{
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= kLimit) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (value < -kLimit) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(value);
}

// An integer result in the requested type's form; other types receive nothing.
void PutInteger(TFieldType type, std::int64_t value, void* dest)
{
    switch (type) {
        case ftSmallint:
            Store(dest, static_cast<std::int16_t>(value));
            break;
        case ftInteger:
        case ftAutoInc:
            Store(dest, static_cast<std::int32_t>(value));
            break;
        case ftLargeint:
            Store(dest, value);
            break;
        case ftFloat:
        case ftCurrency:
            Store(dest, static_cast<double>(value));
            break;
        default:
            break;
    }
}

void PutFloat(TFieldType type, double value, void* dest)
{
    if (type == ftFloat || type == ftCurrency) {
        Store(dest, value);
    } else {
        PutInteger(type, SaturatedInt64(value), dest);
    }
}

// A date result: for ftDate the day number with the native-format flag, else the
// date-time value; other requested types receive nothing. False when the value has
// no day number.
bool PutDate(TFieldType type, TDateTime value, bool nativeFormat, void* dest)
{
    if (type == ftDate && nativeFormat) {
        std::int32_t dayNumber = 0;
        if (!DateTimeToDayNumber(value, dayNumber)) {
            return false;
        }
        Store(dest, dayNumber);
    } else if (type == ftDate || type == ftDateTime) {
        Store(dest, value);
    }
    return true;
}

// A caller's value; reading more than it holds is a caller's error.
class TSource {
public:
    TSource(const void* data, std::size_t size) : data_(data), size_(size) {}

    template <typename T>
    T Get() const
    {
        if (size_ < sizeof(T)) {
            throw std::invalid_argument("field value buffer too small");
        }
        return Load<T>(data_);
    }

    std::int64_t Integer(TFieldType type) const
    {
        switch (type) {
            case ftSmallint:
            case ftBoolean:
                return Get<std::int16_t>();
            case ftLargeint:
            case ftBCD:
                return Get<std::int64_t>();
            case ftFloat:
            case ftCurrency:
                return SaturatedInt64(Get<double>());
            default:
                return Get<std::int32_t>();
        }
    }

    double Float(TFieldType type) const
    {
        switch (type) {
            case ftFloat:
            case ftCurrency:
            case ftDate:
            case ftDateTime:
                return Get<double>();
            default:
                return static_cast<double>(Integer(type));
        }
    }

    // With the native-format flag an ftDate value is a day number.
    TDateTime Date(TFieldType type, bool nativeFormat) const
    {
        if (type == ftDate && nativeFormat) {
            return DayNumberToDateTime(Get<std::int32_t>());
        }
        return Get<double>();
    }

private:
    const void* data_;
    std::size_t size_;
};

// Integer text of a numeric field; 0 when it does not convert or does not fit. Some
// writers put a decimal point into fields without decimals ("1234."): such a number
// is taken without its fraction rather than lost.
std::int64_t IntegerText(std::string_view text, bool wide)
{
    std::int64_t value = 0;
    if (field_text::ParseInt64(text, value)) {
        return wide || (value >= std::numeric_limits<std::int32_t>::min() &&
                        value <= std::numeric_limits<std::int32_t>::max())
                   ? value
                   : 0;
    }
    double number = 0;
    if (!field_text::ParseFloat(text, number)) {
        return 0;
    }
    const double limit = wide ? 9223372036854775808.0 : 2147483648.0;
    return std::trunc(number) < limit && std::trunc(number) >= -limit ? SaturatedInt64(number) : 0;
}

// Texts other writers store for a value never set: '?' in a logical field, a number
// field filled with asterisks, a date of zeros. They read as no value rather than as
// false, 0 or 30 December 1899.
bool IsUnsetMarker(std::string_view text, TFieldType type)
{
    auto onlyOf = [text](char c) { return text.find_first_not_of(c) == std::string_view::npos; };
    switch (type) {
        case ftBoolean:
            return text.front() == '?';
        case ftSmallint:
        case ftInteger:
        case ftAutoInc:
        case ftLargeint:
        case ftFloat:
        case ftCurrency:
            return onlyOf('*');
        case ftDate:
        case ftDateTime:
            return onlyOf('0');
        default:
            return false;
    }
}

}  // namespace

TFieldCodec::TFieldCodec(const TDbfFieldDefs& defs) : defs_(defs) {}

void TFieldCodec::SetRecordSize(std::int32_t size)
{
    recordSize_ = std::max(size, 0);
    blankRecord_.clear();
}

void TFieldCodec::SetNullField(const TDbfFieldDef* field)
{
    nullField_ = field;
    blankRecord_.clear();
}

std::size_t TFieldCodec::ValueSize(const TDbfFieldDef& field, TFieldType type, bool nativeFormat)
{
    const auto size = static_cast<std::size_t>(std::max(field.Size(), 0));
    switch (type) {
        case ftString:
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
            return nativeFormat ? 4 : 8;
        case ftBytes:
            return size;
        case ftVarBytes:
            return size + 2;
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
    const std::int64_t length =
        std::min<std::int64_t>({field.Size(), field.StoredSize(), recordSize_ - offset});
    return {record + offset, static_cast<std::size_t>(std::max<std::int64_t>(length, 0))};
}

std::span<std::uint8_t> TFieldCodec::FieldBytes(const TDbfFieldDef& field,
                                                std::uint8_t* record) const
{
    const auto bytes = FieldBytes(field, static_cast<const std::uint8_t*>(record));
    return {record + (bytes.data() - record), bytes.size()};
}

bool TFieldCodec::IsNullFlagSet(const std::uint8_t* record, const TDbfFieldDef& field,
                                TNullFlagType which) const
{
    const std::int32_t position =
        which == nfNullFlag ? field.NullPosition() : field.VarLengthPosition();
    if (nullField_ == nullptr || position < 0) {
        return false;
    }
    const auto flags = FieldBytes(*nullField_, record);
    const auto index = static_cast<std::size_t>(position / 8);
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
    if (index >= flags.size()) {
        return;
    }
    const auto bit = static_cast<std::uint8_t>(1u << (position % 8));
    flags[index] = action == unfSet ? flags[index] | bit : flags[index] & ~bit;
}

bool TFieldCodec::GetFieldData(const TDbfFieldDef& field, TFieldType type,
                               const std::uint8_t* record, void* dest, std::size_t destSize,
                               bool nativeFormat) const
{
    if (record == nullptr) {
        return false;
    }
    if (dest != nullptr && destSize < ValueSize(field, type, nativeFormat)) {
        throw std::invalid_argument("field value buffer too small");
    }
    // A set null flag means no value; a clear one leaves it to the bytes, so that the
    // answer is the same with and without a destination.
    if (nullField_ != nullptr && IsNullFlagSet(record, field, nfNullFlag)) {
        if (dest != nullptr && type == ftString) {
            static_cast<char*>(dest)[0] = '\0';
        }
        return false;
    }
    const auto bytes = FieldBytes(field, record);
    const bool foxPro = IsFoxProDialect(defs_.Version());
    const char letter = field.NativeFieldType();
    switch (letter) {
        case '+':
        case 'I': {
            if (bytes.size() < kIntegerSize) {
                return false;
            }
            std::int32_t value = 0;
            if (foxPro) {
                value = static_cast<std::int32_t>(GetLE32(bytes.data()));
            } else {
                if (AllZero(bytes.first(kIntegerSize))) {
                    return false;
                }
                value = static_cast<std::int32_t>(GetBE32(bytes.data()) ^ kSignBit32);
            }
            if (dest != nullptr) {
                PutInteger(type, value, dest);
            }
            return true;
        }
        case 'O': {
            if (bytes.size() < kDoubleSize || AllZero(bytes.first(kDoubleSize))) {
                return false;
            }
            std::uint64_t pattern = GetBE64(bytes.data());
            pattern = (pattern & kSignBit64) != 0 ? pattern ^ kSignBit64 : ~pattern;
            if (dest != nullptr) {
                PutFloat(type, BitsToDouble(pattern), dest);
            }
            return true;
        }
        case '@': {
            if (bytes.size() < kDoubleSize || AllZero(bytes.first(kDoubleSize))) {
                return false;
            }
            const double stored = BitsToDouble(GetBE64(bytes.data()));
            TDateTime value = stored;
            if (dateTimeHandling_ == dtBDETimeStamp) {
                // Milliseconds of a day-number count; beyond the 32-bit day numbers
                // (or not a number at all) there is no date to give.
                const double msecs = std::round(stored);
                const double days = std::floor(msecs / kMSecsPerDay);
                if (!std::isfinite(msecs) || days < std::numeric_limits<std::int32_t>::min() ||
                    days > std::numeric_limits<std::int32_t>::max()) {
                    return false;
                }
                value = TimeStampToDateTime({static_cast<std::int32_t>(msecs - days * kMSecsPerDay),
                                             static_cast<std::int32_t>(days)});
            }
            return dest == nullptr || PutDate(type, value, nativeFormat, dest);
        }
        case 'T': {
            if (bytes.size() < kDoubleSize || AllZero(bytes.first(kDoubleSize))) {
                return false;
            }
            const std::int64_t dayNumber =
                std::int64_t{static_cast<std::int32_t>(GetLE32(bytes.data()))} - kJulianDayDelta;
            const auto msecs = static_cast<std::int32_t>(GetLE32(bytes.data() + 4));
            if (dayNumber < std::numeric_limits<std::int32_t>::min()) {
                return false;
            }
            const TDateTime value =
                TimeStampToDateTime({msecs, static_cast<std::int32_t>(dayNumber)});
            return dest == nullptr || PutDate(type, value, nativeFormat, dest);
        }
        case 'Y': {
            if (bytes.size() < kDoubleSize) {
                return false;
            }
            const auto amount = static_cast<std::int64_t>(GetLE64(bytes.data()));
            if (dest != nullptr) {
                if (type == ftCurrency || type == ftFloat) {
                    Store(dest, static_cast<double>(amount) / fmt::kCurrencyScale);
                } else if (type == ftBCD || type == ftLargeint) {
                    Store(dest, amount);
                }
            }
            return true;
        }
        case 'B':
            // FoxPro doubles store 0.0 as eight zero bytes: like the other binary numbers
            // of these dialects they always have a value (nulls are in the null flags).
            if (foxPro) {
                if (bytes.size() < kDoubleSize) {
                    return false;
                }
                if (dest != nullptr) {
                    PutFloat(type, BitsToDouble(GetLE64(bytes.data())), dest);
                }
                return true;
            }
            break;
        case 'M':
            if (field.Size() == fmt::kBinaryMemoSize) {
                if (bytes.size() < kIntegerSize) {
                    return false;
                }
                const auto block = static_cast<std::int32_t>(GetLE32(bytes.data()));
                if (dest != nullptr) {
                    PutInteger(type, block, dest);
                }
                return !AllZero(bytes.first(kIntegerSize));
            }
            break;
        case 'Q':
        case 'V':
            if (defs_.Version() != xVisualFoxPro || dest == nullptr) {
                return true;
            }
            return DecodeVarLength(field, record, bytes, dest, destSize);
        case '0':
            if (dest != nullptr) {
                std::memset(dest, 0, destSize);
                std::memcpy(dest, bytes.data(), std::min(bytes.size(), destSize));
            }
            return true;
        default:
            break;
    }

    // Text: trailing spaces never count; leading ones only for text results.
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    if (type != ftString) {
        while (!text.empty() && text.front() == ' ') {
            text.remove_prefix(1);
        }
    }
    if (text.empty()) {
        if (type == ftString && dest != nullptr) {
            static_cast<char*>(dest)[0] = '\0';
        }
        return false;
    }
    if (IsUnsetMarker(text, type)) {
        return false;
    }
    if (dest == nullptr) {
        return true;
    }
    switch (type) {
        case ftString:
            std::memcpy(dest, text.data(), text.size());
            static_cast<char*>(dest)[text.size()] = '\0';
            break;
        case ftSmallint:
        case ftInteger:
        case ftAutoInc:
        case ftLargeint:
            PutInteger(type, IntegerText(text, type == ftLargeint), dest);
            break;
        case ftFloat:
        case ftCurrency: {
            double value = 0;
            Store(dest, field_text::ParseFloat(text, value) ? value : 0.0);
            break;
        }
        case ftBoolean:
            Store(dest, static_cast<std::int16_t>(std::string_view("TtYy").find(text.front()) !=
                                                  std::string_view::npos));
            break;
        case ftDate:
        case ftDateTime:
            return PutDate(type, field_text::ParseDate(text), nativeFormat, dest);
        default:
            break;
    }
    return true;
}

bool TFieldCodec::DecodeVarLength(const TDbfFieldDef& field, const std::uint8_t* record,
                                  std::span<const std::uint8_t> bytes, void* dest,
                                  std::size_t destSize) const
{
    std::memset(dest, 0, destSize);
    std::size_t length = bytes.size();
    if (IsNullFlagSet(record, field, nfVarlengthFlag) && !bytes.empty()) {
        // The last byte holds the length; it can only name the bytes before it.
        length = std::min<std::size_t>(bytes.back(), bytes.size() - 1);
    }
    // The value form follows the definition's type; the caller's buffer may be sized
    // for another.
    if (field.FieldType() == ftVarBytes && destSize >= 2) {
        length = std::min(length, destSize - 2);
        Store(dest, static_cast<std::uint16_t>(length));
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
    const char letter = field.NativeFieldType();
    const TSource value(source, sourceSize);
    if (nullField_ != nullptr && field.NullPosition() >= 0) {
        UpdateNullField(record, field, source == nullptr ? unfSet : unfClear, nfNullFlag);
    }
    const auto bytes = FieldBytes(field, record);
    const bool foxPro = IsFoxProDialect(defs_.Version());
    auto fixedWidth = [&](std::size_t width) { return bytes.size() >= width; };

    switch (letter) {
        case '+':
        case 'I': {
            if (!fixedWidth(kIntegerSize)) {
                return;
            }
            const auto number = static_cast<std::uint32_t>(source ? value.Integer(type) : 0);
            if (source == nullptr) {
                PutLE32(bytes.data(), 0);
            } else if (foxPro) {
                PutLE32(bytes.data(), number);
            } else {
                PutBE32(bytes.data(), number ^ kSignBit32);
            }
            return;
        }
        case '@':
        case 'T': {
            if (!fixedWidth(kDoubleSize)) {
                return;
            }
            TTimeStamp stamp;
            const TDateTime date = source ? value.Date(type, nativeFormat) : 0;
            if (source == nullptr || !DateTimeToTimeStamp(date, stamp)) {
                PutLE64(bytes.data(), 0);
            } else if (letter == 'T') {
                PutLE32(bytes.data(), static_cast<std::uint32_t>(stamp.Date) + kJulianDayDelta);
                PutLE32(bytes.data() + 4, static_cast<std::uint32_t>(stamp.Time));
            } else {
                const double stored =
                    dateTimeHandling_ == dtBDETimeStamp
                        ? static_cast<double>(stamp.Date) * kMSecsPerDay + stamp.Time
                        : date;
                PutBE64(bytes.data(), DoubleToBits(stored));
            }
            return;
        }
        case 'B':
            if (!foxPro) {
                break;
            }
            if (fixedWidth(kDoubleSize)) {
                PutLE64(bytes.data(), source ? DoubleToBits(value.Float(type)) : 0);
            }
            return;
        case 'M':
            if (field.Size() != fmt::kBinaryMemoSize) {
                break;
            }
            if (fixedWidth(kIntegerSize)) {
                PutLE32(bytes.data(), static_cast<std::uint32_t>(source ? value.Integer(type) : 0));
            }
            return;
        case 'O': {
            if (!fixedWidth(kDoubleSize)) {
                return;
            }
            std::uint64_t pattern = 0;
            if (source != nullptr) {
                // Decided by the sign bit rather than by value >= 0, so that -0.0 does
                // not come out as eight zero bytes, which read as no value.
                pattern = DoubleToBits(value.Float(type));
                pattern = (pattern & kSignBit64) == 0 ? pattern | kSignBit64 : ~pattern;
            }
            PutBE64(bytes.data(), pattern);
            return;
        }
        case 'Q':
        case 'V': {
            if (source == nullptr) {
                break;
            }
            const auto* data = static_cast<const std::uint8_t*>(source);
            std::span<const std::uint8_t> content;
            if (letter == 'Q') {
                // A 16-bit length, then the bytes.
                const std::size_t stated = value.Get<std::uint16_t>();
                content = {data + 2, std::min(stated, sourceSize - 2)};
            } else {
                content = {data, ::strnlen(static_cast<const char*>(source), sourceSize)};
            }
            EncodeVarLength(field, content, record);
            return;
        }
        case 'Y': {
            if (!fixedWidth(kDoubleSize)) {
                return;
            }
            if (source == nullptr) {
                PutLE64(bytes.data(), 0);
            } else if (type == ftCurrency || type == ftFloat) {
                const double amount = value.Get<double>() * fmt::kCurrencyScale;
                PutLE64(bytes.data(), static_cast<std::uint64_t>(SaturatedInt64(amount)));
            } else if (type == ftBCD || type == ftLargeint) {
                PutLE64(bytes.data(), static_cast<std::uint64_t>(value.Get<std::int64_t>()));
            }
            return;
        }
        default:
            break;
    }

    // Text forms.
    if (source == nullptr) {
        std::fill(bytes.begin(), bytes.end(), fmt::kBlank);
        return;
    }
    switch (type) {
        case ftString: {
            const std::size_t n =
                ::strnlen(static_cast<const char*>(source), std::min(bytes.size(), sourceSize));
            std::memcpy(bytes.data(), source, n);
            std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(n), bytes.end(), fmt::kBlank);
            break;
        }
        case ftSmallint:
        case ftLargeint:
            field_text::PutRightAligned(bytes, value.Integer(type), ' ');
            break;
        case ftInteger:
        case ftAutoInc:
            // Memo block numbers are stored zero-padded: 0000000012.
            field_text::PutRightAligned(bytes, value.Integer(type), field.IsBlob() ? '0' : ' ');
            break;
        case ftFloat:
        case ftCurrency:
            if (!field_text::PutFixedPoint(bytes, value.Get<double>(), field.Precision())) {
                std::fill(bytes.begin(), bytes.end(), fmt::kBlank);
            }
            break;
        case ftBoolean:
            std::fill(bytes.begin(), bytes.end(), fmt::kBlank);
            if (!bytes.empty()) {
                bytes[0] = value.Get<std::int16_t>() != 0 ? 'T' : 'F';
            }
            break;
        case ftDate:
        case ftDateTime:
            if (!field_text::PutDateText(bytes, value.Date(type, nativeFormat),
                                         type == ftDateTime)) {
                std::fill(bytes.begin(), bytes.end(), fmt::kBlank);
            }
            break;
        default:
            break;
    }
}

void TFieldCodec::EncodeVarLength(const TDbfFieldDef& field, std::span<const std::uint8_t> value,
                                  std::uint8_t* record) const
{
    const auto bytes = FieldBytes(field, record);
    if (bytes.empty()) {
        return;
    }
    const std::size_t n = std::min(value.size(), bytes.size());
    std::memcpy(bytes.data(), value.data(), n);
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(n), bytes.end(), fmt::kBlank);
    if (n < bytes.size()) {
        bytes.back() = static_cast<std::uint8_t>(n);
        UpdateNullField(record, field, unfSet, nfVarlengthFlag);
    } else {
        UpdateNullField(record, field, unfClear, nfVarlengthFlag);
    }
}

void TFieldCodec::BuildBlankRecord()
{
    blankRecord_.assign(static_cast<std::size_t>(recordSize_), fmt::kBlank);
    std::uint8_t* record = blankRecord_.data();
    for (int i = 0; i < defs_.Count(); ++i) {
        const TDbfFieldDef& field = defs_[i];
        const char letter = field.NativeFieldType();
        const bool binary = std::string_view("+0@IOWY").find(letter) != std::string_view::npos;
        if ((binary && letter != 0) || (letter == 'M' && field.Size() == fmt::kBinaryMemoSize)) {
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
        const auto value =
            field.DefaultValue().first(std::min(bytes.size(), field.DefaultValue().size()));
        std::copy(value.begin(), value.end(), bytes.begin());
        UpdateNullField(record, field, unfClear, nfNullFlag);
        if (field.VarLengthPosition() >= 0 && !bytes.empty()) {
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
    if (blankRecord_.empty()) {
        BuildBlankRecord();
    }
    std::copy(blankRecord_.begin(), blankRecord_.end(), record);
}

}  // namespace tessomar::dbf
