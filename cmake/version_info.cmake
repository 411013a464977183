# Writes the header that tells the programs their version: the project's number and, when
# the sources are a git checkout, the checkout's description (commit, tag, local changes).
# Run at every build; the header is rewritten only when its text changes, so a build with
# nothing new compiles nothing.
#   cmake -DSOURCE_DIR=... -DVERSION=... -DOUTPUT=... -P version_info.cmake
set(description "")
find_program(GIT_EXECUTABLE git)
if(GIT_EXECUTABLE AND EXISTS "${SOURCE_DIR}/.git")
    execute_process(COMMAND "${GIT_EXECUTABLE}" describe --always --dirty
        WORKING_DIRECTORY "${SOURCE_DIR}"
        OUTPUT_VARIABLE description OUTPUT_STRIP_TRAILING_WHITESPACE
        ERROR_QUIET RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        set(description "")
    endif()
endif()
string(CONCAT content "#pragma once\n\n// Written by the build (cmake/version_info.cmake).\n"
    "#define TESSOMAR_VERSION \"${VERSION}\"\n"
    "#define TESSOMAR_GIT_DESCRIPTION \"${description}\"\n")
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
endif()
if(NOT content STREQUAL old)
    file(WRITE "${OUTPUT}" "${content}")
endif()
