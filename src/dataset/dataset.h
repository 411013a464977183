#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/data_observer.h"
#include "dataset/field.h"
#include "dataset/field_def.h"
#include "dataset/field_value.h"
#include "dataset/record_buffer.h"

namespace tessomar::dataset {

enum TDataSetState {
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert,
    dsFilter,  // the filter-record event is looking at a candidate record
};

enum TGetMode { gmCurrent, gmNext, gmPrior };
enum TGetResult { grOK, grBOF, grEOF, grError };

// A record's bookmark (an sdf line id, a DBF physical record number); empty when
// there is no current record.
using TBookmark = std::optional<std::int64_t>;

// The record-set abstraction: a cursor over records, one current record, its fields,
// editing with states and events, and the views bound to it.
//
// The base holds a single current record (plus a copy while it is edited) and moves the
// cursor through the hooks a concrete dataset answers:
//   InternalOpen / InternalClose   load and release the data; fill FieldDefs on open
//   AllocRecordBuffer              an empty buffer of the dataset's own kind
//   InternalFirst / InternalLast   cursor before the first / after the last record
//   GetRecord                      fetch the record at, after or before the cursor; the
//                                  dataset calls FilterRecord on each candidate
//   InternalSetToRecord            cursor onto the record a buffer holds
//   GetBookmarkData / InternalGotoBookmark
//   InternalInitRecord             a buffer becomes a new record without values
//   InternalEdit / InternalCancel  optional: lock and unlock the edited record
//   InternalPost / InternalDelete  store ActiveBuffer() / remove the record under the
//                                  cursor, leaving the cursor where the base re-reads
//   GetFieldData / SetFieldData    one field of ActiveBuffer()
//   CreateBlobStream               optional: memo and blob values as a stream
//   RecordCount, RecNo, SetRecNo, CanModify
// While controls are disabled the cursor moves silently: no scroll events and no
// notifications reach the program, so a view can read other records and come back.
class TDataSet {
public:
    using TDataSetNotify = std::function<void(TDataSet&)>;
    using TFilterRecordEvent = std::function<void(TDataSet&, bool& accept)>;

    TDataSet();
    virtual ~TDataSet();
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    void Open();
    // Drops pending edits, releases the data and the fields. When the dataset fails to
    // save its data it is closed all the same and the error reaches the caller.
    void Close();
    bool Active() const { return state_ != dsInactive; }
    void SetActive(bool value) { value ? Open() : Close(); }
    TDataSetState State() const { return state_; }

    void First();
    void Next();
    void Prior();
    void Last();
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    // No current record (and none being inserted).
    bool IsEmpty() const { return !hasRecord_ && state_ != dsInsert; }
    // Re-reads the current record from the data.
    void Refresh();

    virtual int RecordCount() const = 0;
    virtual int RecNo() const = 0;
    virtual void SetRecNo(int value) = 0;

    TBookmark GetBookmark() const;
    void GotoBookmark(const TBookmark& bookmark);
    // -1, 0 or 1; an absent bookmark sorts after every present one.
    static int CompareBookmarks(const TBookmark& a, const TBookmark& b);

    // A stream over a memo or blob field's bytes in the record being worked on. The
    // base reads the whole value; a dataset with values stored apart may stream them.
    virtual std::unique_ptr<std::istream> CreateBlobStream(const TField& field) const;

    TFieldDefs& FieldDefs() { return fieldDefs_; }
    const TFieldDefs& FieldDefs() const { return fieldDefs_; }
    int FieldCount() const { return static_cast<int>(fields_.size()); }
    TField& Fields(int index) const { return *fields_.at(index); }
    TField* FindField(std::string_view name) const;
    // Fails with `Field not found : "name"`.
    TField& FieldByName(std::string_view name) const;

    void Insert();
    void Append();
    // Edits the current record; on an empty dataset inserts a new one.
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    // Posts a modified record, cancels an unmodified one.
    void CheckBrowseMode();
    bool Modified() const { return modified_; }
    virtual bool CanModify() const { return true; }

    bool Filtered() const { return filtered_; }
    void SetFiltered(bool value);

    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ > 0; }
    void AddObserver(TDataObserver* observer);
    void RemoveObserver(TDataObserver* observer);

