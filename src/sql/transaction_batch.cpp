/*
 * Keeps a bulk load all or nothing on one driver transaction. Rows pass through AddRow to the
 * concrete batch, and Commit sends what is still pending before ending the transaction. While
 * open_ is true the destructor rolls back; Abandon and a successful Commit clear it, and later
 * calls are refused.
 */
#include "sql/transaction_batch.h"

namespace tessomar::sql {

TTransactionBatch::TTransactionBatch(TSqlDriver& driver, std::size_t columns,
                                     const TBulkStart& start)
    : driver_(driver), columns_(columns)
{
    driver_.BeginTransaction();
    try {
        for (const std::string& statement : start.Statements) driver_.Execute(statement);
    } catch (...) {
        // No destructor runs for an object whose constructor threw, so the rollback has to happen
        // here.
        driver_.RollbackQuietly();
        throw;
    }
    open_ = true;
}

TTransactionBatch::~TTransactionBatch()
{
    if (open_) driver_.RollbackQuietly();
}

void TTransactionBatch::AddRow(std::span<const TSqlValue> values)
{
    CheckRowWidth(values.size(), columns_);
    CheckOpen();
    try {
        SendRow(values);
    } catch (const ESqlError& e) {
        Abandon(e);
    }
}

void TTransactionBatch::Commit()
{
    CheckOpen();
    try {
        // Pending rows may still use what Finish frees, so they go first.
        SendPending();
        Finish();
        driver_.Commit();
    } catch (const ESqlError& e) {
        Abandon(e);
    }
    open_ = false;
}

void TTransactionBatch::CheckOpen() const
{
    if (!open_) throw ESqlError("The batch is already finished");
}

void TTransactionBatch::Abandon(const ESqlError& error)
{
    Finish();
    open_ = false;
    // The statement's own error is the one to report.
    driver_.RollbackQuietly();
    throw error;
}

}  // namespace tessomar::sql
