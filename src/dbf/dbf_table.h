#pragma once

// TDbfTable: the dataset over one dBase table. Owns its data file (which owns the memo
// file), the cursor that walks the records, the record buffers and the memo streams.

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/dataset.h"
#include "dbf/blob_stream.h"
#include "dbf/dbf_cursor.h"
#include "dbf/dbf_file.h"
#include "dbf/dbf_master_link.h"
#include "dbf/dbf_parser.h"
#include "dbf/dbf_warning.h"
#include "dbf/index_cursor.h"
#include "dbf/index_file.h"
#include "dbf/lang_driver.h"
#include "dbf/locale_error.h"

namespace tessomar::dbf {

enum TDbfOpenMode { omNormal, omAutoCreate, omTemporary };
enum TDbfStorage { stoMemory, stoFile };
enum TDbfFileName { dfDbf, dfMemo, dfIndex };
// A set of TDbfFileName: one bit (1 << name) for each.
using TDbfFileNames = unsigned;
constexpr TDbfFileNames FileNameSet(TDbfFileName name) { return 1u << name; }
enum TBookmarkFlag { bfCurrent, bfBOF, bfEOF, bfInserted };

// Switches of the filter expression: text comparisons ignore case; '=' takes no patterns.
enum TFilterOption : unsigned { foCaseInsensitive = 1u << 0, foNoPartialCompare = 1u << 1 };
using TFilterOptions = unsigned;

// Makes a parser read expressions as a table's filter with these options does: text fields
// translated to the program's code page and trimmed, '=' taking patterns unless
// foNoPartialCompare, case ignored with foCaseInsensitive.
void SetFilterParsing(TDbfParser& parser, TFilterOptions options);
// Switches of Locate and Lookup: text ignores case; the last text value may be a prefix.
enum TLocateOption : unsigned { loCaseInsensitive = 1u << 0, loPartialKey = 1u << 1 };
using TLocateOptions = unsigned;

// One record as the table holds it: where it came from and its image as in the file.
class TDbfRecordBuffer final : public dataset::TRecordBuffer {
public:
    explicit TDbfRecordBuffer(std::int32_t recordSize)
        : Record(static_cast<std::size_t>(recordSize))
    {
    }
    std::unique_ptr<dataset::TRecordBuffer> Clone() const override
    {
        return std::make_unique<TDbfRecordBuffer>(*this);
    }

    std::int32_t PhysicalRecNo = -1;  // also the bookmark
    TBookmarkFlag BookmarkFlag = bfCurrent;
    std::int32_t SequentialRecNo = 0;  // number in the cursor's order
    std::vector<std::uint8_t> Record;  // deletion flag first
};

class TDbfTable : public dataset::TDataSet {
public:
    using TBeforeAutoCreateEvent = std::function<void(TDbfTable&, bool& doCreate)>;
    using TLanguageWarningEvent = std::function<void(TDbfTable&, TDbfLanguageAction& action)>;
    // Replaces the built-in translation; returns the length of the result, or -1 for the
    // length of the zero-terminated destination.
    using TTranslateEvent = std::function<std::int32_t(TDbfTable&, std::string_view source,
                                                       std::span<char> dest, bool toOem)>;

    TDbfTable();
    ~TDbfTable() override;

    // File names. Assigning a path to TableName also assigns its directory to FilePath.
    const std::string& TableName() const { return tableName_; }
    void SetTableName(std::string_view value);
    const std::string& FilePath() const { return filePath_; }
    void SetFilePath(std::string_view value);
    const std::string& FilePathFull() const { return filePathFull_; }
    void SetFilePathFull(std::string_view value) { SetFilePath(value); }
    // FilePathFull + TableName.
    std::string FullTableName() const { return filePathFull_ + tableName_; }

