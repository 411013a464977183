#pragma once

#include <QString>

#include "core/code_page.h"

namespace tessomar::app {

// The name of a code page as the "Codifica" choice shows it, in Italian ("DOS cirillico");
// a code page without one keeps the converters' own name.
QString ItalianCodePageName(core::TCodePage codePage);

}  // namespace tessomar::app
