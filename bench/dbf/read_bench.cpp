// Reads every field of every record of a generated table as text: (a) straight from the
// data file, one positioned read per record and the codec on its bytes; (b) through the
// table dataset from First to end of data. Both turn each field into text in a buffer
// that is reused, so no field allocates. (c) goes through the generic field values as
// the wizard's text forms do, for comparison.
//
// Run: dbf_bench [--benchmark_filter=...]; the table is bench_table.h's.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_table.h"
#include "dbf/dbf_file.h"
#include "dbf/dbf_table.h"
#include "dbf/value_text.h"

namespace {

using namespace tessomar;
using bench_table::kRecords;
using bench_table::TablePath;

// The floor under both: the positioned reads alone, one per record.
void BM_ReadOnly(benchmark::State& state)
{
    dbf::TDbfFile file;
    file.SetFileName(TablePath());
    file.SetMode(dbf::pfReadOnly);
    file.Open();
    std::vector<std::uint8_t> record(static_cast<std::size_t>(file.RecordSize()));
    std::size_t deleted = 0;
    for (auto _ : state) {
        const std::int32_t count = file.RecordCount();
        for (std::int32_t n = 1; n <= count; ++n) {
            file.ReadRecord(n, record.data());
            deleted += record[0] == '*';
        }
    }
    benchmark::DoNotOptimize(deleted);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_CodecText(benchmark::State& state)
{
    dbf::TDbfFile file;
    file.SetFileName(TablePath());
    file.SetMode(dbf::pfReadOnly);
    file.Open();
    const dbf::TDbfFieldDefs& defs = file.FieldDefs();
    std::vector<std::uint8_t> record(static_cast<std::size_t>(file.RecordSize()));
    std::string text;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::int32_t count = file.RecordCount();
        for (std::int32_t n = 1; n <= count; ++n) {
            file.ReadRecord(n, record.data());
            if (record[0] == '*') {
                continue;
            }
            for (int i = 0; i < defs.Count(); ++i) {
                dbf::FieldValueText(file.Codec(), defs[i], record.data(), text);
                bytes += text.size();
            }
        }
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_TableText(benchmark::State& state)
{
    dbf::TDbfTable table;
    table.SetTableName(TablePath());
    table.SetReadOnly(true);
    table.Open();
    const dbf::TFieldCodec& codec = table.DbfFile()->Codec();
    std::vector<const dbf::TDbfFieldDef*> defs;
    for (int i = 0; i < table.FieldCount(); ++i) {
        defs.push_back(&table.DbfFieldDef(table.Fields(i)));
    }
    std::string text;
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (table.First(); !table.Eof(); table.Next()) {
            for (const dbf::TDbfFieldDef* def : defs) {
                dbf::FieldValueText(codec, *def, table.CurrentRecord(), text);
                bytes += text.size();
            }
        }
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_TableFieldValues(benchmark::State& state)
{
    dbf::TDbfTable table;
    table.SetTableName(TablePath());
    table.SetReadOnly(true);
    table.Open();
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (table.First(); !table.Eof(); table.Next()) {
            for (int i = 0; i < table.FieldCount(); ++i) {
                bytes += table.Fields(i).AsString().size();
            }
        }
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

BENCHMARK(BM_ReadOnly)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_CodecText)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_TableText)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_TableFieldValues)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
