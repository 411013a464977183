#pragma once

#include <functional>

namespace tessomar::dbf {

// What an index file reports when it cannot use the table's language, and what the
// program chooses to do about it.
enum TLocaleError { leNone, leUnknown, leTableIndexMismatch, leNotAvailable };
enum TLocaleSolution { lsNotOpen, lsNoEdit, lsBinary };

using TDbfLocaleErrorEvent = std::function<void(TLocaleError& error, TLocaleSolution& solution)>;
// Asked when a table's production index file is missing; deleteLink starts as true.
using TDbfIndexMissingEvent = std::function<void(bool& deleteLink)>;

}  // namespace tessomar::dbf
