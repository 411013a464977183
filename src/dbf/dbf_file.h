#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/code_page.h"
#include "core/xbase_version.h"
#include "dbf/dbf_index_def.h"
#include "dbf/field_codec.h"
#include "dbf/field_def.h"
#include "dbf/locale_error.h"
#include "dbf/memo_file.h"
#include "dbf/paged_file.h"

namespace tessomar::dbf {

class TIndexFile;

// What restructuring does with a number too wide for the field it goes to.
enum TNumberOverflow { noRefuse, noAsterisks };

// Table level the dataset reports for a dialect, and the dialect a level creates.
int TableLevel(core::TXBaseVersion version);
core::TXBaseVersion VersionForTableLevel(int level);

// One .dbf data file: a paged file whose header is the table header with the field
// descriptors and whose pages are the records. Owns its field definitions, its memo file
// and its open index files; a memo stream given for the memory modes stays the caller's.
class TDbfFile : public TPagedFile {
public:
    TDbfFile();
    ~TDbfFile() override;

    // Opens the file and reads header, descriptors and memo file; a file created by the
    // open is left for FinishCreate. Raises EDbfError for a file it cannot use (and is
    // then closed again).
    void Open();
    void Close();

    // Writes a new header for an empty table (opened in a create mode) from the given
    // definitions; memoSize is the block size of a new memo file (0: the default).
    void FinishCreate(const TDbfFieldDefs& fieldDefs, std::int32_t memoSize);
    // Empties the table and rebuilds its indexes; needs exclusive access.
    void Zap();
    // Removes the deleted records in place, moving the last records into their places,
    // and rebuilds the indexes; needs exclusive access. Not safe against a crash midway
    // (a record can stand twice): RestructureTable with pack is.
    void FastPackTable();
    // Rebuilds the table through a temporary copy beside it: with new field definitions
    // (each naming the old field it copies by CopyFrom, -1 for a new one) or the current
    // ones, without the deleted records when packing. The copy takes the table's place
    // only once complete and on disk; a crash at any moment leaves the old table or the
    // new one whole. A changed layout keeps the old files as a backup (orders_1.dbf with
    // its memo file). Needs exclusive access; a number too wide for its new field is
    // refused unless `overflow` asks for asterisks.
    void RestructureTable(TDbfFieldDefs* newDefs, bool pack, TNumberOverflow overflow = noRefuse);
    // Told the records read while restructuring: (record number, record count).
    std::function<void(std::int32_t, std::int32_t)> OnRestructureProgress;

    // Record writes, under the page locks that coordinate processes sharing the table.
    // Appends a record and answers its number. The buffer gets the autoincrement values and
    // the lock stamp. A key violation raises the refusing index's message, a failed write
    // EDbfWriteError; either way no index keeps the record's keys and the file holds no part
    // of it.
    std::int32_t Insert(std::uint8_t* buffer);
    // Locks a record for editing (EDbfError "Record locked." when another process holds it)
    // and loads its current image into the buffer, stamped when the table has a lock field.
    void LockRecord(std::int32_t recNo, std::uint8_t* buffer);
    // Writes the edited image, moves the index keys and releases the lock. On a key
    // violation or a failed write the indexes are put back and the record stays locked.
    void UnlockRecord(std::int32_t recNo, const std::uint8_t* buffer);
    // Tell the indexes that the record's deletion flag was set / cleared. RecordRecalled
    // raises the key violation of a unique index, the indexes left as they were.
    void RecordDeleted(std::int32_t recNo, const std::uint8_t* buffer);
    void RecordRecalled(std::int32_t recNo, const std::uint8_t* buffer);
    // Fills the autoincrement fields of a new record from the header and advances their next
    // values in it; the caller holds the header lock and writes the header.
    void ApplyAutoIncToBuffer(std::uint8_t* buffer);
    // Stamps the lock field (change counter, time, user name); nothing without one.
    void WriteLockInfo(std::uint8_t* buffer) const;
    // The image of the record last locked for editing.
    const std::vector<std::uint8_t>& PrevBuffer() const { return prevBuffer_; }

    void WriteHeader() override;
    void SetRecordSize(std::int32_t size) override;
    void TryExclusive() override;
    void EndExclusive() override;

    core::TXBaseVersion DbfVersion() const { return version_; }
    // The dialect of a table about to be created.
    void SetDbfVersion(core::TXBaseVersion version) { version_ = version; }

    TDbfFieldDefs& FieldDefs() { return fieldDefs_; }
    const TDbfFieldDefs& FieldDefs() const { return fieldDefs_; }
    // The first definition of that name (compared in upper case), or none.
    const TDbfFieldDef* GetFieldInfo(const std::string& name) const;
    bool HasBlob() const;

    int GetLanguageId() const;
    std::string GetLanguageStr() const;
    // ".dbt" or ".fpt", in upper case when the table's file name is.
    std::string GetMemoExt() const;
    // The table's file name with that extension, or the file beside it whose name differs
    // from that only in the case of letters (see FindSideFile).
    std::string MemoFileName() const;
    // The table has memo fields but no memo file was there when it opened (MemoFileName
    // is the name looked for): read-only, every memo reads as empty; in the other modes
    // the memo file was created empty.
    bool MemoFileMissing() const { return memoFileMissing_; }

