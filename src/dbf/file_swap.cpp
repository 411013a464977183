/*
 * Replaces a table's files by way of a journal. CommitFileSwap turns the swap into journal text,
 * syncs the new files, publishes the journal and then hands the swap to CarryOut; RecoverFileSwap
 * parses the journal back into the same structure and runs the same CarryOut. Neither removes the
 * journal, so the caller must call EndFileSwap once the work that depends on the swap is done.
 * Failed system calls surface as EDbfError, and each step that changes the folder is announced
 * through the process-wide step hook.
 */
#include "dbf/file_swap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/errors.h"
#include "core/file_system.h"
#include "dbf/table_path.h"

namespace tessomar::dbf {

namespace {

using core::EDbfError;

constexpr const char* kJournalSuffix = ".swap";
// A journal line is one of these letters followed by file names, separated by tabs. A rename
// carries two names, such as orders_1.dbf then orders.dbf; the other two kinds carry one.
constexpr char kRenameLine = 'R';
constexpr char kRemovalLine = 'D';
constexpr char kIndexLine = 'I';

TFileStepHook stepHook = nullptr;

// Keeps the root folder as a slash: /data/orders.dbf gives /data, /orders.dbf gives / and a bare
// orders.dbf gives a dot.
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

std::string BaseName(const std::string& path) { return SplitFilePath(path).FileName; }

// Undoes FolderOf and BaseName, so paths rebuilt from a journal are spelled like the table's own
// path: a dot folder adds no prefix and the root adds no second slash.
std::string InFolder(const std::string& folder, const std::string& base)
{
    return folder == "." ? base : (folder == "/" ? "/" + base : folder + "/" + base);
}

// Takes the error number as an argument because errno may change between the failed call and the
// building of the message.
[[noreturn]] void Fail(const std::string& what, const std::string& path, int error)
{
    throw EDbfError(what + " \"" + path + "\": " + std::strerror(error));
}

void SyncPath(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) Fail("Cannot open for syncing", path, errno);
    const int result = ::fsync(fd);
    // Kept before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (result != 0) Fail("Cannot sync", path, error);
}

// A journal names files by their names in the table's folder only: a journal that names
// anything else (a path, a parent) is not one this engine wrote and is refused.
bool IsPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string JournalText(const std::string& folder, const TFileSwap& swap)
{
    std::string text;
    for (const auto& [from, to] : swap.Renames) {
        // Only base names go into the journal, so recovery would look for a file from elsewhere in
        // the wrong folder. The folders are compared as text: both names must spell the folder as
        // the table's path does.
        if (FolderOf(from) != folder || FolderOf(to) != folder) {
            throw EDbfError("Cannot swap files outside the table's folder: \"" + from + "\".");
        }
        text += std::string(1, kRenameLine) + '\t' + BaseName(from) + '\t' + BaseName(to) + '\n';
    }
    for (const std::string& removed : swap.Removals) {
        text += std::string(1, kRemovalLine) + '\t' + BaseName(removed) + '\n';
    }
    for (const std::string& index : swap.IndexRebuilds) {
        text += std::string(1, kIndexLine) + '\t' + BaseName(index) + '\n';
    }
    return text;
}

TFileSwap ReadJournal(const std::string& journal, const std::string& folder)
{
    std::ifstream in(journal, std::ios::binary);
    if (!in) Fail("Cannot read", journal, errno);
    TFileSwap swap;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind;
        std::string first;
        std::string second;
        std::getline(fields, kind, '\t');
        std::getline(fields, first, '\t');
        std::getline(fields, second, '\t');
        // A kind that is not exactly one character becomes a zero byte, which matches no letter
        // and is refused below.
        const char type = kind.size() == 1 ? kind[0] : '\0';
        const bool rename = type == kRenameLine;
        if (!IsPlainName(first) || (rename && !IsPlainName(second)) ||
            (!rename && type != kRemovalLine && type != kIndexLine)) {
            // The whole journal is parsed before CarryOut sees any of it, so a damaged line stops
            // recovery with no file renamed or removed.
            throw EDbfError("Damaged file swap journal \"" + journal + "\".");
        }
        if (rename) {
            swap.Renames.emplace_back(InFolder(folder, first), InFolder(folder, second));
        } else {
            (type == kRemovalLine ? swap.Removals : swap.IndexRebuilds)
                .push_back(InFolder(folder, first));
        }
    }
    return swap;
}

