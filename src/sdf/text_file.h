#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tessomar::sdf {

// Whole-file access for the text datasets. Failures raise dataset::EFileError with
// `Unable to open file "name"` or `Unable to create file "name"`.

std::vector<std::string> ReadLines(const std::string& fileName);

// Creates an empty file that must not exist yet, with `mode` (reduced by the umask).
void CreateEmptyFile(const std::string& fileName, mode_t mode);

// Replaces the file with the lines, each followed by a line feed. The text goes to a
// temporary file `.<name>.XXXXXX` in the same directory, readable by its owner only until
// every byte is written and flushed to disk, then renamed over the old file, so a failure
// at any point leaves the old file as it was. The new file keeps the old one's permission
// bits; a file that did not exist gets `createMode` reduced by the umask. A link in the
// file's place is neither followed nor replaced: that fails like any other file that is
// not a regular one.
void WriteLinesAtomically(const std::string& fileName, const std::vector<std::string>& lines,
                          mode_t createMode);

// Removes the temporary files WriteLinesAtomically left beside the file when a process was
// killed while writing: only regular files of the user's (no links) named by its pattern
// that no running write holds.
void RemoveStaleTemporaryFiles(const std::string& fileName);

// What RestrictToOwner found in the file's place.
enum TRestrictResult { rrMissing, rrLink, rrNotRegular, rrForeign, rrRestricted };

// Gives a regular file of the user's `ownerMode` when its permissions grant anything to
// the group or to others. The file is opened without following a link and changed through
// the opened file, so no link can send the change elsewhere; a link, anything but a
// regular file or someone else's file is left as it is. Raises EFileError when the file
// cannot be opened or changed.
TRestrictResult RestrictToOwner(const std::string& fileName, mode_t ownerMode);

}  // namespace tessomar::sdf
