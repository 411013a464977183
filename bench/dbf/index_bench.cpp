// Key order over the generated 1,000,000-record table: a character .ndx (STR(ID,10), every
// key distinct) and a numeric one (PRICE, doubles). The table dataset walked from First to
// end of data in each order, and 100,000 random seeks of existing keys, beside SQLite doing
// the same through an index on the same rows (its visible records, in an in-memory
// database): an ordered scan reading two columns, and point queries.
//
// Run: dbf_index_bench; the ratios to compare are Walk* / SqliteOrderedScan* (target at
// least 0.5) and Seek* / SqliteSeek* (target at least 1).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_index.h"
#include "bench_sqlite.h"
#include "bench_table.h"
#include "dbf/byte_order.h"
#include "dbf/dbf_table.h"

namespace {

using namespace tessomar;
using bench_table::kRecords;
using bench_table::TablePath;

constexpr int kSeeks = 100'000;

// The key STR(ID,10) gives: the number right-aligned in 10 columns. The leading blanks make byte
// order agree with numeric order, so 9 sorts before 10.
std::string IdKey(int id)
{
    char text[16];
    std::snprintf(text, sizeof text, "%10d", id);
    return text;
}

// The price as the table's text holds it: rounded to two decimals, then parsed back. The bare
// product n * 0.37 can differ from that in its last bits, and the equality searches need the
// identical double, so index keys, search keys and SQLite rows are all made here.
double Price(int n)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", n * 0.37);
    return std::strtod(text, nullptr);
}

// The two .ndx files beside the table, written once and removed at exit.
struct TIndexFiles {
    // Cuts the 4 characters of ".dbf" from the table's path. Calling TablePath here also creates
    // the table before this object is complete, so at exit the index files are removed first.
    std::string Character = TablePath().substr(0, TablePath().size() - 4) + "_id.ndx";
    std::string Numeric = TablePath().substr(0, TablePath().size() - 4) + "_price.ndx";

    // Indexes each record, those marked deleted included; record numbers start at 1, so index n
    // belongs to record n + 1, which is also its ID.
    TIndexFiles()
    {
        std::vector<bench_index::Entry> ids;
        std::vector<bench_index::Entry> prices;
        for (int n = 0; n < kRecords; ++n) {
            ids.push_back({IdKey(n + 1), n + 1});
            std::string key(8, '\0');
            // The key is the double's 8 bytes, low byte first. Such bytes do not sort in numeric
            // order, which is why WriteNdx is told that the keys are numeric and compares them by
            // value.
            const std::uint64_t bits = dbf::byte_order::DoubleToBits(Price(n));
            dbf::byte_order::PutLE64(reinterpret_cast<std::uint8_t*>(key.data()), bits);
            prices.push_back({key, n + 1});
        }
        bench_index::WriteNdx(Character, std::move(ids), 10, false, "STR(ID,10)");
        bench_index::WriteNdx(Numeric, std::move(prices), 8, true, "PRICE");
    }
    ~TIndexFiles()
    {
        std::filesystem::remove(Character);
        std::filesystem::remove(Numeric);
    }
};

// Builds the files at the first call. The benchmarks call this before their timed loops, so the
// building is not measured.
const TIndexFiles& IndexFiles()
{
    static const TIndexFiles files;
    return files;
}

void OpenInOrder(dbf::TDbfTable& table, const std::string& index)
{
    table.SetTableName(TablePath());
    table.SetReadOnly(true);
    table.Open();
    table.SetIndexOrder(index);
}

// Walks the table in the index's order. Reading NAME makes each step fetch data from the record
// and not only move along the keys.
void Walk(benchmark::State& state, const std::string& index)
{
    dbf::TDbfTable table;
    OpenInOrder(table, index);
    dataset::TField& name = table.FieldByName("NAME");
    std::int64_t visible = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Restarted in each pass, so it ends as the count of one pass, while bytes adds up over
        // all passes.
        visible = 0;
        for (table.First(); !table.Eof(); table.Next()) {
            bytes += name.AsString().size();
            ++visible;
        }
    }
    // Keeps the sum in use, so that the compiler cannot drop the reads.
    benchmark::DoNotOptimize(bytes);
    state.counters["visible"] = static_cast<double>(visible);
    // Counts the visible records, 989,690 a pass, and not kRecords, so the rate compares directly
    // with the rows SQLite returns.
    state.SetItemsProcessed(state.iterations() * visible);
}

