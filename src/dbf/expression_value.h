#pragma once

// Values as the steps of a compiled expression hand them to each other.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "dbf/expression_types.h"

namespace tessomar::dbf {

// A growable byte buffer that keeps its storage between evaluations: it grows to the size
// needed rounded down to a multiple of 32, plus 32, and never shrinks.
class TDynamicType {
public:
    char* Data() { return data_.get(); }
    std::size_t Capacity() const { return capacity_; }

    void Reserve(std::size_t needed)
    {
        if (needed <= capacity_) return;
        const std::size_t grown =
            needed / expression_format::kBufferGranularity * expression_format::kBufferGranularity +
            expression_format::kBufferGranularity;
        auto data = std::make_unique<char[]>(grown);
        if (capacity_ > 0) std::memcpy(data.get(), data_.get(), capacity_);
        data_ = std::move(data);
        capacity_ = grown;
    }

private:
    std::unique_ptr<char[]> data_;
    std::size_t capacity_ = 0;
};

// One value: numbers in place, text as bytes with a length (not necessarily zero-terminated:
// a text field in raw mode points straight into the record). Text a step computes lives in
// the value's own buffer, which always holds a zero byte after it.
struct TExprValue {
    std::int64_t Integer = 0;  // etInteger, etLargeInt, etBoolean (0 or 1)
    double Number = 0;         // etFloat, etDateTime
    const char* Chars = "";    // etString
    std::int32_t Length = 0;
    TDynamicType Buffer;

    TExprValue() = default;
    TExprValue(const TExprValue&) = delete;
    TExprValue& operator=(const TExprValue&) = delete;

    std::string_view Text() const { return {Chars, static_cast<std::size_t>(Length)}; }

    // Room for `size` bytes of text plus the reserve; the text then starts at the buffer.
    char* PrepareText(std::size_t size)
    {
        Buffer.Reserve(size + expression_format::kTextReserve);
        Chars = Buffer.Data();
        return Buffer.Data();
    }
    // Ends text written by PrepareText at `size` bytes.
    void FinishText(std::size_t size)
    {
        Buffer.Data()[size] = '\0';
        Length = static_cast<std::int32_t>(size);
    }
    void SetText(std::string_view value)
    {
        char* out = PrepareText(value.size());
        if (!value.empty()) std::memcpy(out, value.data(), value.size());
        FinishText(value.size());
    }
};

}  // namespace tessomar::dbf
