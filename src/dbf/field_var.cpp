#include "dbf/field_var.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "dbf/dbf_file.h"
#include "dbf/field_letters.h"
#include "dbf/lang_driver.h"

namespace tessomar::dbf {

using namespace core;

std::optional<TExpressionType> ExpressionTypeOfField(TFieldType type)
{
    switch (type) {
        case ftString:
            return etString;
        case ftSmallint:
        case ftInteger:
        case ftAutoInc:
            return etInteger;
        case ftLargeint:
            return etLargeInt;
        case ftFloat:
            return etFloat;
        case ftDate:
        case ftDateTime:
            return etDateTime;
        case ftBoolean:
            return etBoolean;
        default:
            return std::nullopt;
    }
}

namespace {

// The index after the last non-blank byte among eight (0 when all are blanks), found
// without a branch per byte.
inline std::size_t EndOfNonBlank(const char* eight)
{
    constexpr std::uint64_t kBlanks = 0x2020202020202020u;
    static_assert(std::endian::native == std::endian::little);
    std::uint64_t word = 0;
    std::memcpy(&word, eight, sizeof word);
    const std::uint64_t differs = word ^ kBlanks;
    return differs == 0 ? 0 : static_cast<std::size_t>(63 - std::countl_zero(differs)) / 8 + 1;
}

// The length of text without its trailing blanks. Text fields are mostly blanks at the
// end: they are passed eight bytes at a time, the first eight of a field at least eight
// long read again for the last few.
inline std::size_t TrimmedLength(const char* text, std::size_t length)
{
    constexpr std::size_t kRun = 8;
    if (length < kRun) {
        while (length > 0 && text[length - 1] == ' ') --length;
        return length;
    }
    for (; length >= kRun; length -= kRun) {
        if (const std::size_t end = EndOfNonBlank(text + length - kRun); end != 0) {
            return length - kRun + end;
        }
    }
    return length == 0 ? 0 : EndOfNonBlank(text);
}

// Digits that always fit in 32 and 64 bits.
constexpr int kInt32Digits = 9;
constexpr int kInt64Digits = 18;

// A number as nearly every number field holds it: blanks, perhaps a minus, then up to
// `maxDigits` digits that end the field. False for anything else, which the codec reads.
bool ReadPlainInteger(std::string_view bytes, int maxDigits, std::int64_t& value)
{
    std::size_t i = bytes.find_first_not_of(' ');
    if (i == std::string_view::npos) return false;
    const bool negative = bytes[i] == '-';
    i += negative ? 1 : 0;
    if (i == bytes.size() || bytes.size() - i > static_cast<std::size_t>(maxDigits)) return false;
    std::int64_t number = 0;
    for (; i < bytes.size(); ++i) {
        if (bytes[i] < '0' || bytes[i] > '9') return false;
        number = number * 10 + (bytes[i] - '0');
    }
    value = negative ? -number : number;
    return true;
}

int DigitsValue(std::string_view digits)
{
    int value = 0;
    for (const char c : digits) value = value * 10 + (c - '0');
    return value;
}

bool AllDigits(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

TFieldVar::TFieldVar(const TDbfFile& file, const TDbfFieldDef& def, TExpressionType type)
    : file_(file),
      def_(def),
      type_(type),
      textCodePage_(IsCodePageSupported(file.UseCodePage()) ? file.UseCodePage()
                                                            : kProgramCodePage),
      sameCodePage_(TranslatesUnchanged(textCodePage_, kProgramCodePage)),
      plainDigits_(
          file.Codec().NullField() == nullptr &&
          (def.Encoding() == field_letters::veDigits || def.Encoding() == field_letters::veDate))
{
    const std::int32_t recordSize = file_.RecordSize();
    offset_ = std::clamp(def_.Offset(), 0, recordSize);
    size_ = std::clamp(def_.StoredSize(), 0, recordSize - offset_);
}

std::int32_t TFieldVar::FixedLen() const
{
    return type_ == etString && mode_ != smAnsiTrim ? def_.Size() : -1;
}

template <void (TFieldVar::*Read)(const std::uint8_t*)>
void TFieldVar::Load(TExprStep& step)
{
    auto& var = static_cast<TFieldVar&>(*step.Owner);
    const TEvalContext& context = *step.Context;
    if (var.loadedSerial_ == context.RecordSerial) return;
    var.loadedSerial_ = context.RecordSerial;
    (var.*Read)(context.Record);
}

TExprFunc TFieldVar::Loader() const
{
    switch (type_) {
        case etString:
            return Load<&TFieldVar::RefreshText>;
        case etInteger:
            return Load<&TFieldVar::RefreshInteger<std::int32_t, ftInteger, kInt32Digits>>;
        case etLargeInt:
            return Load<&TFieldVar::RefreshInteger<std::int64_t, ftLargeint, kInt64Digits>>;
        case etBoolean:
            return Load<&TFieldVar::RefreshBoolean>;
        case etFloat:
            return Load<&TFieldVar::RefreshFloat>;
        default:
            return Load<&TFieldVar::RefreshDate>;
    }
}

void TFieldVar::Refresh(const std::uint8_t* record)
{
    switch (type_) {
        case etString:
            return RefreshText(record);
        case etInteger:
            return RefreshInteger<std::int32_t, ftInteger, kInt32Digits>(record);
        case etLargeInt:
            return RefreshInteger<std::int64_t, ftLargeint, kInt64Digits>(record);
        case etBoolean:
            return RefreshBoolean(record);
        case etFloat:
            return RefreshFloat(record);
        default:
            return RefreshDate(record);
    }
}

template <typename T, TFieldType Type, int Digits>
void TFieldVar::RefreshInteger(const std::uint8_t* record)
{
    if (plainDigits_ && ReadPlainInteger(StoredBytes(record), Digits, value_.Integer)) return;
    T value = 0;
    value_.Integer =
        file_.Codec().GetFieldData(def_, Type, record, &value, sizeof value, false) ? value : 0;
}

void TFieldVar::RefreshBoolean(const std::uint8_t* record)
{
    std::int16_t value = 0;
    value_.Integer =
        file_.Codec().GetFieldData(def_, ftBoolean, record, &value, sizeof value, false) &&
        value != 0;
}

void TFieldVar::RefreshFloat(const std::uint8_t* record)
{
    double value = 0;
    value_.Number = file_.Codec().GetFieldData(def_, ftFloat, record, &value, sizeof value, false)
                        ? value
                        : 0.0;
}

// Text the translation would leave as it is is read in place.
inline void TFieldVar::RefreshText(const std::uint8_t* record)
{
    const std::string_view bytes = StoredBytes(record);
    if (mode_ != smRaw && !sameCodePage_) return TranslateText(bytes);
    value_.Chars = bytes.data();
    value_.Length = static_cast<std::int32_t>(
        mode_ == smAnsiTrim ? TrimmedLength(bytes.data(), bytes.size()) : bytes.size());
}

void TFieldVar::TranslateText(std::string_view bytes)
{
    const std::size_t room = bytes.size() * expression_format::kAnsiBytesPerChar;
    char* out = value_.PrepareText(room);
    const std::size_t length =
        TranslateString(textCodePage_, kProgramCodePage, bytes, std::span<char>(out, room));
    value_.FinishText(mode_ == smAnsiTrim ? TrimmedLength(out, length) : length);
}

// A date stored as the digits yyyymmdd of a valid date also keeps those digits as its text,
// which is what DTOS gives for it. Such dates are read here, others by the codec.
void TFieldVar::RefreshDate(const std::uint8_t* record)
{
    const std::string_view bytes = StoredBytes(record);
    value_.Length = 0;
    if (plainDigits_ && bytes.size() == expression_format::kDateTextLength && AllDigits(bytes)) {
        double value = 0;
        if (!TryEncodeDate(DigitsValue(bytes.substr(0, 4)), DigitsValue(bytes.substr(4, 2)),
                           DigitsValue(bytes.substr(6, 2)), value)) {
            value = 0;
        }
        value_.Number = value;
        if (value == 0) return;
        value_.Chars = bytes.data();
        value_.Length = expression_format::kDateTextLength;
        return;
    }
    double value = 0;
    value_.Number =
        file_.Codec().GetFieldData(def_, ftDateTime, record, &value, sizeof value, false) ? value
                                                                                          : 0.0;
}

}  // namespace tessomar::dbf
