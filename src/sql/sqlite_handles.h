/*
 * Gives sqlite3 connections and statements unique_ptr owners, so that leaving a scope by an
 * exception releases them too.
 */
#pragma once

// The sqlite3 handles as owned objects.

#include <sqlite3.h>

#include <memory>

namespace tessomar::sql {

struct TDbCloser {
    // The v2 close accepts unfinalized statements and postpones the release until they are
    // finalized.
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct TStmtFinalizer {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using TDbPtr = std::unique_ptr<sqlite3, TDbCloser>;
using TStmtPtr = std::unique_ptr<sqlite3_stmt, TStmtFinalizer>;

}  // namespace tessomar::sql
