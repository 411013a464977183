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
#include "dataset/value_text.h"
#include "dbf/dbf_file.h"
#include "dbf/dbf_table.h"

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

// The value as the dump writes it, text left in the table's code page.
void TextOf(const dataset::TFieldValue& value, core::TFieldType type, std::string& text)
{
    text.clear();
    if (const auto* bytes = std::get_if<std::string>(&value)) {
        text = *bytes;
    } else {
        dataset::AppendValueText(value, type, text);
    }
}

void BM_CodecText(benchmark::State& state)
{
    dbf::TDbfFile file;
    file.SetFileName(TablePath());
    file.SetMode(dbf::pfReadOnly);
    file.Open();
    const dbf::TDbfFieldDefs& defs = file.FieldDefs();
    std::vector<std::uint8_t> record(static_cast<std::size_t>(file.RecordSize()));
    dataset::TFieldValue value;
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
                file.Codec().ReadValue(defs[i], defs[i].FieldType(), record.data(), value);
                TextOf(value, defs[i].FieldType(), text);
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
    std::vector<dataset::TFieldValue> values(static_cast<std::size_t>(table.FieldCount()));
    std::string text;
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (table.First(); !table.Eof(); table.Next()) {
            for (int i = 0; i < table.FieldCount(); ++i) {
                const dataset::TField& field = table.Fields(i);
                field.ReadValue(values[static_cast<std::size_t>(i)]);
                TextOf(values[static_cast<std::size_t>(i)], field.DataType(), text);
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