    int TableLevel() const { return tableLevel_; }
    // Only 3, 4, 7, 25 and 30 are taken; only while closed.
    void SetTableLevel(int level);
    bool Exclusive() const { return exclusive_; }
    void SetExclusive(bool on);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool on);
    bool ShowDeleted() const { return showDeleted_; }
    // Re-reads the current position when open.
    void SetShowDeleted(bool on);
    TDbfOpenMode OpenMode() const { return openMode_; }
    void SetOpenMode(TDbfOpenMode mode) { openMode_ = mode; }
    TDbfStorage Storage() const { return storage_; }
    void SetStorage(TDbfStorage storage) { storage_ = storage; }
    TDateTimeHandling DateTimeHandling() const { return dateTimeHandling_; }
    void SetDateTimeHandling(TDateTimeHandling handling) { dateTimeHandling_ = handling; }
    bool StoreDefs() const { return storeDefs_; }
    void SetStoreDefs(bool on) { storeDefs_ = on; }
    bool DisableResyncOnPost() const { return disableResyncOnPost_; }
    void SetDisableResyncOnPost(bool on) { disableResyncOnPost_ = on; }
    // The engine's version; assigning it changes nothing.
    std::string Version() const;
    void SetVersion(std::string_view) {}

    // stoMemory: the streams the table lives in; they stay the program's. A table
    // created in memory without a data stream keeps the streams it made until destroyed.
    void SetUserStream(TStream* stream) { userStream_ = stream; }
    void SetUserMemoStream(TStream* stream) { userMemoStream_ = stream; }
    void SetUserIndexStream(TStream* stream) { userIndexStream_ = stream; }
    TStream* UserStream() const { return userStream_; }
    TStream* UserMemoStream() const { return userMemoStream_; }

    TBeforeAutoCreateEvent BeforeAutoCreate;
    TLanguageWarningEvent OnLanguageWarning;
    TTranslateEvent OnTranslate;
    TDbfIndexMissingEvent OnIndexMissing;
    TDbfLocaleErrorEvent OnLocaleError;
    // Told of the damage the table reads past (TDbfWarningKind), from inside the read of the
    // record it concerns: a memo cut short each time it is loaded from the memo file (a walk
    // loads each once); a stray deletion flag and the end of the records once per record,
    // when a walk in file order first reaches it. A missing memo file is a question for the
    // data file (TDbfFile::MemoFileMissing), clipped fields too (TDbfFile::ClippedFields).
    TDbfWarningEvent OnWarning;

    // Counts and numbers; 0 (PhysicalRecNo -1) when closed.
    int RecordCount() const override;
    int ExactRecordCount();
    // The records marked deleted, counted by a walk that leaves the dataset where it was.
    int DeletedRecordCount();
    int PhysicalRecordCount() const;
    int RecNo() const override;
    void SetRecNo(int value) override;
    int PhysicalRecNo() const;
    void SetPhysicalRecNo(int value);
    // Records within the header's record count whose deletion flag is neither blank nor
    // '*', read as records so far; each is counted once, when a walk in file order first
    // reaches it. 0 when closed.
    int StrayDeletionFlags() const { return strayDeletionFlags_; }
    // The first record met past the header's record count whose deletion flag is neither
    // blank nor '*': it and the records after it are no records, and every walk ends before
    // it. 0 while none has been met (and when closed).
    int RecordsEnd() const { return recordsEnd_; }

    // Code pages: the data file's code page in use (0 when closed), the language driver
    // name and byte.
    core::TCodePage CodePage() const;
    std::string LanguageStr() const;
    int LanguageID() const { return languageId_; }
    // Only while closed.
    void SetLanguageID(int id);
    // The code page the stored text is in: the code page in use when the language driver
    // names one, else the one a .cpg file beside the table names, else the code page in
    // use. 0 when closed.
    core::TCodePage TextCodePage() const;
    TDbfTranslationMode TranslationMode() const { return translationMode_; }

    // The data file's definitions, hidden system columns included; null when closed.
    const TDbfFieldDefs* DbfFieldDefs() const;
    // The data file's definition behind a field of this dataset.
    const TDbfFieldDef& DbfFieldDef(const dataset::TField& field) const;
    // The data file; null when closed (or when creating it was declined).
    TDbfFile* DbfFile() const { return dbfFile_.get(); }

