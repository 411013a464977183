#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "sql/driver.h"

namespace tessomar::importer {

// How long an import waits for another import into its table before it gives up.
inline constexpr std::chrono::minutes kImportLockPatience{30};

// Holds the destination table's import lock while it lives, so that two imports into one
// table (one emptying it while the other fills it) take turns, however each spells its
// name: the lock is the one of the table's key (sql::TResolvedTable). While another import
// holds it, `onWait` is told once what the import waits for, naming `table`, and after
// `patience` the wait ends with EImportError. The driver must outlive the lock.
class TImportLock {
public:
    TImportLock(sql::TSqlDriver& driver, std::string key, const std::string& table,
                std::chrono::milliseconds patience,
                const std::function<void(const std::string& message)>& onWait);
    ~TImportLock();
    TImportLock(const TImportLock&) = delete;
    TImportLock& operator=(const TImportLock&) = delete;

private:
    sql::TSqlDriver& driver_;
    std::string key_;
};

}  // namespace tessomar::importer
