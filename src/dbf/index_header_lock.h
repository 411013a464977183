#pragma once

// The lock that serialises the writers of one tag's tree, shared by the files that change
// trees.

#include "core/errors.h"
#include "dbf/index_file.h"

namespace tessomar::dbf {

// One writer at a time changes a tag's tree: the lock on the tag's index header page (page 0
// of a .ndx) is held from the search for the place to the last node written, so that no
// other process changes a node between our reading it and our writing it.
class TIndexFile::THeaderLock {
public:
    explicit THeaderLock(TIndexFile& file) : file_(file)
    {
        if (file_.headerLockCount_ == 0) {
            const std::int32_t page = file_.IsMdx() ? file_.Slot().HeaderPage : 0;
            if (!file_.LockPage(page, true)) {
                throw core::EDbfError("Index file \"" + file_.FileName() +
                                      "\" cannot be locked for writing.");
            }
            file_.headerLockPage_ = page;
        }
        ++file_.headerLockCount_;
    }
    ~THeaderLock()
    {
        if (--file_.headerLockCount_ > 0) return;
        file_.UnlockPage(file_.headerLockPage_);
        file_.headerLockPage_ = -1;
    }
    THeaderLock(const THeaderLock&) = delete;
    THeaderLock& operator=(const THeaderLock&) = delete;

private:
    TIndexFile& file_;
};

}  // namespace tessomar::dbf