    // Builds FieldDefs; on a closed table from a read-only look at the file.
    void InitFieldDefs();

    // The record image (deletion flag first) of the record being worked on; null when
    // there is none.
    const std::uint8_t* CurrentRecord() const;

    // Whether the field of the record being worked on has a value; with a destination of
    // at least TFieldCodec::ValueSize bytes the value is written there in the field's
    // native form.
    bool GetFieldData(const dataset::TField& field, void* destination, std::size_t size) const;
    // Memo and blob fields as a stream over the memo contents; other fields as the base
    // gives them.
    std::unique_ptr<std::istream> CreateBlobStream(const dataset::TField& field) const override;
    // The memo or blob contents of the field in the record being worked on; loaded from
    // the memo file only when the record's block number differs from the one last loaded.
    // The writing modes need edit or insert state.
    std::shared_ptr<TDbfBlobStream> CreateBlobStream(const dataset::TField& field,
                                                     TBlobStreamMode mode);

    // Converts zero-terminated text between the table's code page and the program's;
    // returns the length of the result (0 without source or destination).
    std::int32_t Translate(std::string_view source, std::span<char> dest, bool toOem);

    // True when there is no current record or it is marked deleted.
    bool IsDeleted() const;
    bool CanModify() const override;

    void TryExclusive();
    void EndExclusive();
    bool LockTable(bool wait);
    void UnlockTable();

    // Creates an empty table from FieldDefs at TableLevel (only while closed).
    void CreateTable();
    // Creates an empty table with these fields at TableLevel (only while closed).
    void CreateTableEx(const TDbfFieldDefs& fieldDefs);
    // Creates the table `fileName` at `level` with the fields of `source` and copies every
    // record of source into it; the table is left closed. Date-times go as text with
    // dateTimeAsText.
    void CopyFrom(dataset::TDataSet& source, std::string_view fileName, bool dateTimeAsText,
                  int level);
    // Empty the open table (both the same); need exclusive access.
    void EmptyTable();
    void Zap();
    // Rebuilds the open table without its deleted records through a temporary copy (see
    // TDbfFile::RestructureTable) and goes to the first record, in the same index order.
    // Needs exclusive access.
    void PackTable();
    // Rebuilds the closed table with new fields (null: the same ones) and, with pack,
    // without its deleted records. Tables of levels 3 and 4 take only C, D, F, L, M and N
    // fields.
    void RestructureTable(TDbfFieldDefs* fieldDefs, bool pack, TNumberOverflow overflow = noRefuse);
    // Told the records read while restructuring: (record number, record count).
    std::function<void(std::int32_t, std::int32_t)> OnRestructureProgress;
    // Clears the deletion mark of the current record at once (the indexes told first: a
    // unique key in use elsewhere raises the key violation); leaves the table in edit state.
    void Undelete();

    // The filter expression: while Filtered, only records for which it is true (and
    // OnFilterRecord accepts) are visible. Assigning parses it at once on an open table;
    // a text that does not parse leaves the filter as it was and raises the error.
    const std::string& Filter() const { return filter_; }
    void SetFilter(std::string_view text);
    TFilterOptions FilterOptions() const { return filterOptions_; }
    void SetFilterOptions(TFilterOptions options);

    // The first (last, next, previous) record that the filter expression and
    // OnFilterRecord accept, whether or not the table is Filtered; false, without moving,
    // when there is none.
    bool FindFirst() { return FindRecord(true, true); }
    bool FindLast() { return FindRecord(true, false); }
    bool FindNext() { return FindRecord(false, true); }
    bool FindPrior() { return FindRecord(false, false); }

    // Moves to the first visible record whose fields (names separated by ';') hold the
    // values, one per field; false, without moving, when none does.
    bool Locate(std::string_view keyFields, const std::vector<dataset::TFieldValue>& values,
                TLocateOptions options);
    // The values of `resultFields` in the record Locate would find, without moving; none
    // when no record matches.
    std::optional<std::vector<dataset::TFieldValue>> Lookup(
        std::string_view keyFields, const std::vector<dataset::TFieldValue>& values,
        std::string_view resultFields);

