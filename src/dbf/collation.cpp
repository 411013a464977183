/*
 * Maps language driver ids to the weight tables that order character keys, and compares keys with
 * such a table. A registry of 256 entries, indexed by id, is filled from a fixed list the first
 * time it is reached and can then be cleared, refilled or changed entry by entry. The public
 * registry functions take the one mutex before they touch the entries, since Registry itself does
 * not lock. Comparison works only from the table pointer it is given and takes no lock.
 */
#include "dbf/collation.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace tessomar::dbf {

namespace {

using namespace collation_format;

struct TRegistryEntry {
    std::string Name;
    PCollationTable Table = BINARY_COLLATION;
};

// Language drivers whose keys sort by a table; several ids share one. DB932JP0 and DBWINUS0
// are registered in byte order.
struct TRegistration {
    std::uint8_t Id;
    std::string_view Name;
    std::string_view Table;  // empty: byte order
};

// Id is a byte, so it cannot index past the 256 entries. Name is what a look-up by id reports,
// Table what is searched for among the program's tables: 0x0D reports DB437FR0 but sorts by
// DB437NL0.
constexpr TRegistration kRegistrations[] = {
    {0x08, "DB865DA0", "DB865DA0"}, {0x09, "DB437NL0", "DB437NL0"}, {0x0A, "DB850NL0", "DB850NL0"},
    {0x0B, "DB437FI0", "DB437FI0"}, {0x0D, "DB437FR0", "DB437NL0"}, {0x0E, "DB850FR0", "DB850NL0"},
    {0x0F, "DB437DE0", "DB437DE0"}, {0x10, "DB850DE0", "DB850DE0"}, {0x11, "DB437IT0", "DB437NL0"},
    {0x12, "DB850IT1", "DB850NL0"}, {0x13, "DB932JP0", ""},         {0x14, "DB850ES0", "DB850NL0"},
    {0x15, "DB437SV0", "DB437SV0"}, {0x16, "DB850SV1", "DB850SV1"}, {0x17, "DB865NO0", "DB865DA0"},
    {0x18, "DB437ES1", "DB437ES1"}, {0x19, "DB437UK0", "DB437NL0"}, {0x1A, "DB850UK0", "DB850NL0"},
    {0x1B, "DB437US0", "DB437US0"}, {0x1C, "DB863CF1", "DB863CF1"}, {0x1D, "DB850CF0", "DB850CF0"},
    {0x1F, "DB852CZ0", "DB852CZ0"}, {0x20, "DB867CZ0", "DB867CZ0"}, {0x22, "db852hdc", "DB852HDC"},
    {0x23, "db852po0", "DB852PO0"}, {0x24, "DB860PT0", "DB860PT0"}, {0x25, "DB850PT0", "DB850PT0"},
    {0x26, "db866ru0", "DB866RU0"}, {0x37, "DB850US0", "DB850US0"}, {0x4D, "DB936CN0", "CHINA"},
    {0x4E, "DB949KO0", "CHINA"},    {0x4F, "DB950TW0", "CHINA"},    {0x50, "db874th0", "THAI"},
    {0x56, "DB932JP1", "DB932JP1"}, {0x57, "DBWINUS0", ""},         {0x58, "DBWINWE0", "DBWINWE0"},
    {0x59, "DBWINES0", "DBWINWE0"}, {0x5E, "FOXDE437", "FOXDE437"}, {0x5F, "FOXNO437", "FOXNO437"},
    {0x60, "FOXNO850", "FOXNO850"}, {0x61, "FOXDEWIN", "FOXDEWIN"}, {0x62, "FOXNOWIN", "FOXNOWIN"},
    {0x68, "FOXCZ895", "FOXCZ895"}, {0x85, "dbHebrew", "DBHEBREW"}, {0x86, "db437gr0", "GRCP437"},
    {0x87, "db852sl0", "SLOVENE"},  {0x88, "DB857TR0", "DB857TR0"}, {0x9B, "FOXCZWIN", "FOXCZWIN"},
};

PCollationTable TableNamed(std::string_view name)
{
    if (name.empty()) return BINARY_COLLATION;
    // The match is exact, case included, so the list has to spell the table of db852hdc as
    // DB852HDC. A name not found gives UNKNOWN_COLLATION, under which bytes compare by their own
    // value.
    for (const TCollationTableInfo& info : CollationTables()) {
        if (info.Name == name) return info.Table;
    }
    return UNKNOWN_COLLATION;
}

std::mutex& RegistryMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::array<TRegistryEntry, kRegistrySize>& RawRegistry()
{
    // Kept apart from Registry so that the first fill can reach the array without re-entering the
    // initialisation that is still running.
    static std::array<TRegistryEntry, kRegistrySize> registry;
    return registry;
}

void Clear(std::array<TRegistryEntry, kRegistrySize>& registry)
{
    for (TRegistryEntry& entry : registry) entry = TRegistryEntry{};
}

void RegisterDefaults(std::array<TRegistryEntry, kRegistrySize>& registry)
{
    for (const TRegistration& entry : kRegistrations) {
        registry[entry.Id] = {std::string(entry.Name), TableNamed(entry.Table)};
    }
}

// The registry, filled with the program's tables on first use.
std::array<TRegistryEntry, kRegistrySize>& Registry()
{
    static const bool filled = [] {
        Clear(RawRegistry());
        RegisterDefaults(RawRegistry());
        return true;
    }();
    (void)filled;
    return RawRegistry();
}

}  // namespace

