#pragma once

// SQLite for the engine benchmarks to be compared with: an in-memory database being filled.

#include <sqlite3.h>

#include <stdexcept>

namespace bench_sqlite {

inline void Check(int rc, sqlite3* db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        throw std::runtime_error(sqlite3_errmsg(db));
    }
}

// An in-memory database with the table `createSql` makes, a transaction begun, and `insert`
// prepared into `statement`.
inline sqlite3* OpenForLoading(const char* createSql, const char* insert, sqlite3_stmt*& statement)
{
    sqlite3* db = nullptr;
    Check(sqlite3_open(":memory:", &db), db);
    Check(sqlite3_exec(db, createSql, nullptr, nullptr, nullptr), db);
    Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    Check(sqlite3_prepare_v2(db, insert, -1, &statement, nullptr), db);
    return db;
}

}  // namespace bench_sqlite