    // Index order. IndexDefs lists the indexes the table opens with: the tags of its
    // production index are added (marked temporary) when it opens and dropped when it
    // closes; the other entries name separate .ndx files, opened with the table.
    TDbfIndexDefs& IndexDefs() { return indexDefs_; }
    const TDbfIndexDefs& IndexDefs() const { return indexDefs_; }
    // The order every walk follows: a tag of an open .mdx or the file name of an open .ndx;
    // empty for physical order. A name that names no open index gives physical order (and
    // IndexName becomes empty). The current record stays current.
    const std::string& IndexName() const { return indexName_; }
    void SetIndexName(std::string_view name);
    // Follows the named order as SetIndexName does, opening a .ndx (a name with an
    // extension, found beside the table whatever its case) that is not open yet; raises
    // EDbfError for a name that names no index, or an index that cannot be used.
    void SetIndexOrder(std::string_view name);
    // The key expression of the IndexDefs entry of IndexName; assigning follows the first
    // entry whose expression is the value (case ignored), or physical order.
    std::string IndexFieldNames() const;
    void SetIndexFieldNames(std::string_view expression);
    // Opens a separate .ndx beside the table (or at that path) for SetIndexName; closes it.
    void OpenIndexFile(std::string_view name);
    void CloseIndexFile(std::string_view name);
    // The tag names of the open index files and the file names of the open .ndx files.
    void GetIndexNames(std::vector<std::string>& names) const;
    // The index file of the order the walks follow, its tag selected; null in physical order.
    TIndexFile* IndexFile() const;

    // Changing indexes of an open table (exclusive access needed; a table opened shared
    // takes it when no other process has the table open). AddIndex makes a tag of the
    // production index (made with its first tag) or, for a name with an extension, a .ndx
    // beside the table, and fills it from the records; IndexDefs then lists it.
    void AddIndex(std::string_view name, std::string_view expression, TIndexOptions options);
    // Removes a tag (the production index with its last tag) or a .ndx, file and all.
    // Raises EDbfError for a name that names no open index.
    void DeleteIndex(std::string_view name);
    // Posts pending changes, then rebuilds every open index from the records.
    void RegenerateIndexes();
    // Rewrites the index file of that name (a tag names its file; empty: the production
    // index) with full nodes, or its nodes in tree order; nothing on a closed table.
    void CompactIndexFile(std::string_view name);
    void RepageIndexFile(std::string_view name);
    // The files named *.ndx, whatever the case of the extension, in the table's folder.
    void GetAllIndexFiles(std::vector<std::string>& names) const;
    // The table's file, memo file and open index files among `which`; on a closed table
    // its file name only.
    void GetFileNames(std::vector<std::string>& names, TDbfFileNames which) const;
    std::string GetFileNames(TDbfFileNames which) const;

    // With an index order: moves to the first record whose key is equal to (not below,
    // above) the value; false, without moving, when there is none. Text is in the table's
    // code page, or in the program's when translate is true.
    bool SearchKey(const dataset::TFieldValue& value, TSearchKeyType kind, bool translate = false);
    // With an index order: only records whose keys lie from low to high (both included)
    // are walked; goes to the first of them. A bound without a value leaves that side open
    // (both without: nothing changes). With highPrefix, a text high bound takes in the
    // keys that begin with it ("Sm" up to "Smithers").
    void SetRange(const dataset::TFieldValue& low, const dataset::TFieldValue& high,
                  bool translate = false, bool highPrefix = false);
    void CancelRange();
    // The current record's key in the index order as text; empty in physical order.
    std::string ExtractKey();
    // The key length of the index order; 0 in physical order.
    int GetKeySize() const;