PCollationTable ProgramCollation()
{
    // Found by table name, not through the registry, so clearing or re-registering entries does
    // not change it.
    static const PCollationTable table = TableNamed("DBWINWE0");
    return table;
}

void InitialiseCollationTables()
{
    std::lock_guard lock(RegistryMutex());
    // Going through Registry runs the one-time fill before the clear; with RawRegistry, a later
    // first look-up could put the defaults back.
    Clear(Registry());
}

void RegisterDefaultCollations()
{
    std::lock_guard lock(RegistryMutex());
    RegisterDefaults(Registry());
}

bool RegisterCollation(int id, PCollationTable table, std::string_view name)
{
    if (id < 0 || id >= kRegistrySize) return false;
    std::lock_guard lock(RegistryMutex());
    // The table is kept as a pointer, not copied, so it must outlive its registration.
    Registry()[static_cast<std::size_t>(id)] = {std::string(name.substr(0, kMaxNameLength)), table};
    return true;
}

PCollationTable GetCollationTable(int id)
{
    if (id < 0 || id >= kRegistrySize) return nullptr;
    std::lock_guard lock(RegistryMutex());
    return Registry()[static_cast<std::size_t>(id)].Table;
}

std::string GetCollationName(int id)
{
    if (id < 0 || id >= kRegistrySize) return {};
    std::lock_guard lock(RegistryMutex());
    // The name is copied while the lock is held, so a later registration cannot change what the
    // caller got.
    return Registry()[static_cast<std::size_t>(id)].Name;
}

int DbfCompareString(PCollationTable collation, const void* s1, int len1, const void* s2, int len2)
{
    const auto* a = static_cast<const std::uint8_t*>(s1);
    const auto* b = static_cast<const std::uint8_t*>(s2);
    const int common = std::max(0, std::min(len1, len2));
    for (int i = 0; i < common; ++i) {
        const std::uint8_t wa = CollationWeight(collation, a[i]);
        const std::uint8_t wb = CollationWeight(collation, b[i]);
        if (wa != wb) return wa < wb ? kLessThan : kGreaterThan;
    }
    // The common part weighs the same, so length decides: "AB" against "ABC" gives 1. Different
    // bytes that share a weight count as equal, so 2 does not prove identical bytes.
    if (len1 == len2) return kEqual;
    return len1 < len2 ? kLessThan : kGreaterThan;
}

}  // namespace tessomar::dbf
