// Packing the generated 1,000,000-record table with every tenth record deleted: the
// table rebuilt beside itself and put in place (synced to disk), against SQLite's VACUUM
// of a database file holding the same rows with the same tenth deleted. Each iteration
// starts from a fresh copy, made outside the timing. Figures are records of the original
// table per second.
//
// Run: dbf_pack_bench --benchmark_enable_random_interleaving=true; the ratio to compare is
// PackTable / SqliteVacuum.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_sqlite.h"
#include "bench_table.h"
#include "dbf/dbf_file.h"

namespace {

using namespace tessomar;
using bench_table::kRecords;
using bench_table::TablePath;
namespace fs = std::filesystem;

constexpr int kDeletedEvery = 10;

// The generated table with every tenth record marked deleted, and no other.
// Removed at exit.
struct TScratchFile {
    std::string Path;
    ~TScratchFile() { fs::remove(Path); }
};

const std::string& DeletedTable()
{
    static const TScratchFile scratch{[] {
        const std::string copy = TablePath() + ".deleted.dbf";
        fs::copy_file(TablePath(), copy, fs::copy_options::overwrite_existing);
        dbf::TDbfFile file;
        file.SetFileName(copy);
        file.SetMode(dbf::pfExclusiveOpen);
        file.Open();
        // Exactly every tenth: the generated table has deleted records of its own.
        for (std::int32_t recNo = 1; recNo <= kRecords; ++recNo) {
            const std::uint8_t flag = recNo % kDeletedEvery == 0 ? '*' : ' ';
            file.WriteBlock(&flag, 1, file.CalcPageOffset(recNo));
        }
        return copy;
    }()};
    return scratch.Path;
}

void BM_PackTable(benchmark::State& state)
{
    const std::string work = TablePath() + ".pack.dbf";
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(DeletedTable(), work, fs::copy_options::overwrite_existing);
        state.ResumeTiming();
        dbf::TDbfFile file;
        file.SetFileName(work);
        file.SetMode(dbf::pfExclusiveOpen);
        file.Open();
        file.RestructureTable(nullptr, true);
        if (file.RecordCount() != kRecords - kRecords / kDeletedEvery) {
            state.SkipWithError(
                ("the packed table holds " + std::to_string(file.RecordCount()) + " records")
                    .c_str());
            break;
        }
    }
    fs::remove(work);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// A database file with the table's records as rows (each field's text), every tenth
// deleted, closed before it is vacuumed.
const std::string& DeletedDatabase()
{
    static const TScratchFile scratch{[] {
        const std::string file = TablePath() + ".sqlite";
        fs::remove(file);
        sqlite3* db = nullptr;
        bench_sqlite::Check(sqlite3_open(file.c_str(), &db), db);
        bench_sqlite::Check(
            sqlite3_exec(db,
                         "CREATE TABLE t (NAME TEXT, CITY TEXT, ID INTEGER, QTY INTEGER, "
                         "PRICE NUMERIC, RATE NUMERIC, BORN TEXT, ACTIVE TEXT); BEGIN",
                         nullptr, nullptr, nullptr),
            db);
        sqlite3_stmt* insert = nullptr;
        bench_sqlite::Check(
            sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?,?,?,?,?,?,?,?)", -1, &insert, nullptr),
            db);
        dbf::TDbfFile table;
        table.SetFileName(TablePath());
        table.Open();
        std::vector<char> record(static_cast<std::size_t>(table.RecordSize()));
        for (std::int32_t recNo = 1; recNo <= kRecords; ++recNo) {
            table.ReadRecord(recNo, record.data());
            int offset = 1;
            int column = 1;
            for (const bench_table::Field& field : bench_table::kFields) {
                sqlite3_bind_text(insert, column++, record.data() + offset, field.Length,
                                  SQLITE_TRANSIENT);
                offset += field.Length;
            }
            bench_sqlite::Check(sqlite3_step(insert), db);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        const std::string remove =
            "COMMIT; DELETE FROM t WHERE rowid % " + std::to_string(kDeletedEvery) + " = 0";
        bench_sqlite::Check(sqlite3_exec(db, remove.c_str(), nullptr, nullptr, nullptr), db);
        sqlite3_close(db);
        return file;
    }()};
    return scratch.Path;
}

void BM_SqliteVacuum(benchmark::State& state)
{
    const std::string work = TablePath() + ".vacuum.sqlite";
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(DeletedDatabase(), work, fs::copy_options::overwrite_existing);
        state.ResumeTiming();
        sqlite3* db = nullptr;
        bench_sqlite::Check(sqlite3_open(work.c_str(), &db), db);
        bench_sqlite::Check(sqlite3_exec(db, "VACUUM", nullptr, nullptr, nullptr), db);
        sqlite3_close(db);
    }
    fs::remove(work);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// Wall time: both end by syncing their files to disk. Run with
// --benchmark_enable_random_interleaving=true to alternate the repetitions of the two.
BENCHMARK(BM_PackTable)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->UseRealTime();
BENCHMARK(BM_SqliteVacuum)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