    // Master/detail: with a master table and a MasterFields expression over its fields,
    // the walks keep to the records whose key in this table's index order is the
    // expression's value on the master's current record. The master must outlive the link
    // (SetMasterSource(nullptr) drops it).
    TDbfTable* MasterSource() const;
    void SetMasterSource(TDbfTable* master);
    const std::string& MasterFields() const { return masterFields_; }
    void SetMasterFields(std::string_view expression);

protected:
    void InternalOpen() override;
    void InternalClose() override;
    std::unique_ptr<dataset::TRecordBuffer> AllocRecordBuffer() override;
    void InternalFirst() override;
    void InternalLast() override;
    dataset::TGetResult GetRecord(dataset::TRecordBuffer& buffer, dataset::TGetMode mode,
                                  bool doCheck) override;
    void InternalSetToRecord(const dataset::TRecordBuffer& buffer) override;
    std::int64_t GetBookmarkData(const dataset::TRecordBuffer& buffer) const override;
    void InternalGotoBookmark(std::int64_t bookmark) override;
    void InternalInitRecord(dataset::TRecordBuffer& buffer) override;
    void InternalEdit() override;
    void InternalCancel() override;
    void InternalPost() override;
    void InternalDelete() override;
    dataset::TFieldValue GetFieldData(const dataset::TField& field) const override;
    void ReadFieldValue(const dataset::TField& field, dataset::TFieldValue& into) const override;
    void SetFieldData(const dataset::TField& field, const dataset::TFieldValue& value) override;

private:
    // Opening, step by step.
    bool AutoCreateDeclined();
    TPagedFileMode OpenFileMode() const;
    std::unique_ptr<TDbfFile> InitDbfFile(TPagedFileMode mode);
    static void CheckDbfFieldDefs(const TDbfFieldDefs& fieldDefs, int level);
    void BuildFieldDefs(TDbfFile& file);
    void DetermineTranslationMode();

    const TDbfRecordBuffer* WorkBuffer() const;
    // The filter step of a fetch: the filter expression on the record's bytes, then
    // OnFilterRecord on the record in its buffer.
    bool FilterApplies() const { return Filtered() || searchScan_; }
    bool FilterExpressionAccepts(const std::uint8_t* record, std::int32_t recNo);
    bool FilterEventAccepts(TDbfRecordBuffer& buffer);
    void ParseFilter(std::string_view text);
    bool FindRecord(bool restart, bool forward);
    // Walks the visible records from the first to one holding the values; the cursor is
    // left on it (true) or after the last record.
    bool LocateRecord(std::string_view keyFields, const std::vector<dataset::TFieldValue>& values,
                      TLocateOptions options);
    bool KeyMatches(const std::vector<dataset::TField*>& fields,
                    const std::vector<dataset::TFieldValue>& values, TLocateOptions options) const;
    std::vector<dataset::TField*> FieldList(std::string_view names) const;
    // grOK with the record's bytes where they lie (see TPagedFile::ViewRecord; read into
    // the buffer otherwise); grError when there is none at the cursor; grEOF for a record
    // that is no record (see RecordsEnd).
    dataset::TGetResult ViewCurrentRecord(TDbfRecordBuffer& buffer, const std::uint8_t*& bytes,
                                          bool& acceptable);
    // Judges a record whose deletion flag is neither blank nor '*': true when it is a record
    // all the same (within the header's count). Counts and warns.
    bool StrayFlagIsRecord(std::int32_t recNo, std::uint8_t flag, bool firstRead);
    void Warn(TDbfWarningKind kind, std::int32_t recNo, std::string fieldName,
              std::string message) const;
    // Opening with indexes: the production index's tags into IndexDefs, the .ndx entries
    // opened, the order chosen.
    void OpenIndexDefs();
    // The open index of that name (a tag, or a .ndx by its file name) with its tag number.
    std::pair<TIndexFile*, int> FindIndex(std::string_view name) const;
    // A .ndx name completed with the table's folder when it has none.
    std::string IndexFilePath(std::string_view name) const;
    // The name the data file knows an index by: a .ndx by its path, a tag by its name.
    std::string IndexOpenName(std::string_view name) const;
    void RebuildIndexFile(std::string_view name, bool compact);
    // Walks in that index's order (physical order for none) from the record recNo (before
    // the first for 0 or less).
    void SelectCursor(TIndexFile* index, int tag, std::int32_t recNo);
    TIndexCursor* IndexCursor() const;
    // A value as a key of the cursor's index (copied into `key`).
    void ValueToKey(TIndexCursor& cursor, const dataset::TFieldValue& value, bool translate,
                    std::vector<std::uint8_t>& key);
    // Locate through an index whose expression is the field list; nullopt when none fits.
    std::optional<bool> LocateByIndex(std::string_view keyFields,
                                      const std::vector<dataset::TFieldValue>& values,
                                      TLocateOptions options);
    // Places the cursor by one of its setters and re-reads the position.
    void MoveTo(int value, void (TVirtualCursor::*place)(std::int32_t));
    void ReadBlobValue(const dataset::TField& field, dataset::TFieldValue& into) const;
    void WarnMemoCut(const dataset::TField& field, std::int32_t recNo, std::int64_t size) const;
    std::shared_ptr<TDbfBlobStream> BlobStream(const dataset::TField& field,
                                               TBlobStreamMode mode) const;
    TMemoryStream& OwnedStream(std::unique_ptr<TMemoryStream>& slot);
    // Editing, step by step.
    TDbfRecordBuffer& EditBuffer();
    // Every blob stream forgets what was written into it since the record was read.
    void ForgetBlobChanges();
    // Every blob stream with changes writes them to the memo file, always into new blocks:
    // the blocks the record names on disk stay as they are until the record is written.
    void CommitBlobs(TDbfRecordBuffer& buffer);
    void WriteBlobValue(const dataset::TField& field, const dataset::TFieldValue& value);

