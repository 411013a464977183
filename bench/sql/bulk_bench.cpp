// Rows per second loading a five-column table through each path of the driver:
// PostgreSQL COPY against one auto-committed INSERT per row, SQLite one prepared
// statement per transaction against one transaction per row. The test server runs
// without fsync, so the per-row figures are better than on a real server.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pg_test_server.h"
#include "sql/sqlite_driver.h"
#include "sql/zconnection.h"

namespace tessomar::sql {
namespace {

// Row gives its values in this order. The idkey column of both tables is left out, so the database
// numbers the rows itself.
const std::vector<std::string> kColumns = {"id", "name", "amount", "day", "memo"};

// Row 10 has the amount "10.25" and a memo of 200 letters; row 11 has a null memo, as do nine rows
// in ten. The remainder keeps the amount at or below 99999.25, within numeric(12,2).
std::vector<TSqlValue> Row(int id)
{
    return {TSqlValue::Text(std::to_string(id)),
            TSqlValue::Text("Cliente n. " + std::to_string(id) + " — città"),
            TSqlValue::Text(std::to_string(id % 100000) + ".25"), TSqlValue::Text("2013-07-05"),
            id % 10 == 0 ? TSqlValue::Text(std::string(200, 'm')) : TSqlValue::Null()};
}

// Returns null once the state is marked as skipped, so a caller must test the result before using
// it.
std::unique_ptr<TZConnection> PostgreSQL(benchmark::State& state)
{
    const auto server = testing::TPgTestServer::Find();
    if (!server) {
        state.SkipWithError("no PostgreSQL: run bench/sql/run.sh");
        return nullptr;
    }
    auto connection = std::make_unique<TZConnection>();
    connection->HostName = server->Host;
    connection->Port = server->Port;
    connection->User = server->User;
    connection->Password = server->Password;
    connection->Database = server->Database;
    // A table left by an earlier run would make the CREATE TABLE fail.
    connection->Driver().Execute("DROP TABLE IF EXISTS bench_rows");
    connection->Driver().Execute(
        "CREATE TABLE bench_rows (idkey serial primary key, id int, "
        "name varchar(60), amount numeric(12,2), day date, memo text)");
    return connection;
}

std::unique_ptr<TSqlDriver> SQLite()
{
    const auto path = std::filesystem::temp_directory_path() / "tessomar_bench.db";
    // Removed before the driver opens it, so that each call starts from an empty database.
    std::filesystem::remove(path);
    TConnectionParams params;
    params.Database = path.string();
    auto driver = ConnectSQLite(params);
    driver->Execute(
        "CREATE TABLE bench_rows (idkey INTEGER PRIMARY KEY, id INTEGER, name TEXT, "
        "amount NUMERIC, day TEXT, memo TEXT)");
    return driver;
}

// One iteration is a whole load, from BeginBulk to Commit. The table is not emptied in between, so
// it grows and the same ids come again; idkey alone is unique.
void LoadInBatches(benchmark::State& state, TSqlDriver& driver)
{
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto writer = driver.BeginBulk("bench_rows", kColumns);
        for (int id = 1; id <= rows; ++id) {
            writer->AddRow(Row(id));
        }
        writer->Commit();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

// Builds its rows inside the timing, as LoadInBatches does, so both carry that cost.
void LoadRowByRow(benchmark::State& state, TSqlDriver& driver)
{
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (int id = 1; id <= rows; ++id) {
            driver.InsertRow("bench_rows", kColumns, Row(id));
        }
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_PostgreSQLCopy(benchmark::State& state)
{
    if (auto connection = PostgreSQL(state)) {
        LoadInBatches(state, connection->Driver());
    }
}
void BM_PostgreSQLInsertPerRow(benchmark::State& state)
{
    if (auto connection = PostgreSQL(state)) {
        LoadRowByRow(state, connection->Driver());
    }
}
// The temporary pointer from SQLite() lives until the full expression ends, which keeps the driver
// open for the whole run.
void BM_SQLitePreparedBatch(benchmark::State& state) { LoadInBatches(state, *SQLite()); }
void BM_SQLiteInsertPerRow(benchmark::State& state) { LoadRowByRow(state, *SQLite()); }

// The row counts differ between the benchmarks, so compare rows per second, not time per
// iteration. Real time includes the waits for server and disk, which CPU time would miss.
BENCHMARK(BM_PostgreSQLCopy)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PostgreSQLInsertPerRow)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SQLitePreparedBatch)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SQLiteInsertPerRow)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tessomar::sql

BENCHMARK_MAIN();
