#pragma once

#include <string>
#include <string_view>

// Where a table's files are: the directory a table name or path is resolved against,
// and how a name splits into directory and file name.
namespace tessomar::dbf {

// The directory relative table paths are resolved against, with a trailing '/'. Process
// wide; starts as the directory of the running executable.
const std::string& DbfBasePath();
void SetDbfBasePath(const std::string& path);

struct TSplitPath {
    std::string Directory;  // with its trailing '/', empty when the value has none
    std::string FileName;
};

// "/data/in/cust.dbf" gives "/data/in/" and "cust.dbf".
TSplitPath SplitFilePath(std::string_view path);

// A directory as it is stored: with a trailing '/' when not empty.
std::string WithTrailingSlash(std::string_view directory);

// The absolute directory a stored directory stands for: itself when absolute, else the
// base path joined with it and normalised ("." and ".." resolved); with a trailing '/'.
std::string ExpandDirectory(std::string_view directory, std::string_view basePath);

}  // namespace tessomar::dbf
