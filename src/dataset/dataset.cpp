/*
 * Moves a cursor over records and runs the browse, edit and insert states on top of hooks that a
 * derived dataset answers. Records come in through Fetch, which reads into a spare buffer and
 * swaps it with the current one. Moves first pass CheckBrowseMode, which settles an edit under
 * way. Edit and insert keep a copy of the record with its bof and eof flags, which RestoreSaved
 * puts back on a cancel. Views hear of changes through DataEvent, which holds events back while
 * controls are disabled.
 */
#include "dataset/dataset.h"

#include <algorithm>
#include <exception>
#include <sstream>

#include "dataset/errors.h"

namespace tessomar::dataset {

TDataSet::TDataSet() = default;

TDataSet::~TDataSet() = default;

void TDataSet::Open()
{
    if (Active()) return;
    try {
        // The hook fills fieldDefs_, so it must run before the fields are built from it. state_ is
        // still dsInactive here, so a throw from this block drops the fields and buffers and
        // leaves the dataset closed.
        InternalOpen();
        fields_.clear();
        for (int i = 0; i < fieldDefs_.Count(); ++i) {
            const TFieldDef& def = fieldDefs_[i];
            fields_.push_back(std::make_unique<TField>(*this, i, def.Name, def.DataType, def.Size,
                                                       def.Precision, def.Required));
        }
        active_ = AllocRecordBuffer();
        temp_ = AllocRecordBuffer();
    } catch (...) {
        fields_.clear();
        active_.reset();
        temp_.reset();
        throw;
    }
    state_ = dsBrowse;
    modified_ = false;
    InternalFirst();
    hasRecord_ = Fetch(gmNext);
    bof_ = true;
    eof_ = !hasRecord_;
    DataEvent(deActiveChanged);
    if (hasRecord_) DoAfterScroll();
}

void TDataSet::Close()
{
    if (!Active()) return;
    if (state_ == dsEdit || state_ == dsInsert) RestoreSaved();
    std::exception_ptr failure;
    try {
        InternalClose();
    } catch (...) {
        // Held back so that the fields, buffers and state are cleared and the views told before
        // the caller sees the error.
        failure = std::current_exception();
    }
    fields_.clear();
    active_.reset();
    temp_.reset();
    saved_.reset();
    hasRecord_ = false;
    bof_ = eof_ = true;
    modified_ = false;
    state_ = dsInactive;
    DataEvent(deActiveChanged);
    if (failure) std::rethrow_exception(failure);
}

bool TDataSet::Fetch(TGetMode mode)
{
    // The read goes into temp_, so a failed one leaves active_ and hasRecord_ as they were; the
    // callers decide what the failure means.
    if (GetRecord(*temp_, mode, false) != grOK) return false;
    std::swap(active_, temp_);
    hasRecord_ = true;
    return true;
}

void TDataSet::Resync()
{
    // After a delete, or a post that the filter now refuses, gmCurrent may fail; the next record
    // is then taken, else the previous one, and only when all three fail is there no current
    // record.
    for (TGetMode mode : {gmCurrent, gmNext, gmPrior}) {
        if (Fetch(mode)) {
            bof_ = eof_ = false;
            return;
        }
    }
    hasRecord_ = false;
    bof_ = eof_ = true;
}

void TDataSet::First()
{
    CheckBrowseMode();
    DoBeforeScroll();
    InternalFirst();
    hasRecord_ = Fetch(gmNext);
    bof_ = true;
    eof_ = !hasRecord_;
    DataEvent(deDataSetChange);
    DoAfterScroll();
}

void TDataSet::Last()
{
    CheckBrowseMode();
    DoBeforeScroll();
    InternalLast();
    hasRecord_ = Fetch(gmPrior);
    eof_ = true;
    bof_ = !hasRecord_;
    DataEvent(deDataSetChange);
    DoAfterScroll();
}

void TDataSet::Next() { Step(gmNext, eof_, bof_); }

void TDataSet::Prior() { Step(gmPrior, bof_, eof_); }

void TDataSet::Step(TGetMode mode, bool& reachedEnd, bool& otherEnd)
{
    CheckBrowseMode();
    if (reachedEnd) return;
    DoBeforeScroll();
    // Other reads may have moved the cursor, so the step starts from the record held in active_.
    if (hasRecord_) InternalSetToRecord(*active_);
    if (Fetch(mode)) {
        otherEnd = false;
        DataEvent(deScroll);
    } else {
        // The record stays current when the move fails: Next on record 3 of 3 sets eof_ with
        // record 3 still in active_.
        reachedEnd = true;
    }
    DoAfterScroll();
}

void TDataSet::Refresh()
{
    CheckBrowseMode();
    if (hasRecord_) {
        InternalSetToRecord(*active_);
        if (GetRecord(*temp_, gmCurrent, true) == grOK)
            std::swap(active_, temp_);
        else
            Resync();
    }
    DataEvent(deDataSetChange);
}

TBookmark TDataSet::GetBookmark() const
{
    if (!hasRecord_ || state_ == dsInsert || state_ == dsInactive) return std::nullopt;
    return GetBookmarkData(*active_);
}

void TDataSet::GotoBookmark(const TBookmark& bookmark)
{
    CheckBrowseMode();
    if (!bookmark) return;
    DoBeforeScroll();
    InternalGotoBookmark(*bookmark);
    Resync();
    DataEvent(deScroll);
    DoAfterScroll();
}

int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b)
{
    if (a && b) return *a < *b ? -1 : (*a > *b ? 1 : 0);
    if (a) return -1;
    if (b) return 1;
    return 0;
}

