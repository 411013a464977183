/*
 * Turns a search value into key bytes in the cursor's own buffer, laid out as its tag's key kind
 * and length demand, after selecting that tag, because the index file answers KeyLen and KeyKind
 * for whichever tag was selected last.
 */
#include "dbf/index_cursor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dataset/field_value.h"
#include "dbf/byte_order.h"

namespace tessomar::dbf {

namespace {

// Text is read as far as it forms a number: "12ab" gives 12, and text with no number at its start
// gives 0.
double NumberOf(const dataset::TFieldValue& value)
{
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        return static_cast<double>(*integer);
    }
    if (const auto* number = std::get_if<double>(&value)) return *number;
    if (const auto* decimal = std::get_if<dataset::TDecimal>(&value)) {
        return dataset::DecimalToFloat(*decimal);
    }
    const std::string text = dataset::ValueToText(value);
    return std::strtod(text.c_str(), nullptr);
}

}  // namespace

TIndexFile& TIndexCursor::IndexFile()
{
    if (index_.SelectedIndex() != tag_) index_.SelectIndex(tag_);
    return index_;
}

const std::uint8_t* TIndexCursor::VariantToBuffer(const dataset::TFieldValue& value)
{
    IndexFile();
    const auto length = static_cast<std::size_t>(index_.KeyLen());
    switch (index_.KeyKind()) {
        case ikDouble:
            byte_order::PutLE64(buffer_.data(), byte_order::DoubleToBits(NumberOf(value)));
            break;
        case ikBcd:
            FloatToBcdKey(NumberOf(value), buffer_.data());
            break;
        case ikCharacter: {
            const std::string text = dataset::ValueToText(value);
            std::memset(buffer_.data(), ' ', length);
            // Longer text is cut and shorter text keeps the blanks: at length 5, "AB" becomes "AB"
            // and three blanks.
            std::memcpy(buffer_.data(), text.data(), std::min(length, text.size()));
            break;
        }
    }
    buffer_[length] = 0;
    return buffer_.data();
}

}  // namespace tessomar::dbf
