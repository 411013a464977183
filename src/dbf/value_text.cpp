/*
 * Turns one field of a raw record into text. FieldValueText picks a native type by the field's
 * type, has the codec decode the record bytes into it, and passes the value to a formatter that
 * appends to the output. Integers and currency are formatted here, the other kinds by the core
 * helpers, and text is decoded straight into the output string.
 */
#include "dbf/value_text.h"

#include <charconv>
#include <cstring>

#include "core/date_text.h"
#include "core/float_format.h"
#include "core/text.h"
#include "dbf/dbf_format.h"

namespace tessomar::dbf {

using namespace core;

namespace {

// Room for any fixed-size value (doubles, 64-bit integers) and its text.
constexpr std::size_t kScratchSize = 32;
constexpr int kGeneralDigits = 15;
// Must equal the number of zeros in kCurrencyScale, or AppendCurrency would put the wrong number
// of zeros after the point.
constexpr int kCurrencyDecimals = 4;

void AppendInteger(std::int64_t value, std::string& out)
{
    char text[kScratchSize];
    // to_chars writes no terminating NUL, so the text is appended up to the end pointer it
    // returns. The longest 64-bit value takes 20 characters with its sign.
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

// amount x 10000 as a decimal without trailing zeros: 12500 is "1.25".
void AppendCurrency(std::int64_t scaled, std::string& out)
{
    const bool negative = scaled < 0;
    // Negated as unsigned, because the smallest 64-bit integer has no positive counterpart and
    // negating it as signed would overflow.
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(scaled) : static_cast<std::uint64_t>(scaled);
    const auto scale = static_cast<std::uint64_t>(dbf_format::kCurrencyScale);
    // The sign is written separately because the whole part can be 0: -2500 gives "-0.25".
    if (negative) {
        out += '-';
    }
    char text[kScratchSize];
    out.append(text, std::to_chars(text, text + sizeof text, magnitude / scale).ptr);
    std::uint64_t fraction = magnitude % scale;
    // Besides leaving out the point, this return protects the loop below, which would never end on
    // a fraction of 0.
    if (fraction == 0) {
        return;
    }
    // For 10500 the fraction 500 shrinks to 5 and decimals drops from 4 to 2. The digit "5" is one
    // short of 2, so one zero goes before it: "1.05".
    int decimals = kCurrencyDecimals;
    while (fraction % 10 == 0) {
        fraction /= 10;
        --decimals;
    }
    out += '.';
    const auto end = std::to_chars(text, text + sizeof text, fraction).ptr;
    out.append(static_cast<std::size_t>(decimals - (end - text)), '0');
    out.append(text, end);
}

// The codec writes into a T through a plain pointer and size, so T must be the native form of the
// type asked for. That type may differ from the field's own, as for memo fields below.
template <typename T>
bool Decode(const TFieldCodec& codec, const TDbfFieldDef& field, TFieldType type,
            const std::uint8_t* record, T& value)
{
    return codec.GetFieldData(field, type, record, &value, sizeof value, false);
}

}  // namespace

// Returns false with an empty `out` when the codec reports no value, so a caller can tell that
// from a value whose text is empty.
bool FieldValueText(const TFieldCodec& codec, const TDbfFieldDef& field, const std::uint8_t* record,
                    std::string& out)
{
    out.clear();
    const TFieldType type = field.FieldType();
    bool has = false;
    switch (type) {
        case ftSmallint: {
            std::int16_t value = 0;
            if ((has = Decode(codec, field, type, record, value))) AppendInteger(value, out);
            break;
        }
        case ftInteger:
        case ftAutoInc: {
            std::int32_t value = 0;
            if ((has = Decode(codec, field, type, record, value))) AppendInteger(value, out);
            break;
        }
        case ftLargeint: {
            std::int64_t value = 0;
            if ((has = Decode(codec, field, type, record, value))) AppendInteger(value, out);
            break;
        }
        // Read as a scaled 64-bit integer rather than a double, so the decimals come out exact.
        case ftBCD: {
            std::int64_t value = 0;
            if ((has = Decode(codec, field, type, record, value))) AppendCurrency(value, out);
            break;
        }
        case ftFloat:
        case ftCurrency: {
            double value = 0;
            if ((has = Decode(codec, field, type, record, value))) {
                out += FormatFloatGeneral(value, kGeneralDigits);
            }
            break;
        }
        case ftBoolean: {
            std::int16_t value = 0;
            if ((has = Decode(codec, field, type, record, value))) out += value ? "true" : "false";
            break;
        }
        case ftDate:
        case ftDateTime: {
            double value = 0;
            if ((has = Decode(codec, field, type, record, value))) {
                out += type == ftDate ? FormatIsoDate(value) : FormatIsoDateTime(value);
            }
            break;
        }
        case ftBytes:
        case ftVarBytes: {
            std::string bytes(TFieldCodec::ValueSize(field, type, false), '\0');
            if ((has =
                     codec.GetFieldData(field, type, record, bytes.data(), bytes.size(), false))) {
                std::string_view value = bytes;
                // The value starts with a 16-bit length in the machine's byte order: on a
                // little-endian machine 02 00 0A 0B 00 passes only 0A 0B to AppendHex. substr
                // stops at the end of the buffer if the length says more.
                if (type == ftVarBytes) {
                    std::uint16_t length = 0;
                    std::memcpy(&length, bytes.data(), sizeof length);
                    value = value.substr(sizeof length, length);
                }
                AppendHex(value, out);
            }
            break;
        }
        case ftMemo:
        case ftBlob:
        case ftGraphic:
        case ftDBaseOle: {
            std::int32_t block = 0;
            // Reads the field as ftInteger: the text is the block number held in the record, not
            // the contents it leads to.
            if ((has = Decode(codec, field, ftInteger, record, block))) AppendInteger(block, out);
            break;
        }
        default: {
            // Text, decoded in place in `out`.
            const std::size_t size = TFieldCodec::ValueSize(field, ftString, false);
            out.resize(size);
            has = codec.GetFieldData(field, ftString, record, out.data(), size, false);
            // Cuts the string at the first NUL. A value filling all `size` bytes is still bounded,
            // by the terminator std::string keeps after its last character.
            out.resize(has ? std::strlen(out.c_str()) : 0);
            break;
        }
    }
    return has;
}

}  // namespace tessomar::dbf