    TDataSetNotify BeforeInsert, AfterInsert;
    // BeforePost sees the record with the edits of bound controls written into it; what it
    // throws refuses the post and leaves the record in edit.
    TDataSetNotify BeforePost, AfterPost;
    TDataSetNotify BeforeScroll, AfterScroll;
    TDataSetNotify BeforeDelete, AfterDelete;
    TFilterRecordEvent OnFilterRecord;

protected:
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    virtual std::unique_ptr<TRecordBuffer> AllocRecordBuffer() = 0;
    virtual void InternalFirst() = 0;
    virtual void InternalLast() = 0;
    // With doCheck a failed gmCurrent raises the dataset's error instead of grError.
    virtual TGetResult GetRecord(TRecordBuffer& buffer, TGetMode mode, bool doCheck) = 0;
    virtual void InternalSetToRecord(const TRecordBuffer& buffer) = 0;
    virtual std::int64_t GetBookmarkData(const TRecordBuffer& buffer) const = 0;
    virtual void InternalGotoBookmark(std::int64_t bookmark) = 0;
    virtual void InternalInitRecord(TRecordBuffer& buffer) = 0;
    virtual void InternalEdit() {}
    virtual void InternalCancel() {}
    virtual void InternalPost() = 0;
    virtual void InternalDelete() = 0;
    virtual TFieldValue GetFieldData(const TField& field) const = 0;
    // The same into an existing value, which a dataset may fill reusing the room of the
    // text it holds (a walk over many records reads every field of each).
    virtual void ReadFieldValue(const TField& field, TFieldValue& into) const
    {
        into = GetFieldData(field);
    }
    virtual void SetFieldData(const TField& field, const TFieldValue& value) = 0;

    // The record being worked on: the candidate while filtering, else the current
    // (or new) record; null when there is none.
    TRecordBuffer* ActiveBuffer() const;
    // True while an appended (not inserted) record is being posted.
    bool Appending() const { return appending_; }
    // Asks OnFilterRecord about a fetched record when the dataset is filtered.
    bool FilterRecord(TRecordBuffer& buffer);
    // Runs `test` with `buffer` as the record being worked on (fields read from it), as
    // the filter-record event sees a candidate; gives the test's answer.
    bool WithCandidate(TRecordBuffer& buffer, const std::function<bool()>& test);
    // Re-reads the record at the cursor (current, else next, else previous).
    void Resync();
    void DoBeforeScroll();
    void DoAfterScroll();
    void DataEvent(TDataEvent event, const TField* field = nullptr);
    void CheckActive() const;
    void CheckInactive() const;
    void CheckCanModify() const;

private:
    friend class TField;
    void SetFieldValue(TField& field, const TFieldValue& value);
    bool Fetch(TGetMode mode);
    // One record forwards (gmNext) or backwards (gmPrior); `reachedEnd` is the flag of the
    // end the move heads for, `otherEnd` the flag it leaves.
    void Step(TGetMode mode, bool& reachedEnd, bool& otherEnd);
    void BeginInsert(bool append);
    void RestoreSaved();

    TDataSetState state_ = dsInactive;
    TFieldDefs fieldDefs_;
    std::vector<std::unique_ptr<TField>> fields_;
    std::unique_ptr<TRecordBuffer> active_;  // the current record
    std::unique_ptr<TRecordBuffer> temp_;    // fetch target, swapped in on success
    std::unique_ptr<TRecordBuffer> saved_;   // the current record before edit/insert
    TRecordBuffer* filterBuffer_ = nullptr;
    bool hasRecord_ = false;
    bool bof_ = true;
    bool eof_ = true;
    bool savedHasRecord_ = false, savedBof_ = true, savedEof_ = true;
    bool appending_ = false;
    bool modified_ = false;
    bool filtered_ = false;
    int disableCount_ = 0;
    bool activeAtDisable_ = false;
    TDataSetState stateAtDisable_ = dsInactive;
    bool eventsHeld_ = false;
    std::vector<TDataObserver*> observers_;
};

}  // namespace tessomar::dataset
