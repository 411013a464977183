// A filter expression over the generated 1,000,000-record table: the table dataset walked
// from First to end of data without a filter and with
//   CITY = "Roma" .AND. QTY > 100 .AND. DTOS(BORN) >= "19800101"
// and the same selection done by SQLite on the same rows (its visible records) loaded
// into a table without an index. Each figure is records of the table scanned per second.
//
// Run: dbf_filter_bench; the ratios to compare are WalkFiltered / WalkPlain (the cost of
// the filter) and WalkFiltered / SqliteScan.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>

#include "bench_sqlite.h"
#include "bench_table.h"
#include "dbf/dbf_table.h"

namespace {

using namespace tessomar;
using bench_table::kRecords;
using bench_table::TablePath;

constexpr const char* kFilter = "CITY = \"Roma\" .AND. QTY > 100 .AND. DTOS(BORN) >= \"19800101\"";
constexpr const char* kSqlFilter = "CITY = 'Roma' AND QTY > 100 AND BORN >= '19800101'";

// Visits every visible record once; the filter (when given) decides which are visible.
std::int64_t Walk(dbf::TDbfTable& table)
{
    std::int64_t visible = 0;
    for (table.First(); !table.Eof(); table.Next()) ++visible;
    return visible;
}

void OpenTable(dbf::TDbfTable& table, const char* filter)
{
    table.SetTableName(TablePath());
    table.SetReadOnly(true);
    if (filter != nullptr) {
        table.SetFilter(filter);
        table.SetFiltered(true);
    }
    table.Open();
}

void BM_WalkPlain(benchmark::State& state)
{
    dbf::TDbfTable table;
    OpenTable(table, nullptr);
    std::int64_t visible = 0;
    for (auto _ : state) visible = Walk(table);
    state.counters["visible"] = static_cast<double>(visible);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_WalkFiltered(benchmark::State& state)
{
    dbf::TDbfTable table;
    OpenTable(table, kFilter);
    std::int64_t visible = 0;
    for (auto _ : state) visible = Walk(table);
    state.counters["visible"] = static_cast<double>(visible);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// The table's visible records as rows of an in-memory SQLite table: text as text, the
// quantity as an integer, the date as its yyyymmdd text.
sqlite3* LoadedDatabase()
{
    sqlite3_stmt* insert = nullptr;
    sqlite3* db = bench_sqlite::OpenForLoading(
        "CREATE TABLE t (NAME TEXT, CITY TEXT, QTY INTEGER, BORN TEXT)",
        "INSERT INTO t VALUES (?, ?, ?, ?)", insert);
    dbf::TDbfTable table;
    OpenTable(table, nullptr);
    dataset::TField& name = table.FieldByName("NAME");
    dataset::TField& city = table.FieldByName("CITY");
    dataset::TField& qty = table.FieldByName("QTY");
    const dbf::TDbfFieldDef& born = table.DbfFieldDef(table.FieldByName("BORN"));
    for (table.First(); !table.Eof(); table.Next()) {
        const std::string nameText = name.AsString();
        const std::string cityText = city.AsString();
        const std::string bornText(
            reinterpret_cast<const char*>(table.CurrentRecord()) + born.Offset(), 8);
        sqlite3_bind_text(insert, 1, nameText.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, cityText.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 3, std::get<std::int64_t>(qty.Value()));
        sqlite3_bind_text(insert, 4, bornText.c_str(), -1, SQLITE_TRANSIENT);
        bench_sqlite::Check(sqlite3_step(insert), db);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    bench_sqlite::Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    return db;
}

void BM_SqliteScan(benchmark::State& state)
{
    sqlite3* db = LoadedDatabase();
    sqlite3_stmt* select = nullptr;
    const std::string sql = std::string("SELECT rowid FROM t WHERE ") + kSqlFilter;
    bench_sqlite::Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr), db);
    std::int64_t visible = 0;
    for (auto _ : state) {
        visible = 0;
        while (sqlite3_step(select) == SQLITE_ROW) ++visible;
        sqlite3_reset(select);
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    state.counters["visible"] = static_cast<double>(visible);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

BENCHMARK(BM_WalkPlain)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_WalkFiltered)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_SqliteScan)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
