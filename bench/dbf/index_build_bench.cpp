// Building an index over the generated 1,000,000-record table: a character tag (NAME, 20
// bytes) and a numeric tag (PRICE, packed decimal keys) in a new production index, beside
// SQLite's CREATE INDEX on the same rows and columns (every record, in an in-memory
// database).
//
// Run: dbf_index_build_bench (release build); the ratios to compare are
// SqliteCreateIndex* / Build* in time (target: building takes at most twice SQLite's time).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>

#include "bench_sqlite.h"
#include "bench_table.h"
#include "dbf/dbf_file.h"
#include "dbf/index_file.h"

namespace {

using namespace tessomar;
using bench_table::TablePath;

void Build(benchmark::State& state, const char* expression)
{
    dbf::TDbfFile file;
    file.SetFileName(TablePath());
    file.SetMode(dbf::pfExclusiveOpen);
    file.Open();
    for (auto _ : state) {
        file.OpenIndex("BENCH", expression, true, 0);
        state.PauseTiming();
        file.DeleteIndex("BENCH");
        state.ResumeTiming();
    }
    file.Close();
    state.SetItemsProcessed(state.iterations() * bench_table::kRecords);
}

void BM_BuildCharacterTag(benchmark::State& state) { Build(state, "NAME"); }
void BM_BuildNumericTag(benchmark::State& state) { Build(state, "PRICE"); }

// Every record's NAME and PRICE, read from the table as its own records.
sqlite3* LoadedDatabase()
{
    sqlite3_stmt* insert = nullptr;
    sqlite3* db = bench_sqlite::OpenForLoading("CREATE TABLE t (NAME TEXT, PRICE REAL)",
                                               "INSERT INTO t VALUES (?, ?)", insert);
    dbf::TDbfFile file;
    file.SetFileName(TablePath());
    file.SetMode(dbf::pfReadOnly);
    file.Open();
    const dbf::TDbfFieldDef& name = *file.GetFieldInfo("NAME");
    const dbf::TDbfFieldDef& price = *file.GetFieldInfo("PRICE");
    std::string record(static_cast<std::size_t>(file.RecordSize()), ' ');
    for (std::int32_t recNo = 1; recNo <= file.RecordCount(); ++recNo) {
        file.ReadRecord(recNo, record.data());
        const std::string text = record.substr(static_cast<std::size_t>(name.Offset()), 20);
        const double number =
            std::stod(record.substr(static_cast<std::size_t>(price.Offset()), 12));
        sqlite3_bind_text(insert, 1, text.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 2, number);
        bench_sqlite::Check(sqlite3_step(insert), db);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    file.Close();
    bench_sqlite::Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    return db;
}

sqlite3* Database()
{
    static sqlite3* const db = LoadedDatabase();
    return db;
}

void SqliteCreateIndex(benchmark::State& state, const char* column)
{
    sqlite3* db = Database();
    const std::string create = std::string("CREATE INDEX bench ON t (") + column + ")";
    for (auto _ : state) {
        bench_sqlite::Check(sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr), db);
        state.PauseTiming();
        bench_sqlite::Check(sqlite3_exec(db, "DROP INDEX bench", nullptr, nullptr, nullptr), db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * bench_table::kRecords);
}

void BM_SqliteCreateIndexCharacter(benchmark::State& state) { SqliteCreateIndex(state, "NAME"); }
void BM_SqliteCreateIndexNumeric(benchmark::State& state) { SqliteCreateIndex(state, "PRICE"); }

// Built and SQLite's in turn, so that the load of a shared machine falls on both alike.
BENCHMARK(BM_BuildCharacterTag)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SqliteCreateIndexCharacter)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BuildNumericTag)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SqliteCreateIndexNumeric)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
