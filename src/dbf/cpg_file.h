#pragma once

#include <string>
#include <string_view>

#include "core/code_page.h"

// The .cpg file that GIS tools write beside a table whose language driver names no code
// page: one line such as "UTF-8", "1252", "CP1251", "ANSI 1251" or "ISO-8859-1".
namespace tessomar::dbf {

// The code page a .cpg text names; 0 when it names none the converters support.
core::TCodePage ParseCpgText(std::string_view text);

// The code page named by the .cpg file beside a table file (same base name, extension
// .cpg, both in any case: see FindSideFile); 0 when there is none or it names nothing
// usable. One that is there but is no regular file, or cannot be read, raises EDbfError
// naming it.
core::TCodePage ReadCpgFile(const std::string& tableFileName);

}  // namespace tessomar::dbf
