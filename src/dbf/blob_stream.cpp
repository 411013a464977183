/*
 * Serves one memo or blob field's bytes from a memory stream, keeping the position in this object
 * and passing it to the memory stream before each read or write and back afterwards.
 */
#include "dbf/blob_stream.h"

#include <algorithm>

namespace tessomar::dbf {

bool TDbfBlobStream::SetSize(std::int64_t size)
{
    const bool done = data_.SetSize(size);
    // A shrink pulls the position back to the new end: from 70, cutting 100 bytes to 40 leaves it
    // at 40.
    position_ = std::min(position_, data_.Size());
    return done;
}

std::int64_t TDbfBlobStream::Read(void* buffer, std::int64_t length)
{
    data_.Seek(position_);
    const std::int64_t n = data_.Read(buffer, length);
    position_ = data_.Position();
    return n;
}

std::int64_t TDbfBlobStream::Write(const void* buffer, std::int64_t length)
{
    data_.Seek(position_);
    const std::int64_t n = data_.Write(buffer, length);
    position_ = data_.Position();
    return n;
}

std::string_view TDbfBlobStream::Contents() const
{
    const auto& bytes = data_.Data();
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

void TDbfBlobStream::Clear()
{
    // Block number, read size, mode and dirty flag stay as they are.
    data_.SetSize(0);
    data_.Seek(0);
    position_ = 0;
}

void TDbfBlobStream::SetMode(TBlobStreamMode mode)
{
    mode_ = mode;
    // Going back to bmRead does not reset the flag; that takes SetDirty(false).
    if (mode != bmRead) {
        dirty_ = true;
    }
}

}  // namespace tessomar::dbf
