#pragma once

namespace tessomar::core {

// The DBF dialect of a table, and the format version of an index file.
enum TXBaseVersion {
    xUnknown,
    xClipper,
    xBaseIII,
    xBaseIV,
    xBaseV,
    xFoxPro,
    xBaseVII,
    xVisualFoxPro,
};

}  // namespace tessomar::core