    // The record count the header stated when the table opened, before it was corrected
    // to the records the file holds (never negative).
    std::int32_t HeaderRecordCount() const { return headerRecordCount_; }
    // How many of a field's bytes lie inside the record: its stored length, or fewer for a
    // field that runs past the record's end and is read clipped to the bytes there are.
    std::int32_t BytesInRecord(const TDbfFieldDef& def) const;
    // The fields that run past the record's end, in record order.
    std::vector<const TDbfFieldDef*> ClippedFields() const;

    core::TCodePage FileCodePage() const { return fileCodePage_; }
    core::TCodePage UseCodePage() const { return useCodePage_; }
    // The dataset's language-warning action may take the table to be in another one.
    void SetUseCodePage(core::TCodePage codePage) { useCodePage_ = codePage; }
    std::uint8_t LanguageId() const { return languageId_; }
    void SetLanguageId(std::uint8_t id) { languageId_ = id; }

    TMemoFile* MemoFile() const { return memoFile_.get(); }

    // Index files. Asked when the production index (header byte 28) is missing: the link is
    // dropped for good when deleteLink stays true; without a handler it is kept.
    TDbfIndexMissingEvent OnIndexMissing;
    TDbfLocaleErrorEvent OnLocaleError;
    // The production .mdx, opened with the table; null when there is none.
    TIndexFile* MdxFile() const { return mdxFile_; }
    // The production index's name (found whatever the case of its letters).
    std::string MdxFileName() const;
    // The open index files, the production index first.
    const std::vector<std::unique_ptr<TIndexFile>>& IndexFiles() const { return indexFiles_; }
    // The index file holding a tag of that name, or the .ndx of that file name; case is
    // ignored. Null when none.
    TIndexFile* GetIndexByName(std::string_view name) const;
    // Opens an existing index file (a .ndx by its file name) beside the production index;
    // the one already open under that name is returned as it is. Null when a locale error
    // chose not to open it.
    TIndexFile* OpenIndex(const std::string& fileName);
    // Opens the index of that name, creating it from the key expression when `create` is
    // true (a production index tag missing from it is created in any case): a name with an
    // extension is a separate index file, any other a tag of the production index, which is
    // made when the table has none. A new index is filled from the records; when that fails
    // the tag or file made here is removed again and the error passed on. Null when the
    // index cannot be had (a locale error chose not to open it, an empty name, a file made
    // here without an expression to fill it).
    TIndexFile* OpenIndex(const std::string& name, std::string_view keyExpression, bool create,
                          TIndexOptions options);
    // Closes a separate index file; tags of the production index stay open.
    void CloseIndex(std::string_view name);
    // Removes a tag of the production index (the file too with its last tag) or a separate
    // index file, from disk as well. False when no open index has that name.
    bool DeleteIndex(std::string_view name);
    // Rebuilds one tag of an index file from the records, or every tag for an empty name.
    // A tag that cannot be built (a distinct tag meeting a key twice) raises the key
    // violation and keeps the tree it had.
    void PackIndex(TIndexFile& index, std::string_view tagName);
    // Rebuilds every open index file from the records.
    void RegenerateIndexes();
    // Rewrites the index file of that name (the production index for an empty name) with
    // its trees in full nodes, or with its nodes in new pages in the order of the trees;
    // nothing when there is none.
    void CompactIndex(std::string_view name);
    void RepageIndex(std::string_view name);
    // Told the records read while indexes are built: done and the total.
    std::function<void(std::int32_t, std::int32_t)> OnIndexProgress;
    // Why the table must not be changed while its indexes are as they are: the production
    // index is missing (and was not dropped for good) or was not opened, or a tag could
    // not be read. Empty when changes may be made.
    std::string ChangesRefused() const;
    void SetMemoStream(TStream* stream) { memoStream_ = stream; }
    const TDbfFieldDef* LockField() const { return lockField_; }
    std::int32_t LockUserLength() const { return lockUserLength_; }
    const TDbfFieldDef* NullField() const { return codec_.NullField(); }
    bool AutoIncPresent() const { return autoIncPresent_; }

    TDateTimeHandling DateTimeHandling() const { return codec_.DateTimeHandling(); }
    void SetDateTimeHandling(TDateTimeHandling handling) { codec_.SetDateTimeHandling(handling); }
    bool CopyDateTimeAsString() const { return copyDateTimeAsString_; }
    void SetCopyDateTimeAsString(bool on) { copyDateTimeAsString_ = on; }

