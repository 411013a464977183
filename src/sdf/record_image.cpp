/*
 * Keeps a fixed-width record as separate slots, and reads or writes it by single field or as a
 * whole line. The layout turns widths into running offsets once, and slot i of an image matches
 * Widths[i] and Starts[i]. FirstZero scans the slots and caches its answer; FieldText, WriteField
 * and ToRawLine build on it, so code that alters slots must call Changed before the next read.
 */
#include "sdf/record_image.h"

#include <algorithm>

#include "sdf/sdf_format.h"

namespace tessomar::sdf {

// fieldCount_ is taken before the filler can be added, so it counts the given fields only. Widths
// 5, 0 and 3 give Starts 0, 5 and 5 and a record width of 8.
TImageLayout::TImageLayout(std::vector<int> fieldWidths)
    : Widths(std::move(fieldWidths)), fieldCount_(static_cast<int>(Widths.size()))
{
    std::int64_t sum = 0;
    for (int width : Widths) sum += width;
    // A layout of zero-width fields still has an image of the default width; the filler
    // slot keeps the bytes no field covers (a fixed-width line round-trips through it).
    if (sum == 0) Widths.push_back(kDefaultFieldWidth);
    Starts.reserve(Widths.size());
    for (int width : Widths) {
        Starts.push_back(recordWidth_);
        recordWidth_ += width;
    }
}

TRecordImage::TRecordImage(std::shared_ptr<const TImageLayout> layout)
    : layout_(std::move(layout)), slots_(layout_->Widths.size())
{
}

void TRecordImage::Reset(char pad)
{
    for (Slot& slot : slots_) {
        slot.Bytes.clear();
        slot.Pad = pad;
    }
    Changed();
}

std::int64_t TRecordImage::FirstZero() const
{
    if (firstZero_) return *firstZero_;
    std::int64_t zero = kNoZero;
    for (size_t i = 0; i < slots_.size(); ++i) {
        const Slot& slot = slots_[i];
        size_t at = slot.Bytes.find('\0');
        if (at != std::string::npos) {
            zero = layout_->Starts[i] + static_cast<std::int64_t>(at);
            break;
        }
        // Padding shows only in a slot shorter than its width: with widths 5 and 5, "abcde" and
        // "fg" over zero padding give 5 + 2 = 7.
        if (slot.Pad == '\0' && slot.Bytes.size() < static_cast<size_t>(layout_->Widths[i])) {
            zero = layout_->Starts[i] + static_cast<std::int64_t>(slot.Bytes.size());
            break;
        }
    }
    firstZero_ = zero;
    return zero;
}

std::optional<std::string> TRecordImage::FieldText(int field, bool padded) const
{
    if (layout_->Starts[field] >= FirstZero()) return std::nullopt;
    const Slot& slot = slots_[field];
    std::string text = slot.Bytes.substr(0, slot.Bytes.find('\0'));
    // A zero byte among the bytes has already ended the text, so no padding may follow it.
    if (padded && text.size() == slot.Bytes.size() && slot.Pad != '\0')
        text.append(layout_->Widths[field] - slot.Bytes.size(), slot.Pad);
    return text;
}

void TRecordImage::PutField(int field, std::string_view bytes)
{
    Slot& slot = slots_[field];
    slot.Bytes.assign(bytes.substr(0, layout_->Widths[field]));
    slot.Pad = ' ';
    Changed();
}

void TRecordImage::WriteField(int field, std::string_view value)
{
    // Read before any slot changes. With widths 5, 5, 5 and just "ab" over zero padding, writing
    // field 2 gives 2: slot 1 keeps nothing, slot 0 keeps "ab", and both are then padded with
    // spaces.
    const std::int64_t from = std::min(FirstZero(), layout_->Starts[field]);
    // Slots before the field that reach past `from` keep their bytes up to it.
    for (int i = field - 1; i >= 0 && layout_->Starts[i] + layout_->Widths[i] > from; --i) {
        Slot& slot = slots_[i];
        const std::int64_t keep = std::max<std::int64_t>(from - layout_->Starts[i], 0);
        if (static_cast<std::int64_t>(slot.Bytes.size()) > keep) slot.Bytes.resize(keep);
        slot.Pad = ' ';
    }
    // PutField also drops the cached offset for the slots changed above.
    PutField(field, value.substr(0, value.find('\0')));
}

void TRecordImage::FromRawLine(std::string_view line)
{
    line = line.substr(0, std::min<std::int64_t>(line.size(), layout_->RecordWidth()));
    for (size_t i = 0; i < slots_.size(); ++i) {
        Slot& slot = slots_[i];
        const auto start = static_cast<size_t>(layout_->Starts[i]);
        // substr throws when its start is past the end, hence the check for slots the line does
        // not reach.
        slot.Bytes.assign(start < line.size() ? line.substr(start, layout_->Widths[i]) : "");
        slot.Pad = '\0';
    }
    Changed();
}

std::string TRecordImage::ToRawLine() const
{
    const std::int64_t zero = FirstZero();
    std::string line;
    for (size_t i = 0; i < slots_.size() && layout_->Starts[i] < zero; ++i) {
        const Slot& slot = slots_[i];
        const auto take = static_cast<size_t>(
            std::min<std::int64_t>(layout_->Widths[i], zero - layout_->Starts[i]));
        line.append(slot.Bytes, 0, std::min(take, slot.Bytes.size()));
        if (take > slot.Bytes.size()) line.append(take - slot.Bytes.size(), slot.Pad);
    }
    return line;
}

}  // namespace tessomar::sdf
