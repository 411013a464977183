/*
 * Makes imports into the same table take turns by polling the driver for a lock on the table's
 * key. The constructor returns only once the lock is held, and the destructor gives it back. A
 * wait that runs out ends in an exception instead.
 */
#include "importer/import_lock.h"

#include <thread>

#include "importer/record_copy.h"

namespace tessomar::importer {

namespace {

// How often a waiting import asks for the lock again.
constexpr std::chrono::milliseconds kRetryEvery{250};

}  // namespace

TImportLock::TImportLock(sql::TSqlDriver& driver, std::string key, const std::string& table,
                         std::chrono::milliseconds patience,
                         const std::function<void(const std::string& message)>& onWait)
    : driver_(driver), key_(std::move(key))
{
    if (driver_.TryLockImport(key_)) return;
    if (onWait) {
        onWait("Un'altra importazione nella tabella \"" + table +
               "\" è in corso: questa aspetta che finisca.");
    }
    const auto deadline = std::chrono::steady_clock::now() + patience;
    // The clock is read before each sleep, so the last try can fall about one interval past the
    // deadline. A patience of zero means a single try.
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kRetryEvery);
        if (driver_.TryLockImport(key_)) return;
    }
    // A constructor that throws never runs its destructor, so the lock the other import holds is
    // not released from here.
    throw EImportError(
        "Un'altra importazione nella tabella \"" + table + "\" è ancora in corso dopo " +
            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(patience).count()) +
            " s di attesa: importazione rinunciata, nessun record inviato.",
        0);
}

TImportLock::~TImportLock() { driver_.UnlockImport(key_); }

}  // namespace tessomar::importer
