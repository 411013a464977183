/*
 * Walks a table in physical order by moving a plain number between two parking places, 0 and the
 * record count + 1. The file is asked on each move.
 */
#include "dbf/dbf_cursor.h"

#include <limits>

namespace tessomar::dbf {

std::int32_t TDbfCursor::GetSequentialRecordCount()
{
    return PagedFile() == nullptr ? 0 : PagedFile()->RecordCount();
}

bool TDbfCursor::Next()
{
    TPagedFile* file = PagedFile();
    if (file == nullptr || !file->IsRecordPresent(position_)) {
        // A position past the end parks right after the last record.
        position_ = GetSequentialRecordCount() + 1;
        return false;
    }
    // Stepping on from here would overflow the signed position.
    if (position_ == std::numeric_limits<std::int32_t>::max()) {
        return false;
    }
    ++position_;
    return file->IsRecordPresent(position_);
}

bool TDbfCursor::Prev()
{
    if (position_ <= 0) {
        position_ = 0;
    } else {
        --position_;
    }
    return position_ > 0;
}

void TDbfCursor::Last()
{
    const std::int32_t count = GetSequentialRecordCount();
    // With 10 records this is 11, so Prev lands on 10.
    position_ = count > 0 ? count + 1 : 0;
}

}  // namespace tessomar::dbf
