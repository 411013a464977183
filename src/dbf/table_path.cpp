/*
 * Works on paths as text and keeps one process-wide base path. ExecutableDirectory gives it its
 * first value when BasePath is first called, and SetDbfBasePath overwrites that same string, so a
 * reference taken earlier from DbfBasePath shows the new value. WithTrailingSlash ends a non-empty
 * directory with '/', so a file name can be appended to it directly.
 */
#include "dbf/table_path.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "core/file_system.h"
#include "core/text.h"

namespace tessomar::dbf {

namespace {

std::string ExecutableDirectory()
{
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    // When the link cannot be read, the current directory is used; if that fails too the result is
    // empty, as WithTrailingSlash adds nothing to an empty text.
    if (error) {
        return WithTrailingSlash(std::filesystem::current_path(error).string());
    }
    return WithTrailingSlash(exe.parent_path().string());
}

std::string& BasePath()
{
    static std::string path = ExecutableDirectory();
    return path;
}

}  // namespace

const std::string& DbfBasePath() { return BasePath(); }

void SetDbfBasePath(const std::string& path) { BasePath() = WithTrailingSlash(path); }

TSplitPath SplitFilePath(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        return {{}, std::string(path)};
    }
    return {std::string(path.substr(0, slash + 1)), std::string(path.substr(slash + 1))};
}

std::string WithTrailingSlash(std::string_view directory)
{
    std::string result(directory);
    if (!result.empty() && result.back() != '/') {
        result += '/';
    }
    return result;
}

std::string ExpandDirectory(std::string_view directory, std::string_view basePath)
{
    if (!directory.empty() && directory.front() == '/') {
        return WithTrailingSlash(directory);
    }
    // With base "/srv/app/", "../in" becomes "/srv/in/" by text alone, without a look at the disk.
    // The absolute directory above is returned without this step.
    const std::filesystem::path joined =
        (std::filesystem::path(basePath) / std::filesystem::path(directory)).lexically_normal();
    return WithTrailingSlash(joined.string());
}

std::string FindSideFile(const std::string& exactName)
{
    if (core::EntryExists(exactName)) {
        return exactName;
    }
    const TSplitPath parts = SplitFilePath(exactName);
    const std::string wanted = core::AsciiUpperCase(parts.FileName);
    std::string found;
    std::error_code error;
    const std::filesystem::path folder(parts.Directory.empty() ? "." : parts.Directory);
    // Entries come in no fixed order, so the smallest name is kept: "CUST.DBT" wins over
    // "Cust.dbt". A folder that cannot be opened yields no entries.
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (core::AsciiUpperCase(name) == wanted && (found.empty() || name < found)) {
            found = name;
        }
    }
    return found.empty() ? exactName : parts.Directory + found;
}

bool HasExtension(std::string_view path)
{
    const std::size_t dot = path.find_last_of('.');
    const std::size_t slash = path.find_last_of('/');
    return dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
}

std::string PathWithoutExtension(const std::string& path)
{
    // Cuts at the same last dot that HasExtension tested: "a.b.dbf" gives "a.b".
    return HasExtension(path) ? path.substr(0, path.find_last_of('.')) : path;
}

}  // namespace tessomar::dbf
