#include "core/secret_memory.h"

#include <string.h>
#include <sys/prctl.h>

#include <cerrno>
#include <system_error>

namespace tessomar::core {

void ForbidCoreDumps()
{
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
        throw std::system_error(errno, std::generic_category(), "prctl(PR_SET_DUMPABLE)");
}

void WipeText(std::string& text) noexcept
{
    // The whole capacity: a text that shrank keeps its longer past beyond size().
    ::explicit_bzero(text.data(), text.capacity());
    text.clear();
}

}  // namespace tessomar::core
