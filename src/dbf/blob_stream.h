#pragma once

#include <cstdint>
#include <string_view>

#include "dbf/stream.h"

namespace tessomar::dbf {

enum TBlobStreamMode { bmRead, bmWrite, bmReadWrite };

// The contents of one memo or blob field, held in memory. A table keeps one per field
// and hands out shared references to it (std::shared_ptr counts them: the table's slot
// holds one, every caller one, and the last one to let go frees it). It remembers which
// memo block it last loaded, so a memo is read from the memo file again only when the
// record's block number changes.
class TDbfBlobStream final : public TStream {
public:
    std::int64_t Size() const override { return data_.Size(); }
    bool SetSize(std::int64_t size) override;
    std::int64_t Read(void* buffer, std::int64_t length) override;
    std::int64_t Write(const void* buffer, std::int64_t length) override;

    // The whole contents, whatever the position.
    std::string_view Contents() const;
    // Empties the stream (size and position 0).
    void Clear();

    // Memo block last loaded (0: none) and the length it had, which tells a later write
    // how many blocks the memo occupies.
    std::int32_t BlockNo() const { return blockNo_; }
    void SetBlockNo(std::int32_t block) { blockNo_ = block; }
    std::int32_t ReadSize() const { return readSize_; }
    void SetReadSize(std::int32_t size) { readSize_ = size; }

    TBlobStreamMode Mode() const { return mode_; }
    // A writing mode marks the contents as changed from then on.
    void SetMode(TBlobStreamMode mode);
    bool Dirty() const { return dirty_; }
    void SetDirty(bool dirty) { dirty_ = dirty; }

private:
    TMemoryStream data_;
    std::int32_t blockNo_ = 0;
    std::int32_t readSize_ = 0;
    TBlobStreamMode mode_ = bmRead;
    bool dirty_ = false;
};

}  // namespace tessomar::dbf
