#pragma once

// Putting rebuilt files in place of a table's files so that a crash at any moment leaves
// either the old table or the new one, whole. The new files are written and synced under
// free names beside the table first; a journal beside the table then lists the renames
// that put them in place, and once it is on disk the renames are done and the journal
// removed. Opening a table whose journal is still there finishes the renames first.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessomar::dbf {

// The first free name made from the path's name without extension, an underscore, a
// counter from 1 and the extension: orders.dbf gives orders_1.dbf, orders_2.dbf... A name
// counts as taken when a file of that name exists with any of `extensions` (which
// replace the path's own extension; empty: the path's own only).
std::string FreeFileName(const std::string& path, const std::vector<std::string>& extensions = {});

// The journal of a table file: the table's path with ".swap" appended.
std::string SwapJournalName(const std::string& tablePath);

// The renames that put new files in place, each from a new file to the name it takes,
// the old files that go without a successor, and the separate index files to open and
// rebuild with the table once it is in place. Every name lies in the table's folder.
struct TFileSwap {
    std::vector<std::pair<std::string, std::string>> Renames;
    std::vector<std::string> Removals;
    std::vector<std::string> IndexRebuilds;
};

// Makes the swap durable and carries it out: every new file is synced, the journal
// written and synced, the renames and removals done, the folder synced. Raises EDbfError
// naming the file and the system's reason for any failure; after the journal is on
// disk, a failure leaves it there for the next open to finish.
void CommitFileSwap(const std::string& tablePath, const TFileSwap& swap);
// Removes the journal once what depends on the swap is done (the indexes are rebuilt).
void EndFileSwap(const std::string& tablePath);
// Finishes a swap that a crash interrupted: the renames still to do are done. Answers
// the journal's swap, none when there is no journal (it stays until EndFileSwap).
std::optional<TFileSwap> RecoverFileSwap(const std::string& tablePath);

// Hard-links the file to a second name (a backup that keeps the old contents after the
// original name is given to a new file); raises EDbfError when that fails.
void LinkFile(const std::string& from, const std::string& to);
// Gives `to` the permission bits of `from`.
void CopyPermissions(const std::string& from, const std::string& to);
// Writes the file's contents and its name in the folder to disk.
void SyncFile(const std::string& path);
void SyncFolderOf(const std::string& path);

// Called before every step that changes files on disk, with the step's name (for tests
// that stop the process at each step); none by default.
using TFileStepHook = void (*)(const char* step);
void SetFileStepHook(TFileStepHook hook);
void FileStep(const char* step);

}  // namespace tessomar::dbf
