#pragma once

#include <memory>

namespace tessomar::dataset {

// One record held by a dataset: its values plus whatever the concrete dataset needs
// to find it again (line id, physical record number). Each dataset derives its own.
class TRecordBuffer {
public:
    virtual ~TRecordBuffer() = default;
    virtual std::unique_ptr<TRecordBuffer> Clone() const = 0;
};

}  // namespace tessomar::dataset
