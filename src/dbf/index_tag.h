#pragma once

// The tag entries of a .mdx file: where each tag's index header is and what it is called,
// in the dBase IV and the dBase 7 layout.

#include <cstdint>
#include <string>

namespace tessomar::dbf {

// Reads one tag entry in place; the bytes (at least EntrySize() of them) are the caller's
// and must outlive the accessor's use of them.
class TIndexTag {
public:
    virtual ~TIndexTag() = default;

    void SetEntry(const std::uint8_t* entry) { entry_ = entry; }
    // The bytes of an entry the accessor reads.
    virtual std::size_t EntrySize() const = 0;

    std::int32_t GetHeaderPageNo() const;
    // Up to the first zero byte, at most the layout's length.
    std::string GetTagName() const;
    std::uint8_t GetKeyFormat() const { return entry_[KeyFormatOffset()]; }
    char GetKeyType() const { return static_cast<char>(entry_[KeyTypeOffset()]); }

protected:
    virtual std::size_t NameMax() const = 0;
    virtual std::size_t KeyFormatOffset() const = 0;
    virtual std::size_t KeyTypeOffset() const = 0;

private:
    const std::uint8_t* entry_ = nullptr;
};

class TMdx4Tag final : public TIndexTag {
public:
    std::size_t EntrySize() const override;

protected:
    std::size_t NameMax() const override;
    std::size_t KeyFormatOffset() const override;
    std::size_t KeyTypeOffset() const override;
};

class TMdx7Tag final : public TIndexTag {
public:
    std::size_t EntrySize() const override;

protected:
    std::size_t NameMax() const override;
    std::size_t KeyFormatOffset() const override;
    std::size_t KeyTypeOffset() const override;
};

}  // namespace tessomar::dbf
