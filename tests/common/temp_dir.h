#pragma once

// A directory of a test's own, for the files it writes.

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace tessomar::testing {

// A fresh, empty directory under the system's temporary folder, removed with everything in
// it when the object goes, also after a test has taken its permissions away.
class TTempDir {
public:
    explicit TTempDir(const std::string& prefix)
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a temporary directory " + pattern);
        }
        path_ = pattern;
    }
    ~TTempDir()
    {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

}  // namespace tessomar::testing