    // The values of one record buffer (RecordSize bytes); see TFieldCodec.
    bool GetFieldData(int field, core::TFieldType type, const std::uint8_t* record, void* dest,
                      std::size_t destSize, bool nativeFormat) const;
    void SetFieldData(int field, core::TFieldType type, const void* source, std::size_t sourceSize,
                      std::uint8_t* record, bool nativeFormat) const;
    bool IsNullFlagSet(const std::uint8_t* record, const TDbfFieldDef& field,
                       TNullFlagType which) const;
    void UpdateNullField(std::uint8_t* record, const TDbfFieldDef& field, TUpdateNullField action,
                         TNullFlagType which) const;
    void InitRecord(std::uint8_t* record) { codec_.InitRecord(record); }
    const TFieldCodec& Codec() const { return codec_; }

private:
    struct TFieldCopy;
    static TFieldCopy MapField(const TDbfFieldDef& from, const TDbfFieldDef& to);
    void CheckKeysCompile(TDbfFile& newLayout) const;
    std::unique_ptr<TDbfFile> BuildCopy(const std::string& tempName, TDbfFieldDefs* newDefs,
                                        bool pack, TNumberOverflow overflow);
    void CopyBytes(const TDbfFieldDef& target, const TFieldCopy& copy, std::int32_t recNo,
                   TNumberOverflow overflow, const std::uint8_t* source, std::uint8_t* dest) const;
    void CopyMemo(TDbfFile& temp, const TFieldCopy& copy, const std::uint8_t* source,
                  const std::uint8_t* blank, std::uint8_t* dest);
    void ReadTable();
    void DetectDialect();
    void ReadFieldDescriptors();
    void AddDescriptor(const std::uint8_t* descriptor, std::int32_t& offset,
                       std::int32_t& flagPosition);
    void ReadFieldProperties(std::int64_t position);
    void CheckRecordLayout() const;
    void OpenMemoFile(std::int32_t blockSize);
    void OpenProductionIndex();
    // The extension in upper case when the table's file name is; the file beside the
    // table with that extension.
    std::string SideFileExt(const std::string& extension) const;
    std::string SideFileName(const std::string& extension) const;
    std::unique_ptr<TIndexFile> NewIndexFile(const std::string& fileName,
                                             bool createIfMissing = false);
    // The index file a new index of that name goes into, opened (and listed) when it was
    // not; `added` tells whether it was. Null when it cannot be opened.
    TIndexFile* IndexFileFor(const std::string& name, bool createIfMissing, bool& added);
    void DropIndexFile(const TIndexFile* index);
    void PackTags(TIndexFile& index, const std::vector<int>& tags);
    void RebuildIndexFile(std::string_view name, bool compact);
    void SetProductionFlag(bool on);
    void UpdateBlobFlag();
    void StampUpdateDate();
    // Appending, step by step (see Insert).
    std::int32_t ClaimNewRecord();
    // Whether the file holds a record (not a gap another appender left) at that number.
    bool HoldsRecord(std::int32_t recNo);
    void InsertLocked(std::int32_t recNo, std::uint8_t* buffer);
    void WriteNewRecord(std::int32_t recNo, const std::uint8_t* buffer);
    void RemoveNewRecord(std::int32_t recNo);
    // Removes the record's keys from the first `count` index files.
    void RemoveKeys(std::int32_t recNo, const std::uint8_t* buffer, std::size_t count);
    // Moves the keys of the first `count` index files back from the new image to the
    // previous one, in reverse order.
    void RestoreKeys(std::int32_t recNo, const std::uint8_t* buffer, std::size_t count);
    std::int32_t DescriptorOffset(int field) const;
    // Table creation, step by step.
    void ChooseLanguage();
    void CopyFieldDefs(const TDbfFieldDefs& fieldDefs);
    std::vector<std::uint8_t> FixedHeader() const;
    void MarkMemo(std::vector<std::uint8_t>& header) const;
    void AppendDescriptor(const TDbfFieldDef& def, std::vector<std::uint8_t>& header) const;
    std::uint8_t VisualFoxProFlags(const TDbfFieldDef& def) const;
    static std::int64_t RecordLengthOf(const TDbfFieldDefs& fieldDefs);
    static bool HasAutoIncField(const TDbfFieldDefs& fieldDefs);
    bool IsFoxPro() const { return IsFoxProDialect(version_); }

    core::TXBaseVersion version_ = core::xUnknown;
    TDbfFieldDefs fieldDefs_;
    TFieldCodec codec_{fieldDefs_};
    core::TCodePage fileCodePage_ = 0;
    core::TCodePage useCodePage_ = 0;
    std::uint8_t languageId_ = 0;
    const TDbfFieldDef* lockField_ = nullptr;
    std::int32_t lockUserLength_ = 0;
    bool autoIncPresent_ = false;
    bool copyDateTimeAsString_ = false;
    std::unique_ptr<TMemoFile> memoFile_;
    TStream* memoStream_ = nullptr;
    bool memoFileMissing_ = false;
    std::vector<std::unique_ptr<TIndexFile>> indexFiles_;
    TIndexFile* mdxFile_ = nullptr;
    // The production index the header links to was not opened; the reason, or empty.
    std::string productionIndexLost_;
    std::int32_t headerRecordCount_ = 0;
    std::vector<std::uint8_t> prevBuffer_;
    std::vector<std::uint8_t> appendBuffer_;  // a new last record and the end-of-file byte
};

}  // namespace tessomar::dbf