// The text goes to a .tmp name and takes the journal's name only when complete and synced, so
// recovery does not meet a half-written journal. A .tmp left by a crash is ignored by recovery and
// truncated by the next swap.
void WriteJournal(const std::string& journal, const std::string& text)
{
    const std::string partial = journal + ".tmp";
    FileStep("write journal");
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) Fail("Cannot create", partial, errno);
    const ssize_t written = ::write(fd, text.data(), text.size());
    const int error = errno;
    // A short write counts as a failure, and then fsync is not tried.
    const bool synced = written == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    const int syncError = errno;
    ::close(fd);
    if (!synced) {
        ::unlink(partial.c_str());
        // EIO stands in when errno gives no reason, as can happen after a short write.
        Fail("Cannot write", partial, written < 0 ? error : (syncError != 0 ? syncError : EIO));
    }
    FileStep("rename journal");
    if (::rename(partial.c_str(), journal.c_str()) != 0) {
        const int renameError = errno;
        ::unlink(partial.c_str());
        Fail("Cannot rename", partial, renameError);
    }
    FileStep("sync folder");
    // The journal's new name is durable only once its folder is synced. CarryOut must not start
    // earlier, or a crash could leave some renames done and no journal to finish them.
    SyncFolderOf(journal);
}

// Renames that were done before a crash find their source gone and are skipped: the swap
// can be carried out any number of times.
void CarryOut(const TFileSwap& swap)
{
    for (const auto& [from, to] : swap.Renames) {
        if (!core::EntryExists(from)) continue;
        FileStep("rename");
        // Another opener finishing the same swap may have renamed it meanwhile.
        if (::rename(from.c_str(), to.c_str()) != 0 && errno != ENOENT) {
            Fail("Cannot rename", from, errno);
        }
    }
    for (const std::string& removed : swap.Removals) {
        FileStep("remove");
        // A file already gone counts as removed, which lets removals be repeated like the renames.
        if (::unlink(removed.c_str()) != 0 && errno != ENOENT)
            Fail("Cannot delete", removed, errno);
    }
}

}  // namespace

// The extensions are appended as given, so they need their dot. With .dbt and .mdx, an existing
// orders_1.mdx rules out orders_1.dbf and the answer moves on to orders_2.dbf. The name is only
// checked, not reserved.
std::string FreeFileName(const std::string& path, const std::vector<std::string>& extensions)
{
    const std::string stem = PathWithoutExtension(path);
    const std::string ownExtension = path.substr(stem.size());
    for (int counter = 1;; ++counter) {
        const std::string base = stem + "_" + std::to_string(counter);
        bool taken = core::EntryExists(base + ownExtension);
        for (const std::string& extension : extensions) {
            taken = taken || core::EntryExists(base + extension);
        }
        if (!taken) return base + ownExtension;
    }
}

std::string SwapJournalName(const std::string& tablePath) { return tablePath + kJournalSuffix; }

void CommitFileSwap(const std::string& tablePath, const TFileSwap& swap)
{
    const std::string folder = FolderOf(tablePath);
    // Built before any disk work, so a file in a wrong folder is refused while nothing has
    // changed.
    const std::string text = JournalText(folder, swap);
    for (const auto& rename : swap.Renames) {
        FileStep("sync file");
        SyncPath(rename.first, O_RDONLY);
    }
    // Makes the new files' names durable before a journal can refer to them.
    FileStep("sync folder");
    SyncFolderOf(tablePath);
    const std::string journal = SwapJournalName(tablePath);
    WriteJournal(journal, text);
    CarryOut(swap);
    FileStep("sync folder");
    SyncFolderOf(tablePath);
}

void EndFileSwap(const std::string& tablePath)
{
    const std::string journal = SwapJournalName(tablePath);
    FileStep("remove journal");
    // A missing journal is accepted, so ending a swap twice does no harm.
    if (::unlink(journal.c_str()) != 0 && errno != ENOENT) Fail("Cannot delete", journal, errno);
    SyncFolderOf(tablePath);
}

std::optional<TFileSwap> RecoverFileSwap(const std::string& tablePath)
{
    const std::string journal = SwapJournalName(tablePath);
    if (!core::EntryExists(journal)) return std::nullopt;
    // The journal stays in place, so until EndFileSwap each open gets the same list of indexes to
    // rebuild.
    TFileSwap swap = ReadJournal(journal, FolderOf(tablePath));
    CarryOut(swap);
    SyncFolderOf(tablePath);
    return swap;
}

void CopyPermissions(const std::string& from, const std::string& to)
{
    struct stat info {};
    if (::stat(from.c_str(), &info) != 0) Fail("Cannot read the permissions of", from, errno);
    // The mask keeps the set-user, set-group and sticky bits besides the read, write and execute
    // bits; owner and group are not copied.
    if (::chmod(to.c_str(), info.st_mode & 07777) != 0) {
        Fail("Cannot set the permissions of", to, errno);
    }
}

void LinkFile(const std::string& from, const std::string& to)
{
    FileStep("link");
    // The link call does not overwrite: an existing target makes it fail, and both names must lie
    // on the same file system.
    if (::link(from.c_str(), to.c_str()) != 0) Fail("Cannot keep a backup of", from, errno);
}

void SyncFile(const std::string& path) { SyncPath(path, O_RDONLY); }

void SyncFolderOf(const std::string& path) { SyncPath(FolderOf(path), O_RDONLY | O_DIRECTORY); }

void SetFileStepHook(TFileStepHook hook) { stepHook = hook; }

void FileStep(const char* step)
{
    if (stepHook != nullptr) stepHook(step);
}

}  // namespace tessomar::dbf