// Random record numbers of visible records, the same in every run.
std::vector<int> SeekRecords()
{
    // The fixed seed gives the table and SQLite the same keys in the same order. The values are
    // zero-based: callers pass n + 1 to IdKey but n to Price. A value may be drawn twice.
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> pick(0, kRecords - 1);
    std::vector<int> records;
    while (records.size() < kSeeks) {
        const int n = pick(random);
        // Skips the records WriteTable marks as deleted, for example n = 194, since a search for
        // their keys is not meant to succeed.
        if (n % 97 != 0) records.push_back(n);
    }
    return records;
}

void BM_WalkCharacterKey(benchmark::State& state) { Walk(state, IndexFiles().Character); }
void BM_WalkNumericKey(benchmark::State& state) { Walk(state, IndexFiles().Numeric); }

void BM_SeekCharacterKey(benchmark::State& state)
{
    dbf::TDbfTable table;
    OpenInOrder(table, IndexFiles().Character);
    std::vector<dataset::TFieldValue> keys;
    // Keys are made ahead of the timed loop, so formatting them is not counted.
    for (const int n : SeekRecords()) keys.emplace_back(IdKey(n + 1));
    for (auto _ : state) {
        for (const dataset::TFieldValue& key : keys) {
            // A key that is not found stops the run instead of yielding a figure for failed
            // searches.
            if (!table.SearchKey(key, dbf::stEqual)) throw std::runtime_error("key not found");
        }
    }
    state.SetItemsProcessed(state.iterations() * kSeeks);
}

void BM_SeekNumericKey(benchmark::State& state)
{
    dbf::TDbfTable table;
    OpenInOrder(table, IndexFiles().Numeric);
    std::vector<dataset::TFieldValue> keys;
    // Price returns the same double that went into the index, so an exact match is possible.
    for (const int n : SeekRecords()) keys.emplace_back(Price(n));
    for (auto _ : state) {
        for (const dataset::TFieldValue& key : keys) {
            if (!table.SearchKey(key, dbf::stEqual)) throw std::runtime_error("key not found");
        }
    }
    state.SetItemsProcessed(state.iterations() * kSeeks);
}