std::unique_ptr<std::istream> TDataSet::CreateBlobStream(const TField& field) const
{
    return std::make_unique<std::istringstream>(ValueToText(GetFieldData(field)));
}

TField* TDataSet::FindField(std::string_view name) const
{
    for (const auto& field : fields_)
        if (SameFieldName(field->FieldName(), name)) return field.get();
    return nullptr;
}

TField& TDataSet::FieldByName(std::string_view name) const
{
    if (TField* field = FindField(name)) return *field;
    throw EDatabaseError("Field not found : \"" + std::string(name) + "\"");
}

void TDataSet::BeginInsert(bool append)
{
    CheckBrowseMode();
    CheckCanModify();
    if (BeforeInsert) BeforeInsert(*this);
    DoBeforeScroll();
    if (hasRecord_) InternalSetToRecord(*active_);
    // Copied before InternalInitRecord turns active_ into a new record; with the saved flags, a
    // cancel returns to the old record or to the empty state.
    saved_ = active_->Clone();
    savedHasRecord_ = hasRecord_;
    savedBof_ = bof_;
    savedEof_ = eof_;
    InternalInitRecord(*active_);
    appending_ = append;
    modified_ = false;
    bof_ = eof_ = false;
    state_ = dsInsert;
    DataEvent(deStateChange);
    DataEvent(deDataSetChange);
    if (AfterInsert) AfterInsert(*this);
    DoAfterScroll();
}

void TDataSet::Insert() { BeginInsert(false); }

void TDataSet::Append() { BeginInsert(true); }

void TDataSet::Edit()
{
    CheckActive();
    if (state_ == dsEdit || state_ == dsInsert) return;
    if (!hasRecord_) {
        Insert();
        return;
    }
    CheckCanModify();
    // Runs before anything changes, so a hook that throws leaves the dataset in browse.
    InternalEdit();
    saved_ = active_->Clone();
    savedHasRecord_ = hasRecord_;
    savedBof_ = bof_;
    savedEof_ = eof_;
    modified_ = false;
    state_ = dsEdit;
    DataEvent(deStateChange);
}

void TDataSet::Post()
{
    CheckActive();
    if (state_ != dsEdit && state_ != dsInsert) return;
    // Views write their pending edits first, so that BeforePost sees them. saved_ and state_ are
    // kept until InternalPost returns: a throw before that leaves the record in edit, and Cancel
    // can still restore it.
    DataEvent(deUpdateRecord);
    if (BeforePost) BeforePost(*this);
    InternalPost();
    saved_.reset();
    appending_ = false;
    modified_ = false;
    state_ = dsBrowse;
    Resync();
    DataEvent(deStateChange);
    DataEvent(deDataSetChange);
    if (AfterPost) AfterPost(*this);
}

// Call it only in edit or insert, when saved_ holds a copy: moving from it at another time would
// leave active_ null.
void TDataSet::RestoreSaved()
{
    InternalCancel();
    active_ = std::move(saved_);
    hasRecord_ = savedHasRecord_;
    bof_ = savedBof_;
    eof_ = savedEof_;
    appending_ = false;
    modified_ = false;
    state_ = dsBrowse;
}

void TDataSet::Cancel()
{
    CheckActive();
    if (state_ != dsEdit && state_ != dsInsert) return;
    RestoreSaved();
    DataEvent(deStateChange);
    DataEvent(deDataSetChange);
}

void TDataSet::Delete()
{
    CheckActive();
    if (state_ == dsInsert) {
        Cancel();
        return;
    }
    CheckCanModify();
    if (!hasRecord_) throw EDatabaseError("The dataset is empty");
    // Pending edits are dropped first, so BeforeDelete sees the record as it was before the edit.
    if (state_ == dsEdit) RestoreSaved();
    if (BeforeDelete) BeforeDelete(*this);
    DoBeforeScroll();
    InternalSetToRecord(*active_);
    InternalDelete();
    Resync();
    DataEvent(deStateChange);
    DataEvent(deDataSetChange);
    if (AfterDelete) AfterDelete(*this);
    DoAfterScroll();
}

