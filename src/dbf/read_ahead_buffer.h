#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tessomar::dbf {

// A copy of consecutive file bytes read in one go ahead of the page asked for, so that
// a walk in file order costs one read per buffer instead of one per page. It only ever
// holds what was read from the file: writes go to the file and drop it.
class TReadAheadBuffer {
public:
    // Capacity 0 releases the memory. Holds nothing afterwards.
    void Resize(std::int32_t capacity)
    {
        bytes_.assign(static_cast<std::size_t>(std::max(capacity, 0)), 0);
        bytes_.shrink_to_fit();
        Drop();
    }
    std::int32_t Capacity() const { return static_cast<std::int32_t>(bytes_.size()); }
    void Drop()
    {
        offset_ = -1;
        count_ = 0;
    }

    // The length bytes from the file offset when they lie wholly within the bytes held
    // (valid until the buffer is filled again), else null.
    const std::uint8_t* Find(std::int64_t offset, std::int32_t length) const
    {
        if (offset_ < 0 || offset < offset_ || offset + length > offset_ + count_) {
            return nullptr;
        }
        return bytes_.data() + (offset - offset_);
    }

    // Filling: read into Data(), then tell how many bytes arrived from which offset.
    std::uint8_t* Data() { return bytes_.data(); }
    void Hold(std::int64_t offset, std::int32_t count)
    {
        offset_ = count > 0 ? offset : -1;
        count_ = std::max(count, 0);
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::int64_t offset_ = -1;  // file offset of the first byte held, -1 when empty
    std::int32_t count_ = 0;
};

}  // namespace tessomar::dbf
