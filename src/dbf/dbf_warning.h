#pragma once

// Damage in a table's files that the engine reads past, told to the front ends rather than
// lost without a word (TDbfTable::OnWarning).

#include <cstdint>
#include <functional>
#include <string>

namespace tessomar::dbf {

enum TDbfWarningKind {
    // A memo ends with its memo file: the field holds the bytes there are.
    dwMemoCut,
    // A record within the header's record count whose deletion flag is neither blank nor
    // '*': it is read as a record all the same.
    dwStrayDeletionFlag,
    // A record past the header's record count whose deletion flag is neither blank nor '*'
    // (zeros of a record another program is still writing, or of a sparse file): it is no
    // record, and the records end before it.
    dwRecordsEnd,
};

struct TDbfWarning {
    TDbfWarningKind Kind = dwMemoCut;
    std::int32_t RecNo = 0;  // the physical record number
    std::string FieldName;   // the dataset's name of the field (dwMemoCut), else empty
    std::string Message;     // English, in UTF-8; names the file, the record and the field
};

using TDbfWarningEvent = std::function<void(const TDbfWarning&)>;

}  // namespace tessomar::dbf
