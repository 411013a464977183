#include "sdf/record_image.h"

#include <algorithm>

#include "sdf/sdf_format.h"

namespace tessomar::sdf {

TImageLayout::TImageLayout(std::vector<int> fieldWidths)
    : widths(std::move(fieldWidths)), fieldCount(static_cast<int>(widths.size()))
{
    std::int64_t sum = 0;
    for (int width : widths) sum += width;
    // A layout of zero-width fields still has an image of the default width; the filler
    // slot keeps the bytes no field covers (a fixed-width line round-trips through it).
    if (sum == 0) widths.push_back(kDefaultFieldWidth);
    starts.reserve(widths.size());
    recordWidth = 0;
    for (int width : widths) {
        starts.push_back(recordWidth);
        recordWidth += width;
    }
}

TRecordImage::TRecordImage(std::shared_ptr<const TImageLayout> layout)
    : layout_(std::move(layout)), slots_(layout_->widths.size())
{
}

void TRecordImage::Reset(char pad)
{
    for (Slot& slot : slots_) {
        slot.bytes.clear();
        slot.pad = pad;
    }
    Changed();
}

std::int64_t TRecordImage::FirstZero() const
{
    if (firstZero_) return *firstZero_;
    std::int64_t zero = kNoZero;
    for (size_t i = 0; i < slots_.size(); ++i) {
        const Slot& slot = slots_[i];
        size_t at = slot.bytes.find('\0');
        if (at != std::string::npos) {
            zero = layout_->starts[i] + static_cast<std::int64_t>(at);
            break;
        }
        if (slot.pad == '\0' && slot.bytes.size() < static_cast<size_t>(layout_->widths[i])) {
            zero = layout_->starts[i] + static_cast<std::int64_t>(slot.bytes.size());
            break;
        }
    }
    firstZero_ = zero;
    return zero;
}

std::optional<std::string> TRecordImage::FieldText(int field, bool padded) const
{
    if (layout_->starts[field] >= FirstZero()) return std::nullopt;
    const Slot& slot = slots_[field];
    std::string text = slot.bytes.substr(0, slot.bytes.find('\0'));
    if (padded && text.size() == slot.bytes.size() && slot.pad != '\0')
        text.append(layout_->widths[field] - slot.bytes.size(), slot.pad);
    return text;
}

void TRecordImage::PutField(int field, std::string_view bytes)
{
    Slot& slot = slots_[field];
    slot.bytes.assign(bytes.substr(0, layout_->widths[field]));
    slot.pad = ' ';
    Changed();
}

void TRecordImage::WriteField(int field, std::string_view value)
{
    const std::int64_t from = std::min(FirstZero(), layout_->starts[field]);
    // Slots before the field that reach past `from` keep their bytes up to it.
    for (int i = field - 1; i >= 0 && layout_->starts[i] + layout_->widths[i] > from; --i) {
        Slot& slot = slots_[i];
        const std::int64_t keep = std::max<std::int64_t>(from - layout_->starts[i], 0);
        if (static_cast<std::int64_t>(slot.bytes.size()) > keep) slot.bytes.resize(keep);
        slot.pad = ' ';
    }
    PutField(field, value.substr(0, value.find('\0')));
}

void TRecordImage::FromRawLine(std::string_view line)
{
    line = line.substr(0, std::min<std::int64_t>(line.size(), layout_->recordWidth));
    for (size_t i = 0; i < slots_.size(); ++i) {
        Slot& slot = slots_[i];
        const auto start = static_cast<size_t>(layout_->starts[i]);
        slot.bytes.assign(start < line.size() ? line.substr(start, layout_->widths[i]) : "");
        slot.pad = '\0';
    }
    Changed();
}

std::string TRecordImage::ToRawLine() const
{
    const std::int64_t zero = FirstZero();
    std::string line;
    for (size_t i = 0; i < slots_.size() && layout_->starts[i] < zero; ++i) {
        const Slot& slot = slots_[i];
        const auto take = static_cast<size_t>(
            std::min<std::int64_t>(layout_->widths[i], zero - layout_->starts[i]));
        line.append(slot.bytes, 0, std::min(take, slot.bytes.size()));
        if (take > slot.bytes.size()) line.append(take - slot.bytes.size(), slot.pad);
    }
    return line;
}

}  // namespace tessomar::sdf
