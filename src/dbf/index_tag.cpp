/*
 * Decodes a tag entry in the caller's bytes. The base class reads the fields whose offsets both
 * layouts share and asks the derived class for the sizes and offsets that differ. SetEntry must
 * come before the getters, since the entry pointer starts out null.
 */
#include "dbf/index_tag.h"

#include <cstring>

#include "dbf/byte_order.h"
#include "dbf/index_format.h"

namespace tessomar::dbf {

namespace fmt = index_format;

std::int32_t TIndexTag::GetHeaderPageNo() const
{
    return static_cast<std::int32_t>(byte_order::GetLE32(entry_ + fmt::kTagHeaderPageOffset));
}

std::string TIndexTag::GetTagName() const
{
    const auto* name = reinterpret_cast<const char*>(entry_ + fmt::kTagNameOffset);
    // A name that fills its field has no zero byte after it, so the length is bounded by
    // NameMax().
    return std::string(name, ::strnlen(name, NameMax()));
}

std::size_t TMdx4Tag::EntrySize() const { return fmt::kMdx4TagEntrySize; }
std::size_t TMdx4Tag::NameMax() const { return fmt::kMdx4TagNameMax; }
std::size_t TMdx4Tag::KeyFormatOffset() const { return fmt::kMdx4KeyFormatOffset; }
std::size_t TMdx4Tag::KeyTypeOffset() const { return fmt::kMdx4KeyTypeOffset; }

std::size_t TMdx7Tag::EntrySize() const { return fmt::kMdx7TagEntrySize; }
std::size_t TMdx7Tag::NameMax() const { return fmt::kMdx7TagNameMax; }
std::size_t TMdx7Tag::KeyFormatOffset() const { return fmt::kMdx7KeyFormatOffset; }
std::size_t TMdx7Tag::KeyTypeOffset() const { return fmt::kMdx7KeyTypeOffset; }

}  // namespace tessomar::dbf
