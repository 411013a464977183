#pragma once

// Shared tables whose records end before their sidecars say: a record past the header's
// record count whose deletion flag is neither blank nor '*' is no record, and the records
// end before it. The sidecars' reader takes such a record for one; the other readers they
// name do not.

#include <map>
#include <string>

namespace tessomar::testing {

// The visible records the engine reads in the table of a sidecar (named without its
// .expected.json), given the sidecar's count.
inline int LiveRecords(const std::string& name, int sidecarLiveRecords)
{
    static const std::map<std::string, int> kEndEarly = {
        // The end-of-file byte and padding past the header's count of 3 fill a fourth
        // record.
        {"dbase3plus_header_count_one_short", 3},
        // Zeros of an interrupted append: record 1 (within the count) is read, record 2 is not.
        {"vfp_header_length_omits_backlink", 1},
    };
    const auto found = kEndEarly.find(name);
    return found != kEndEarly.end() ? found->second : sidecarLiveRecords;
}

}  // namespace tessomar::testing
