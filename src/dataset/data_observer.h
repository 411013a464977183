#pragma once

namespace tessomar::dataset {

class TField;

// What a bound view learns from its dataset.
enum TDataEvent {
    deActiveChanged,  // opened or closed; on close the fields are already gone
    deScroll,         // another record became current
    deFieldChange,    // one field of the current record changed (field given)
    deStateChange,    // browse, edit, insert ...
    deDataSetChange,  // anything may have changed: redraw everything
    deUpdateRecord,   // about to post: write pending edits of the view into the fields
};

// A view bound to a dataset (grid, edit, navigator). It registers with
// TDataSet::AddObserver and must unregister before it is destroyed.
class TDataObserver {
public:
    virtual ~TDataObserver() = default;
    // `field` is the changed field for deFieldChange, null otherwise.
    virtual void DataEvent(TDataEvent event, const TField* field) = 0;
};

}  // namespace tessomar::dataset
