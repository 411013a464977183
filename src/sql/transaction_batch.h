#pragma once

#include <cstddef>
#include <span>

#include "sql/driver.h"
#include "sql/sql_error.h"

namespace tessomar::sql {

// A batch that is one transaction of its driver: begun when the batch is made with the
// start's statements, committed by Commit, and rolled back when a statement, a row or the
// commit fails or when the batch is dropped unfinished. A concrete batch says only how its
// rows travel. The driver must outlive it.
class TTransactionBatch : public TBulkWriter {
public:
    ~TTransactionBatch() override;

    void AddRow(std::span<const TSqlValue> values) final;
    void Commit() final;

protected:
    TTransactionBatch(TSqlDriver& driver, std::size_t columns, const TBulkStart& start);

    TSqlDriver& Driver() const { return driver_; }

    // Sends one row, or keeps it for SendPending.
    virtual void SendRow(std::span<const TSqlValue> values) = 0;
    // Sends the rows kept so far; called before the commit.
    virtual void SendPending() {}
    // Frees what must not outlive the transaction (a prepared statement, an open COPY);
    // called before it ends either way.
    virtual void Finish() {}

private:
    void CheckOpen() const;
    // Rolls the batch back, then raises the error that ended it.
    [[noreturn]] void Abandon(const ESqlError& error);

    TSqlDriver& driver_;
    std::size_t columns_;
    bool open_ = false;
};

}  // namespace tessomar::sql
