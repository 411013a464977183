// Appending 1,000,000 records to a new table (NAME C(20), QTY N(10,0)) with a character
// .ndx on NAME and a numeric .ndx on QTY kept current, the table opened exclusive and
// shared, beside SQLite inserting the same rows into a table with the same two indexes in
// one transaction, in a database file of the same folder with a page cache (256 MB) that
// holds both indexes.
//
// Run: dbf_append_bench --benchmark_enable_random_interleaving=true (so that the runs of
// the three alternate); the ratio to compare is AppendExclusive / SqliteInsert (target at
// least 0.5); AppendShared tells what the locks of shared access cost per record.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_index.h"
#include "bench_sqlite.h"
#include "dbf/dbf_table.h"

namespace {

using namespace tessomar;
namespace fs = std::filesystem;

constexpr int kAppends = 1'000'000;
constexpr int kNameLength = 20;

// The name of record n: keys in no particular order, some shared.
std::string Name(int n)
{
    char text[32];
    std::snprintf(text, sizeof text, "Cliente %07d", static_cast<int>((n * 7919LL) % 400'000));
    return text;
}

std::int64_t Quantity(int n) { return (n * 104729LL) % 1'000'003; }

// A folder of its own for each run, removed after it.
struct TWorkFolder {
    fs::path Path = fs::temp_directory_path() / ("tessomar-append-" + std::to_string(::getpid()));
    TWorkFolder() { fs::create_directories(Path); }
    ~TWorkFolder() { fs::remove_all(Path); }
};

// A new empty table and its two empty indexes; the table opened as asked, both indexes open.
void OpenNewTable(dbf::TDbfTable& table, const fs::path& folder, bool exclusive)
{
    const std::string file = (folder / "append.dbf").string();
    table.SetTableName(file);
    table.SetTableLevel(3);
    table.FieldDefs().Add("NAME", core::ftString, kNameLength);
    table.FieldDefs().Add("QTY", core::ftLargeint, 10);
    table.CreateTable();
    bench_index::WriteNdx((folder / "append_name.ndx").string(), {}, kNameLength, false, "NAME");
    bench_index::WriteNdx((folder / "append_qty.ndx").string(), {}, 8, true, "QTY");
    table.SetExclusive(exclusive);
    table.Open();
    table.OpenIndexFile((folder / "append_name.ndx").string());
    table.OpenIndexFile((folder / "append_qty.ndx").string());
}

void Append(benchmark::State& state, bool exclusive)
{
    for (auto _ : state) {
        state.PauseTiming();
        TWorkFolder folder;
        dbf::TDbfTable table;
        OpenNewTable(table, folder.Path, exclusive);
        dataset::TField& name = table.FieldByName("NAME");
        dataset::TField& quantity = table.FieldByName("QTY");
        state.ResumeTiming();
        for (int n = 0; n < kAppends; ++n) {
            table.Append();
            name.SetValue(Name(n));
            quantity.SetValue(Quantity(n));
            table.Post();
        }
        table.Close();
    }
    state.SetItemsProcessed(state.iterations() * kAppends);
}

void BM_AppendExclusive(benchmark::State& state) { Append(state, true); }
void BM_AppendShared(benchmark::State& state) { Append(state, false); }

void BM_SqliteInsert(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        TWorkFolder folder;
        sqlite3* db = nullptr;
        bench_sqlite::Check(sqlite3_open((folder.Path / "append.db").c_str(), &db), db);
        bench_sqlite::Check(
            sqlite3_exec(db,
                         "PRAGMA cache_size = -262144; CREATE TABLE t (NAME TEXT, QTY INTEGER);"
                         "CREATE INDEX t_name ON t (NAME); CREATE INDEX t_qty ON t (QTY)",
                         nullptr, nullptr, nullptr),
            db);
        sqlite3_stmt* insert = nullptr;
        bench_sqlite::Check(
            sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?)", -1, &insert, nullptr), db);
        state.ResumeTiming();
        bench_sqlite::Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
        for (int n = 0; n < kAppends; ++n) {
            const std::string name = Name(n);
            sqlite3_bind_text(insert, 1, name.c_str(), static_cast<int>(name.size()),
                              SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 2, Quantity(n));
            bench_sqlite::Check(sqlite3_step(insert), db);
            sqlite3_reset(insert);
        }
        bench_sqlite::Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
        sqlite3_finalize(insert);
        sqlite3_close(db);
    }
    state.SetItemsProcessed(state.iterations() * kAppends);
}

// Each run takes seconds: one iteration each, three repetitions.
BENCHMARK(BM_AppendExclusive)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_SqliteInsert)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_AppendShared)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
