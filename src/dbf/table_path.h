#pragma once

#include <string>
#include <string_view>

// Where a table's files are: the directory a table name or path is resolved against,
// how a name splits into directory and file name, and where the files beside a table are.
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

// The path without the extension of its file name: "/data/cust.dbf" gives "/data/cust";
// a file name without a dot is the whole path.
std::string PathWithoutExtension(const std::string& path);

// Whether the file name of a path has an extension ("orders.ndx", not "orders" nor
// "v1.0/orders"): index names with one are separate index files.
bool HasExtension(std::string_view path);

// A directory as it is stored: with a trailing '/' when not empty.
std::string WithTrailingSlash(std::string_view directory);

// The absolute directory a stored directory stands for: itself when absolute, else the
// base path joined with it and normalised ("." and ".." resolved); with a trailing '/'.
std::string ExpandDirectory(std::string_view directory, std::string_view basePath);

// The file beside a table (memo, index or .cpg file) that `exactName` names, found as
// tables copied from DOS and Windows keep it: `exactName` itself when its folder has an
// entry of that name (whatever it is: opening it tells what is wrong with it), else the
// entry of the same folder whose name equals it when ASCII letters are compared without
// case (the first in byte order when several do), else `exactName`, the name to create.
std::string FindSideFile(const std::string& exactName);

}  // namespace tessomar::dbf