// The visible records' keys and two text columns, with an index on each key.
sqlite3* LoadedDatabase()
{
    sqlite3_stmt* insert = nullptr;
    sqlite3* db =
        bench_sqlite::OpenForLoading("CREATE TABLE t (K TEXT, PRICE REAL, NAME TEXT, CITY TEXT)",
                                     "INSERT INTO t VALUES (?, ?, ?, ?)", insert);
    dbf::TDbfTable table;
    table.SetTableName(TablePath());
    table.SetReadOnly(true);
    table.Open();
    dataset::TField& name = table.FieldByName("NAME");
    dataset::TField& city = table.FieldByName("CITY");
    for (table.First(); !table.Eof(); table.Next()) {
        // Taken from the physical record number because the walk passes over deleted records, so a
        // running counter would drift. The first record visited is number 2, giving n = 1 and ID
        // 2.
        const int n = table.PhysicalRecNo() - 1;
        const std::string key = IdKey(n + 1);
        const std::string nameText = name.AsString();
        const std::string cityText = city.AsString();
        // SQLITE_TRANSIENT makes SQLite copy the text, as these strings end with the loop's turn.
        sqlite3_bind_text(insert, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 2, Price(n));
        sqlite3_bind_text(insert, 3, nameText.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, cityText.c_str(), -1, SQLITE_TRANSIENT);
        bench_sqlite::Check(sqlite3_step(insert), db);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    // Ends the transaction OpenForLoading began. The indexes are created after loading, so each is
    // built in one go and not updated at every insert.
    bench_sqlite::Check(
        sqlite3_exec(db, "COMMIT; CREATE INDEX tk ON t (K); CREATE INDEX tp ON t (PRICE)", nullptr,
                     nullptr, nullptr),
        db);
    return db;
}

// One database shared by the SQLite benchmarks and loaded at the first call, ahead of any timed
// loop. Callers finalize their own statements but must leave the connection open for the next
// benchmark.
sqlite3* Database()
{
    static sqlite3* const db = LoadedDatabase();
    return db;
}

// The column name is joined into the SQL because a parameter can stand only for a value. With an
// index on that column SQLite can read the rows in order without sorting them.
void SqliteOrderedScan(benchmark::State& state, const char* column)
{
    sqlite3* db = Database();
    sqlite3_stmt* select = nullptr;
    const std::string sql = std::string("SELECT NAME, CITY FROM t ORDER BY ") + column;
    bench_sqlite::Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr), db);
    std::int64_t rows = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        rows = 0;
        while (sqlite3_step(select) == SQLITE_ROW) {
            // Asks for the length of NAME, the counterpart of the string read in Walk.
            bytes += static_cast<std::size_t>(sqlite3_column_bytes(select, 0));
            ++rows;
        }
        // Rewinds the finished statement, so the next pass starts again at the first row.
        sqlite3_reset(select);
    }
    sqlite3_finalize(select);
    benchmark::DoNotOptimize(bytes);
    state.counters["visible"] = static_cast<double>(rows);
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_SqliteOrderedScanCharacterKey(benchmark::State& state) { SqliteOrderedScan(state, "K"); }
void BM_SqliteOrderedScanNumericKey(benchmark::State& state) { SqliteOrderedScan(state, "PRICE"); }

// Runs one point query per record of SeekRecords; bind sets parameter 1 from the zero-based n, so
// the text and the numeric key share this loop.
template <typename Bind>
void SqliteSeek(benchmark::State& state, const char* column, Bind bind)
{
    sqlite3* db = Database();
    sqlite3_stmt* select = nullptr;
    const std::string sql = std::string("SELECT NAME, CITY FROM t WHERE ") + column + " = ?";
    bench_sqlite::Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr), db);
    const std::vector<int> records = SeekRecords();
    for (auto _ : state) {
        for (const int n : records) {
            bind(select, n);
            // One step is enough: IDs are distinct, and so are prices, which lie 0.37 apart.
            if (sqlite3_step(select) != SQLITE_ROW) throw std::runtime_error("row not found");
            // Needed before the next bind, which SQLite refuses on a statement still in the middle
            // of its rows.
            sqlite3_reset(select);
        }
    }
    sqlite3_finalize(select);
    state.SetItemsProcessed(state.iterations() * kSeeks);
}

void BM_SqliteSeekCharacterKey(benchmark::State& state)
{
    SqliteSeek(state, "K", [](sqlite3_stmt* select, int n) {
        // The key is a temporary that ends with this statement, so SQLite has to take its own
        // copy.
        sqlite3_bind_text(select, 1, IdKey(n + 1).c_str(), -1, SQLITE_TRANSIENT);
    });
}

void BM_SqliteSeekNumericKey(benchmark::State& state)
{
    SqliteSeek(state, "PRICE",
               [](sqlite3_stmt* select, int n) { sqlite3_bind_double(select, 1, Price(n)); });
}

// Each table benchmark is followed by its SQLite counterpart, so the two figures of a ratio are
// measured close together. The minimum time lets the library choose the number of passes.
BENCHMARK(BM_WalkCharacterKey)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_SqliteOrderedScanCharacterKey)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_WalkNumericKey)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_SqliteOrderedScanNumericKey)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_SeekCharacterKey)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_SqliteSeekCharacterKey)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_SeekNumericKey)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_SqliteSeekNumericKey)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

// Stands outside the unnamed namespace because it defines main.
BENCHMARK_MAIN();