void TDataSet::CheckBrowseMode()
{
    CheckActive();
    if (state_ != dsEdit && state_ != dsInsert) return;
    // Must come before modified_ is tested: field edits made by the views pass through
    // SetFieldValue, which sets the flag, and without this step they would be cancelled instead of
    // posted.
    DataEvent(deUpdateRecord);
    if (modified_)
        Post();
    else
        Cancel();
}

void TDataSet::SetFiltered(bool value)
{
    if (filtered_ == value) return;
    filtered_ = value;
    // The current record may not pass the changed filter, so reading starts over from the first
    // record that does.
    if (Active()) First();
}

void TDataSet::SetFieldValue(TField& field, const TFieldValue& value)
{
    if (state_ != dsEdit && state_ != dsInsert)
        throw EDatabaseError("Dataset not in edit or insert mode");
    if (field.ReadOnly())
        throw EDatabaseError("Field '" + field.FieldName() + "' cannot be modified");
    SetFieldData(field, value);
    modified_ = true;
    DataEvent(deFieldChange, &field);
}

TRecordBuffer* TDataSet::ActiveBuffer() const
{
    if (state_ == dsFilter) return filterBuffer_;
    if (hasRecord_ || state_ == dsInsert) return active_.get();
    return nullptr;
}

bool TDataSet::FilterRecord(TRecordBuffer& buffer)
{
    if (!filtered_ || !OnFilterRecord) return true;
    return WithCandidate(buffer, [&] {
        bool accept = true;
        OnFilterRecord(*this, accept);
        return accept;
    });
}

bool TDataSet::WithCandidate(TRecordBuffer& buffer, const std::function<bool()>& test)
{
    // The destructor does the restoring, so a test that throws also gets the dataset out of
    // dsFilter.
    struct Restore {
        TDataSet& Dataset;
        TDataSetState State;
        ~Restore()
        {
            Dataset.state_ = State;
            Dataset.filterBuffer_ = nullptr;
        }
    } restore{*this, state_};
    state_ = dsFilter;
    filterBuffer_ = &buffer;
    return test();
}

void TDataSet::DoBeforeScroll()
{
    if (BeforeScroll && !ControlsDisabled()) BeforeScroll(*this);
}

void TDataSet::DoAfterScroll()
{
    if (AfterScroll && !ControlsDisabled()) AfterScroll(*this);
}

void TDataSet::DisableControls()
{
    // Calls nest: only the outermost one takes the snapshot that the matching EnableControls
    // compares with.
    if (disableCount_++ == 0) {
        activeAtDisable_ = Active();
        stateAtDisable_ = state_;
        eventsHeld_ = false;
    }
}

void TDataSet::EnableControls()
{
    if (disableCount_ == 0 || --disableCount_ > 0) return;
    // However many events were held, the views get at most two: three Next calls end in one
    // deDataSetChange, and a dataset left in edit since then adds a deStateChange before it.
    if (Active() != activeAtDisable_) {
        DataEvent(deActiveChanged);
    } else if (eventsHeld_) {
        if (state_ != stateAtDisable_) DataEvent(deStateChange);
        DataEvent(deDataSetChange);
    }
}

void TDataSet::AddObserver(TDataObserver* observer)
{
    if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

void TDataSet::RemoveObserver(TDataObserver* observer) { std::erase(observers_, observer); }

void TDataSet::DataEvent(TDataEvent event, const TField* field)
{
    // Pending edits of a view must reach the record even while the views are quiet.
    if (ControlsDisabled() && event != deUpdateRecord) {
        eventsHeld_ = true;
        return;
    }
    // A view may unregister while it is told.
    const std::vector<TDataObserver*> observers = observers_;
    // The lookup in the live list skips a view that an earlier one removed, since its pointer may
    // dangle; a view added meanwhile waits for the next event.
    for (TDataObserver* observer : observers)
        if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end())
            observer->DataEvent(event, field);
}

void TDataSet::CheckActive() const
{
    if (!Active()) throw EDatabaseError("Operation cannot be performed on an inactive dataset");
}

void TDataSet::CheckInactive() const
{
    if (Active()) throw EDatabaseError("Operation cannot be performed on an active dataset");
}

void TDataSet::CheckCanModify() const
{
    if (!CanModify()) throw EDatabaseError("Dataset is read-only.");
}

}  // namespace tessomar::dataset
