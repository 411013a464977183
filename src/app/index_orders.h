#pragma once

#include <string>
#include <vector>

namespace tessomar::dbf {
class TDbfTable;
}

namespace tessomar::app {

// The key orders an open table's records can be walked in: the tags of its production
// index, then every .ndx file in its folder (whatever the case of its name) that serves
// it. A .ndx file is not tied to one table: one whose key names fields the table does not
// have, or that cannot be read, is refused with the reason.
struct TIndexOrders {
    std::vector<std::string> Names;    // tag names and .ndx file names, as SetIndexOrder takes
    std::vector<std::string> Refused;  // "NAME.NDX: why", for the user
};

// Opens the .ndx files that serve the table (they stay open with it) and leaves the table
// in the order it was stored in.
TIndexOrders OpenIndexOrders(dbf::TDbfTable& table);

}  // namespace tessomar::app
