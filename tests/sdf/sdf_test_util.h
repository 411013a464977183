/*
 * Gives the dataset tests a temporary directory and small helpers that read, write and inspect
 * files directly, so that results are not checked through the code under test.
 */
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "common/temp_dir.h"

namespace tessomar::sdf::testing_util {

// A fresh directory removed at the end of the test.
class TempDir : public ::tessomar::testing::TTempDir {
public:
    TempDir() : TTempDir("sdf_test") {}
};

inline void WriteFile(const std::string& path, const std::string& data)
{
    // The stream is a temporary, so the data is flushed and the file closed before the function
    // returns.
    std::ofstream(path, std::ios::binary) << data;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline ino_t Inode(const std::string& path)
{
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_ino;
}

inline mode_t Mode(const std::string& path)
{
    struct stat info {};
    ::stat(path.c_str(), &info);
    // The mask drops the file type bits, so that the result compares with plain values such as
    // 0600.
    return info.st_mode & 07777;
}

}  // namespace tessomar::sdf::testing_util
