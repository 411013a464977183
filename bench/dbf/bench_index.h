#pragma once

// .ndx files over the generated table for the index benchmarks, built bottom-up as a
// dBase III writer lays them out: full leaves in key order, then inner levels of full
// nodes up to one root.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace bench_index {

constexpr int kNodeSize = 512;
constexpr int kNodeHeader = 4;
constexpr int kEntryHeader = 8;

// One key of the index with the record it belongs to.
struct Entry {
    std::string Key;  // the key's bytes, key-length long
    std::int32_t RecNo;
};

// Writes a .ndx of the entries (sorted here by key, then record) with its key expression;
// numeric keys are 8-byte doubles, compared by value.
inline void WriteNdx(const std::string& path, std::vector<Entry> entries, int keyLength,
                     bool numeric, const std::string& expression)
{
    const auto keyOf = [numeric](const std::string& key) {
        double value = 0;
        std::memcpy(&value, key.data(), sizeof value);
        return value;
    };
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        if (numeric && keyOf(a.Key) != keyOf(b.Key)) return keyOf(a.Key) < keyOf(b.Key);
        if (!numeric && a.Key != b.Key) return a.Key < b.Key;
        return a.RecNo < b.RecNo;
    });
    const int entryLength = (keyLength + kEntryHeader + 3) & ~3;
    const int maxKeys = (kNodeSize - kNodeHeader) / entryLength;
    std::vector<std::string> nodes;  // page n + 1 is nodes[n]
    const auto putEntry = [&](std::string& node, int at, std::int32_t child, std::int32_t recNo,
                              const std::string* key) {
        char* entry = &node[static_cast<std::size_t>(kNodeHeader + at * entryLength)];
        std::memcpy(entry, &child, 4);
        std::memcpy(entry + 4, &recNo, 4);
        if (key != nullptr) std::memcpy(entry + 8, key->data(), key->size());
    };
    // Each level: (greatest key, page) of its nodes.
    std::vector<std::pair<std::string, std::int32_t>> level;
    for (std::size_t i = 0; i < entries.size(); i += static_cast<std::size_t>(maxKeys)) {
        std::string node(kNodeSize, '\0');
        const auto count = static_cast<std::int32_t>(
            std::min(entries.size() - i, static_cast<std::size_t>(maxKeys)));
        std::memcpy(&node[0], &count, 4);
        for (int k = 0; k < count; ++k) {
            putEntry(node, k, 0, entries[i + static_cast<std::size_t>(k)].RecNo,
                     &entries[i + static_cast<std::size_t>(k)].Key);
        }
        nodes.push_back(node);
        level.emplace_back(entries[i + static_cast<std::size_t>(count - 1)].Key,
                           static_cast<std::int32_t>(nodes.size()));
    }
    if (entries.empty()) {  // an index of no keys: one empty leaf as its root
        nodes.emplace_back(kNodeSize, '\0');
        level.emplace_back(std::string(), 1);
    }
    while (level.size() > 1) {
        std::vector<std::pair<std::string, std::int32_t>> upper;
        const std::size_t children = static_cast<std::size_t>(maxKeys) + 1;
        for (std::size_t i = 0; i < level.size(); i += children) {
            std::string node(kNodeSize, '\0');
            const std::size_t count = std::min(level.size() - i, children);
            const auto keys = static_cast<std::int32_t>(count - 1);
            std::memcpy(&node[0], &keys, 4);
            for (std::size_t k = 0; k < count; ++k) {
                const auto& [key, page] = level[i + k];
                putEntry(node, static_cast<int>(k), page, 0, k + 1 < count ? &key : nullptr);
            }
            nodes.push_back(node);
            upper.emplace_back(level[i + count - 1].first, static_cast<std::int32_t>(nodes.size()));
        }
        level = std::move(upper);
    }
    std::string header(kNodeSize, '\0');
    const std::int32_t root = level.empty() ? 0 : level[0].second;
    const auto pages = static_cast<std::int32_t>(nodes.size() + 1);
    const auto shortOf = [](int value) { return static_cast<std::uint16_t>(value); };
    std::memcpy(&header[0], &root, 4);
    std::memcpy(&header[4], &pages, 4);
    header[9] = numeric ? 'N' : 'C';
    const std::uint16_t fields[] = {shortOf(keyLength), shortOf(maxKeys), shortOf(numeric ? 1 : 0),
                                    shortOf(entryLength)};
    std::memcpy(&header[12], fields, sizeof fields);
    std::memcpy(&header[24], expression.data(), expression.size());
    std::ofstream out(path, std::ios::binary);
    out << header;
    for (const std::string& node : nodes) out << node;
}

}  // namespace bench_index
