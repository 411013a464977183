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
// temporary file in the same directory, which is flushed to disk and then renamed over
// the old file, so a failure at any point leaves the old file as it was. The new file
// keeps the old one's permission bits; a file that did not exist gets `createMode`
// reduced by the umask.
void WriteLinesAtomically(const std::string& fileName, const std::vector<std::string>& lines,
                          mode_t createMode);

}  // namespace tessomar::sdf
