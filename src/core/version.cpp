/*
 * Puts together the version line from the build's constants, leaving out the git part when its
 * description is empty.
 */
#include "core/version.h"

#include "version_info.h"

namespace tessomar::core {

std::string VersionText(std::string_view program)
{
    std::string text = std::string(program) + " " + TESSOMAR_VERSION;
    const std::string_view description = TESSOMAR_GIT_DESCRIPTION;
    if (!description.empty()) text += " (git " + std::string(description) + ")";
    return text;
}

}  // namespace tessomar::core
