#pragma once

// TDbfMasterLink: keeps a detail table's range on the key its master's current record
// gives.

#include <functional>
#include <memory>
#include <string>

#include "dataset/data_observer.h"
#include "dataset/field_value.h"
#include "dbf/dbf_parser.h"

namespace tessomar::dbf {

class TDbfTable;

// Follows the master table: whenever its current record changes, the detail's range (in
// its index order) becomes the single key the MasterFields expression gives on that
// record; when the master closes, the range is cancelled. Registered with the master for
// the link's lifetime: the master must outlive the link (or the link be dropped first).
class TDbfMasterLink final : public dataset::TDataObserver {
public:
    TDbfMasterLink(TDbfTable& detail, TDbfTable& master, std::string fields);
    ~TDbfMasterLink() override;
    TDbfMasterLink(const TDbfMasterLink&) = delete;
    TDbfMasterLink& operator=(const TDbfMasterLink&) = delete;

    TDbfTable& Master() const { return master_; }
    const std::string& Fields() const { return fields_; }
    // Sets the detail's range from the master's current record, or cancels it when the
    // master is closed or has no record.
    void Apply();

    void DataEvent(dataset::TDataEvent event, const dataset::TField* field) override;

private:
    // The key value on the master's current record, in the detail's text code page.
    dataset::TFieldValue MasterValue();

    TDbfTable& detail_;
    TDbfTable& master_;
    std::string fields_;
    std::unique_ptr<TDbfParser> parser_;  // over the master's data file while it is open
};

}  // namespace tessomar::dbf
