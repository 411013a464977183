/*
 * Asks the system whether a name exists, either following symbolic links or looking at the link
 * itself.
 */
#include "core/file_system.h"

#include <sys/stat.h>

namespace tessomar::core {

bool FileExists(const std::string& name)
{
    struct stat info {};
    return ::stat(name.c_str(), &info) == 0;
}

bool EntryExists(const std::string& name)
{
    struct stat info {};
    return ::lstat(name.c_str(), &info) == 0;
}

}  // namespace tessomar::core