    std::string tableName_;
    std::string filePath_;
    std::string filePathFull_;
    int tableLevel_ = 4;
    bool exclusive_ = false;
    bool readOnly_ = false;
    bool showDeleted_ = false;
    TDbfOpenMode openMode_ = omNormal;
    TDbfStorage storage_ = stoFile;
    TDateTimeHandling dateTimeHandling_ = dtBDETimeStamp;
    bool storeDefs_ = false;
    bool disableResyncOnPost_ = false;
    int languageId_ = 0;

    TStream* userStream_ = nullptr;
    TStream* userMemoStream_ = nullptr;
    TStream* userIndexStream_ = nullptr;
    std::unique_ptr<TMemoryStream> ownDataStream_;  // made when creating in memory
    std::unique_ptr<TMemoryStream> ownMemoStream_;

    std::unique_ptr<TDbfFile> dbfFile_;
    std::unique_ptr<TVirtualCursor> cursor_;
    std::vector<int> fieldMap_;  // dataset field index -> data file field index
    // One slot per data file field.
    mutable std::vector<std::shared_ptr<TDbfBlobStream>> blobStreams_;
    std::unique_ptr<TDbfRecordBuffer> spareBuffer_;
    TDbfTranslationMode translationMode_ = tmNoneAvailable;
    core::TCodePage textCodePage_ = 0;
    std::int32_t readFrontier_ = 0;  // the highest record number read
    int strayDeletionFlags_ = 0;
    std::int32_t recordsEnd_ = 0;
    std::int32_t editRecNo_ = -1;  // the record locked for editing
    // Set by a post, cleared by the next fetch; with DisableResyncOnPost that fetch gives
    // the posted record as it is instead of reading it again.
    bool posting_ = false;
    bool copyDateTimeAsText_ = false;  // CopyFrom creates date-time fields as text
    std::unique_ptr<TDbfRecordBuffer> postedRecord_;

    TDbfIndexDefs indexDefs_;
    std::string indexName_;
    std::string masterFields_;
    std::unique_ptr<TDbfMasterLink> masterLink_;

    std::string filter_;
    TFilterOptions filterOptions_ = 0;
    std::unique_ptr<TDbfParser> filterParser_;  // made on first use
    bool searchScan_ = false;                   // a Find applies the filter whether or not Filtered
};

}  // namespace tessomar::dbf
