/*
 * Connects the generic dataset to a table file, on disk or in memory streams. InternalOpen builds
 * the file object, publishes its fields, settles the text code page, parses the filter and opens
 * the indexes; InternalClose undoes all of this and also cleans up after an open that failed
 * halfway. Fetches go through GetRecord, which moves the cursor, looks at the record where it lies
 * and copies it once the deletion flag and the filter expression let it through. Record buffers
 * carry both the physical number, used for bookmarks, and the sequential number, used to put the
 * cursor back. Most settings can be changed only while the table is closed.
 */
#include "dbf/dbf_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <utility>

#include "core/code_page.h"
#include "core/errors.h"
#include "dataset/errors.h"
#include "dbf/cpg_file.h"
#include "dbf/dbf_format.h"
#include "dbf/table_path.h"

namespace tessomar::dbf {

using namespace core;
using dataset::TField;
using dataset::TFieldValue;
using dataset::TGetMode;
using dataset::TGetResult;

namespace {

constexpr int kEngineMajorVersion = 7;
constexpr int kEngineMinorVersion = 0;
constexpr std::int32_t kFoxProMemoBlockSize = 64;
constexpr std::int32_t kDbaseMemoBlockSize = 512;
// Bookmark that stands for the position after the last record.
constexpr std::int64_t kLastBookmark = std::numeric_limits<std::int32_t>::max();

bool IsTableLevel(int level)
{
    return level == 3 || level == 4 || level == 7 || level == 25 || level == 30;
}

// Streams have no sharing or read-only variants: the creating modes become pfMemoryCreate and the
// opening ones, pfReadOnly included, become pfMemoryOpen. A file over streams therefore does not
// report pfReadOnly after opening with this mode.
TPagedFileMode MemoryMode(TPagedFileMode mode)
{
    switch (mode) {
        case pfNone:
            return pfNone;
        case pfMemoryCreate:
        case pfExclusiveCreate:
        case pfReadWriteCreate:
            return pfMemoryCreate;
        default:
            return pfMemoryOpen;
    }
}

}  // namespace

TDbfTable::TDbfTable() : filePathFull_(ExpandDirectory({}, DbfBasePath())) {}

TDbfTable::~TDbfTable()
{
    // A destructor cannot report a failure; callers that need to know close first.
    try {
        Close();
    } catch (const std::exception&) {
    }
}

// ---------------------------------------------------------------- properties

void TDbfTable::SetTableName(std::string_view value)
{
    TSplitPath parts = SplitFilePath(value);
    // A name such as "data/parts.dbf" also sets the file path, which requires a closed table. A
    // bare "parts.dbf" keeps the path set earlier.
    if (!parts.Directory.empty()) {
        SetFilePath(parts.Directory);
    }
    tableName_ = std::move(parts.FileName);
}

void TDbfTable::SetFilePath(std::string_view value)
{
    CheckInactive();
    filePath_ = WithTrailingSlash(value);
    filePathFull_ = ExpandDirectory(filePath_, DbfBasePath());
}

void TDbfTable::SetTableLevel(int level)
{
    // An unknown level is ignored without an error, and setting the present level again is allowed
    // even while the table is open.
    if (!IsTableLevel(level) || level == tableLevel_) {
        return;
    }
    CheckInactive();
    tableLevel_ = level;
}

void TDbfTable::SetExclusive(bool on)
{
    CheckInactive();
    exclusive_ = on;
}

void TDbfTable::SetReadOnly(bool on)
{
    CheckInactive();
    readOnly_ = on;
}

void TDbfTable::SetShowDeleted(bool on)
{
    if (on == showDeleted_) {
        return;
    }
    showDeleted_ = on;
    if (Active()) {
        CheckBrowseMode();
        // The cursor goes back to the record the active buffer shows, so that Resync reads around
        // that record and not around wherever the last fetch left the cursor.
        if (const auto* buffer = WorkBuffer()) {
            InternalSetToRecord(*buffer);
        }
        Resync();
        DataEvent(dataset::deDataSetChange);
    }
}

std::string TDbfTable::Version() const
{
    char text[16];
    // The minor number is padded to two digits, so 7 and 0 give "7.00".
    std::snprintf(text, sizeof text, "%d.%02d", kEngineMajorVersion, kEngineMinorVersion);
    return text;
}

void TDbfTable::SetLanguageID(int id)
{
    CheckInactive();
    languageId_ = id;
}

TCodePage TDbfTable::CodePage() const { return dbfFile_ ? dbfFile_->UseCodePage() : 0; }

std::string TDbfTable::LanguageStr() const
{
    return dbfFile_ ? dbfFile_->GetLanguageStr() : std::string();
}

TCodePage TDbfTable::TextCodePage() const { return dbfFile_ ? textCodePage_ : 0; }

const TDbfFieldDefs* TDbfTable::DbfFieldDefs() const
{
    return dbfFile_ ? &dbfFile_->FieldDefs() : nullptr;
}

const TDbfFieldDef& TDbfTable::DbfFieldDef(const TField& field) const
{
    CheckActive();
    // Dataset fields are numbered without the hidden system columns, so the index goes through
    // fieldMap_ to reach the file's own numbering.
    return dbfFile_->FieldDefs()[fieldMap_.at(static_cast<std::size_t>(field.Index()))];
}

// ---------------------------------------------------------------- opening and closing

void TDbfTable::InternalOpen()
{
    dbfFile_.reset();
    cursor_.reset();
    readFrontier_ = 0;
    strayDeletionFlags_ = 0;
    recordsEnd_ = 0;
    // Comes before the file is opened: a missing table is created here, and the code below then
    // opens it like one that was there already.
    if (AutoCreateDeclined()) {
        // Open and empty: no file, no fields, every fetch at the end.
        FieldDefs().Clear();
        fieldMap_.clear();
        blobStreams_.clear();
        spareBuffer_ = std::make_unique<TDbfRecordBuffer>(0);
        return;
    }
    // The file stays in a local until its fields are built. If opening throws, dbfFile_ is still
    // empty and the local releases the file.
    std::unique_ptr<TDbfFile> file = InitDbfFile(OpenFileMode());
    file->Open();
    // Read-only, the records are mostly walked in file order, and their memos were mostly
    // written in that order: read both ahead in blocks. Walks in key order jump, and the
    // paged file then reads ahead only as far as they use.
    if (file->Mode() == pfReadOnly) {
        file->SetBufferAhead(true);
        if (file->MemoFile() != nullptr) file->MemoFile()->SetBufferAhead(true);
    }
    const int level = dbf::TableLevel(file->DbfVersion());
    // A version that maps to none of the known levels leaves the level set earlier.
    if (IsTableLevel(level)) {
        tableLevel_ = level;
    }
    languageId_ = file->GetLanguageId();
    BuildFieldDefs(*file);
    // One slot for each field of the file, hidden ones included, so the slots follow the file's
    // numbering and not the dataset's.
    blobStreams_.assign(static_cast<std::size_t>(file->FieldDefs().Count()), nullptr);
    dbfFile_ = std::move(file);
    try {
        DetermineTranslationMode();
        spareBuffer_ = std::make_unique<TDbfRecordBuffer>(dbfFile_->RecordSize());
        // A filter that names what the table lacks is dropped, unless it is in force.
        if (!filter_.empty()) {
            try {
                ParseFilter(filter_);
            } catch (const EDbfError&) {
                filter_.clear();
                // With the filter in force the error goes on to the outer handler, which closes
                // the table; opening it unfiltered would show records the program asked to hide.
                if (Filtered()) throw;
            }
        }
    } catch (...) {
        InternalClose();  // the table stays closed: its files too
        throw;
    }
    try {
        OpenIndexDefs();
    } catch (...) {
        InternalClose();
        throw;
    }
    InternalFirst();
}

bool TDbfTable::AutoCreateDeclined()
{
    // On disk a table is created if the open mode allows it and the file does not exist. In memory
    // it is created when no data stream has been given.
    const bool create = storage_ == stoFile
                            ? (openMode_ != omNormal && !std::filesystem::exists(FullTableName()))
                            : userStream_ == nullptr;
    if (!create) {
        return false;
    }
    // Without a handler the table is created; a handler can turn that down by clearing the flag.
    // True is returned in that one case, so the caller can tell it from a table that exists or was
    // just made.
    bool doCreate = true;
    if (BeforeAutoCreate) {
        BeforeAutoCreate(*this, doCreate);
    }
    if (!doCreate) {
        return true;
    }
    CreateTable();
    return false;
}

TPagedFileMode TDbfTable::OpenFileMode() const
{
    // Read-only wins over exclusive when both are set.
    if (readOnly_) {
        return pfReadOnly;
    }
    return exclusive_ ? pfExclusiveOpen : pfReadWriteOpen;
}

// Shared by opening, creating and reading the field list. It only prepares the object; the caller
// opens it, so settings that matter to the open can still be added in between.
std::unique_ptr<TDbfFile> TDbfTable::InitDbfFile(TPagedFileMode mode)
{
    auto file = std::make_unique<TDbfFile>();
    if (storage_ == stoFile) {
        file->SetFileName(FullTableName());
        file->SetMode(mode);
    } else {
        file->SetStream(userStream_);
        file->SetMemoStream(userMemoStream_);
        file->SetMode(MemoryMode(mode));
    }
    file->SetCreateIfMissing(false);
    file->SetDateTimeHandling(dateTimeHandling_);
    file->OnIndexMissing = OnIndexMissing;
    file->OnLocaleError = OnLocaleError;
    return file;
}

void TDbfTable::BuildFieldDefs(TDbfFile& file)
{
    FieldDefs().Clear();
    fieldMap_.clear();
    TDbfFieldDefs& defs = file.FieldDefs();
    for (int i = 0; i < defs.Count(); ++i) {
        TDbfFieldDef& def = defs[i];
        const std::string stored = def.FieldName();
        std::string name = stored;
        // Repeated names get a number from 2 upward: three columns called QTY become QTY, QTY2 and
        // QTY3.
        for (int n = 2; FieldDefs().IndexOf(name) >= 0; ++n) {
            name = stored + std::to_string(n);
        }
        // The new name is stored in the file's definition too, so looking a field up in the file
        // finds the name the dataset shows. Building the list again gives the same names, as they
        // no longer clash.
        def.SetFieldName(name);
        // System columns (the null flags) take part in the naming but are not shown.
        if (def.IsSystemField()) {
            continue;
        }
        const TFieldType type = def.FieldType();
        // Only these types have a length the program may choose; for the others the dataset gets
        // 0.
        const bool sized = type == ftString || type == ftBytes || type == ftVarBytes;
        dataset::TFieldDef& added = FieldDefs().Add(name, type, sized ? def.Size() : 0, false);
        added.Precision = def.Precision();
        // With columns A, a hidden one and B, the map becomes {0, 2}: dataset field 1 is file
        // field 2.
        fieldMap_.push_back(i);
    }
}

void TDbfTable::DetermineTranslationMode()
{
    TLanguageWarningHandler handler;
    // An empty handler is passed on when the program has set none.
    if (OnLanguageWarning) {
        handler = [this](TDbfLanguageAction& action) { OnLanguageWarning(*this, action); };
    }
    const TTranslation translation =
        dbf::DetermineTranslationMode(dbfFile_->UseCodePage(), handler);
    translationMode_ = translation.Mode;
    dbfFile_->SetUseCodePage(translation.CodePage);
    // The text page starts as the file's page, but the fallbacks below change this copy alone; the
    // page set on the file stays.
    textCodePage_ = translation.CodePage;
    // A .cpg file beside the table names the text's code page when the table names none,
    // or one the converters do not know (a dBase 7 name such as DB5).
    const bool known = core::IsCodePageSupported(textCodePage_);
    // A table in memory has no path beside which a .cpg file could lie.
    if ((dbfFile_->FileCodePage() == 0 || !known) && storage_ == stoFile) {
        if (const TCodePage named = ReadCpgFile(FullTableName()); named != 0) {
            textCodePage_ = named;
        }
    }
    // Checked again because the .cpg file may itself name a page the converters lack.
    if (!core::IsCodePageSupported(textCodePage_)) textCodePage_ = kProgramCodePage;
}

void TDbfTable::InitFieldDefs()
{
    if (Active()) {
        // A table that is open without a file, after a declined creation, keeps its empty field
        // list.
        if (dbfFile_) {
            BuildFieldDefs(*dbfFile_);
        }
        return;
    }
    // A closed table is opened through a separate read-only object just long enough to read its
    // fields, so the dataset itself stays closed.
    std::unique_ptr<TDbfFile> file = InitDbfFile(pfReadOnly);
    file->Open();
    BuildFieldDefs(*file);
    file->Close();
}

void TDbfTable::CreateTable()
{
    TDbfFieldDefs defs;
    defs.SetVersion(VersionForTableLevel(tableLevel_));
    // The dataset's field list is turned into file definitions for the current table level, and
    // CreateTableEx does the rest.
    for (const dataset::TFieldDef& def : FieldDefs()) {
        defs.AddFieldDef().AssignFromDataset(def.Name, def.DataType, def.Size, def.Precision,
                                             def.Required);
    }
    CreateTableEx(defs);
}

void TDbfTable::CreateTableEx(const TDbfFieldDefs& defs)
{
    CheckInactive();
    const TXBaseVersion version = VersionForTableLevel(tableLevel_);
    if (storage_ == stoMemory) {
        // Streams given by the program are used as they are. Missing ones are made here and owned
        // by the table, not by the file object, so the data is still there when the table is
        // opened after the creating object has closed.
        if (userStream_ == nullptr) {
            userStream_ = &OwnedStream(ownDataStream_);
        }
        if (userMemoStream_ == nullptr) {
            userMemoStream_ = &OwnedStream(ownMemoStream_);
        }
    }
    std::unique_ptr<TDbfFile> file = InitDbfFile(pfExclusiveCreate);
    file->SetDbfVersion(version);
    file->SetLanguageId(static_cast<std::uint8_t>(languageId_));
    file->SetCopyDateTimeAsString(copyDateTimeAsText_);
    try {
        file->Open();
        file->FinishCreate(defs,
                           IsFoxProDialect(version) ? kFoxProMemoBlockSize : kDbaseMemoBlockSize);
        // Indexes defined beforehand are set up while the new file is still open exclusively.
        for (const TDbfIndexDef& def : indexDefs_) {
            file->OpenIndex(IndexOpenName(def.IndexFile()), def.SortField(), true, def.Options());
        }
        file->Close();
    } catch (...) {
        // The file object is released before the removal, since some platforms refuse to delete a
        // file that is open.
        file.reset();
        if (storage_ == stoFile) {
            std::error_code ignored;  // the original failure is what the caller learns
            std::filesystem::remove(FullTableName(), ignored);
        }
        throw;
    }
}

TMemoryStream& TDbfTable::OwnedStream(std::unique_ptr<TMemoryStream>& slot)
{
    // A stream already in the slot is destroyed, so pointers to it must not be used after this
    // call.
    slot = std::make_unique<TMemoryStream>();
    return *slot;
}

// Also called from a failed InternalOpen, so it has to cope with members that were not set yet.
// The filter parser and the cursor go before the file they work on.
void TDbfTable::InternalClose()
{
    editRecNo_ = -1;
    posting_ = false;
    postedRecord_.reset();
    readFrontier_ = 0;
    strayDeletionFlags_ = 0;
    recordsEnd_ = 0;
    filterParser_.reset();
    blobStreams_.clear();
    spareBuffer_.reset();
    fieldMap_.clear();
    cursor_.reset();
    std::erase_if(indexDefs_, [](const TDbfIndexDef& def) { return def.Temporary(); });
    // Ownership moves to a local first, so dbfFile_ is already empty if storing the header or
    // closing throws.
    if (std::unique_ptr<TDbfFile> file = std::move(dbfFile_)) {
        // Opened exclusively, the header (the record count of the records appended) waits
        // for the close: a failure to write it is the caller's to know, like any other.
        std::exception_ptr failure;
        if (file->HeaderModified() && file->Mode() != pfReadOnly) {
            try {
                file->StoreHeader();
            } catch (...) {
                failure = std::current_exception();
            }
        }
        // The file is closed even when its header could not be written; the saved error is raised
        // afterwards.
        file->Close();
        if (failure) std::rethrow_exception(failure);
    }
}

// ---------------------------------------------------------------- records

std::unique_ptr<dataset::TRecordBuffer> TDbfTable::AllocRecordBuffer()
{
    return std::make_unique<TDbfRecordBuffer>(dbfFile_ ? dbfFile_->RecordSize() : 0);
}

void TDbfTable::InternalFirst()
{
    if (cursor_) {
        cursor_->First();
    }
}

void TDbfTable::InternalLast()
{
    if (cursor_) {
        cursor_->Last();
    }
}

TGetResult TDbfTable::ViewCurrentRecord(TDbfRecordBuffer& buffer, const std::uint8_t*& bytes,
                                        bool& acceptable)
{
    // The result and the flag answer different questions: grOK says that a record was read, and
    // acceptable says whether its deletion flag lets it be shown. The filters are left to
    // GetRecord.
    acceptable = false;
    bytes = nullptr;
    const std::int32_t recNo = cursor_->GetPhysicalRecNo();
    // Number 0 means the cursor stands on no record, and a number the file no longer holds is
    // treated alike.
    if (recNo == 0 || !dbfFile_->IsRecordPresent(recNo)) {
        return dataset::grError;
    }
    // What follows a record that is no record is none either; that record itself is read
    // again, as another program may have finished writing it.
    if (recordsEnd_ > 0 && recNo > recordsEnd_) {
        return dataset::grEOF;
    }
    const auto size = static_cast<std::int32_t>(buffer.Record.size());
    // A record cut short by another program shrinking the file is no record.
    bytes = dbfFile_->ViewRecord(recNo, buffer.Record.data());
    if (bytes == nullptr && size > 0) {
        return dataset::grError;
    }
    // Holds the highest physical number read since opening. After a walk to record 20, going back
    // to record 8 is not a first read, so its warning is not repeated.
    const bool firstRead = recNo > readFrontier_;
    readFrontier_ = std::max(readFrontier_, recNo);
    if (size > 0) {
        const std::uint8_t flag = bytes[0];
        if (flag != dbf_format::kRecordActive && flag != dbf_format::kRecordDeleted &&
            !StrayFlagIsRecord(recNo, flag, firstRead)) {
            return dataset::grEOF;
        }
        if (recNo == recordsEnd_ && flag == dbf_format::kRecordActive) {
            recordsEnd_ = 0;  // written in full since
        }
    }
    acceptable = showDeleted_ || size == 0 || bytes[0] != dbf_format::kRecordDeleted;
    return dataset::grOK;
}

bool TDbfTable::StrayFlagIsRecord(std::int32_t recNo, std::uint8_t flag, bool firstRead)
{
    const auto describe = [&] {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(flag));
        return "Record " + std::to_string(recNo) + " of \"" + dbfFile_->FileName() +
               "\" has the deletion flag " + hex + ", neither blank nor \"*\"";
    };
    // The header's count decides. With a count of 10, record 8 with an odd flag is still read as a
    // record, while record 11 with the same flag marks the end of the records.
    const std::int32_t headerCount = dbfFile_->HeaderRecordCount();
    if (recNo <= headerCount) {
        if (firstRead) {
            ++strayDeletionFlags_;
            Warn(dwStrayDeletionFlag, recNo, {}, describe() + ": it is read as a record.");
        }
        return true;
    }
    // The end moves only toward the start, and the warning comes with the first one found. If
    // record 15 set it and record 13 then shows an odd flag, the end becomes 13 without a second
    // warning.
    if (recordsEnd_ == 0 || recNo < recordsEnd_) {
        if (recordsEnd_ == 0) {
            Warn(dwRecordsEnd, recNo, {},
                 describe() + ", and lies past the header's record count (" +
                     std::to_string(headerCount) +
                     "): a record still being written? The records end before it.");
        }
        recordsEnd_ = recNo;
    }
    return false;
}

void TDbfTable::Warn(TDbfWarningKind kind, std::int32_t recNo, std::string fieldName,
                     std::string message) const
{
    // Without a handler the message is dropped; the counter of stray flags is kept by the caller
    // regardless.
    if (OnWarning) {
        OnWarning(TDbfWarning{kind, recNo, std::move(fieldName), std::move(message)});
    }
}

TGetResult TDbfTable::GetRecord(dataset::TRecordBuffer& buffer, TGetMode mode, bool)
{
    auto& record = static_cast<TDbfRecordBuffer&>(buffer);
    // The flag is cleared by whichever fetch comes next, so the shortcut serves at most one. That
    // fetch must ask for the current record; it then gets the bytes just posted without reading
    // the file or applying the filters.
    if (std::exchange(posting_, false) && disableResyncOnPost_ && mode == dataset::gmCurrent &&
        postedRecord_) {
        record.Record = postedRecord_->Record;
        record.PhysicalRecNo = postedRecord_->PhysicalRecNo;
        record.SequentialRecNo = cursor_ ? cursor_->GetSequentialRecNo() : 0;
        record.BookmarkFlag = bfCurrent;
        return dataset::grOK;
    }
    // A table without a cursor answers grEOF in every mode.
    TGetResult result = dataset::grEOF;
    if (cursor_) {
        bool acceptable = false;
        // Repeats until a record is accepted or the result is no longer grOK. A vanished record
        // gives grError and ends the walk in either direction.
        do {
            result = dataset::grOK;
            if (mode == dataset::gmNext && !cursor_->Next()) {
                result = dataset::grEOF;
            } else if (mode == dataset::gmPrior && !cursor_->Prev()) {
                result = dataset::grBOF;
            }
            const std::uint8_t* bytes = nullptr;
            if (result == dataset::grOK) {
                result = ViewCurrentRecord(record, bytes, acceptable);
                // A record that is no record ends a walk forward; a walk back passes it.
                if (result == dataset::grEOF && mode != dataset::gmNext) {
                    result = mode == dataset::gmPrior ? dataset::grOK : dataset::grError;
                }
            }
            // The filter expression reads the record where it lies: only the records it
            // lets through are copied.
            if (result == dataset::grOK && acceptable) {
                const std::int32_t recNo = cursor_->GetPhysicalRecNo();
                acceptable = FilterExpressionAccepts(bytes, recNo);
                if (acceptable) {
                    // When the view already used this buffer there is nothing to copy, and memcpy
                    // must not be given overlapping ranges.
                    if (bytes != record.Record.data() && !record.Record.empty()) {
                        std::memcpy(record.Record.data(), bytes, record.Record.size());
                    }
                    record.PhysicalRecNo = recNo;
                    record.SequentialRecNo = cursor_->GetSequentialRecNo();
                    record.BookmarkFlag = bfCurrent;
                    // The filter event gets a complete buffer with its numbers set, so it runs
                    // after the copy and only for records the expression has accepted.
                    acceptable = FilterEventAccepts(record);
                }
            }
            // Fetching the current record does not move the cursor, so a rejected one must end as
            // an error; the loop would otherwise test the same record forever.
            if (mode == dataset::gmCurrent && !acceptable) {
                result = dataset::grError;
            }
        } while (result == dataset::grOK && !acceptable);
    }
    if (result != dataset::grOK) {
        // Marks the buffer as holding no record, whatever number an earlier fetch left there.
        record.PhysicalRecNo = -1;
    }
    return result;
}

void TDbfTable::InternalSetToRecord(const dataset::TRecordBuffer& buffer)
{
    const auto& record = static_cast<const TDbfRecordBuffer&>(buffer);
    // A record being inserted has no place in the cursor's order yet, so the cursor stays where it
    // is.
    if (cursor_ && record.BookmarkFlag != bfInserted) {
        cursor_->SetSequentialRecNo(record.SequentialRecNo);
    }
}

std::int64_t TDbfTable::GetBookmarkData(const dataset::TRecordBuffer& buffer) const
{
    return static_cast<const TDbfRecordBuffer&>(buffer).PhysicalRecNo;
}

void TDbfTable::InternalGotoBookmark(std::int64_t bookmark)
{
    // Bookmarks are physical record numbers with two special cases: 0 is the position before the
    // first record, and 2147483647 or a negative number is the position after the last.
    if (bookmark == 0) {
        InternalFirst();
    } else if (bookmark >= kLastBookmark || bookmark < 0) {
        InternalLast();
    } else if (cursor_ && cursor_->GetPhysicalRecNo() != bookmark) {
        cursor_->SetPhysicalRecNo(static_cast<std::int32_t>(bookmark));
    }
}

void TDbfTable::InternalInitRecord(dataset::TRecordBuffer& buffer)
{
    auto& record = static_cast<TDbfRecordBuffer&>(buffer);
    record.PhysicalRecNo = 0;
    record.SequentialRecNo = 0;
    record.BookmarkFlag = bfInserted;
    // The file supplies the blank record; a table without a file has zero-length buffers and
    // nothing to fill.
    if (dbfFile_ && !record.Record.empty()) {
        dbfFile_->InitRecord(record.Record.data());
    }
}

const TDbfRecordBuffer* TDbfTable::WorkBuffer() const
{
    return static_cast<const TDbfRecordBuffer*>(ActiveBuffer());
}

// ---------------------------------------------------------------- counts and positions

int TDbfTable::RecordCount() const { return cursor_ ? cursor_->GetSequentialRecordCount() : 0; }

int TDbfTable::PhysicalRecordCount() const { return dbfFile_ ? dbfFile_->RecordCount() : 0; }

int TDbfTable::ExactRecordCount()
{
    if (!cursor_) {
        return 0;
    }
    // Counting uses GetRecord, so deleted records and both filters are taken into account, at the
    // cost of walking the whole order. The spare buffer keeps the active one untouched, and the
    // cursor returns to its old place.
    const std::int32_t saved = cursor_->GetSequentialRecNo();
    // First places the cursor before the first record, so the first gmNext fetch lands on it.
    cursor_->First();
    int count = 0;
    while (GetRecord(*spareBuffer_, dataset::gmNext, false) == dataset::grOK) {
        ++count;
    }
    cursor_->SetSequentialRecNo(saved);
    return count;
}

int TDbfTable::DeletedRecordCount()
{
    if (!cursor_) return 0;
    const std::int32_t saved = cursor_->GetSequentialRecNo();
    cursor_->First();
    int count = 0;
    bool acceptable = false;
    const std::uint8_t* bytes = nullptr;
    // Walks the cursor directly instead of through GetRecord, so filters do not matter and hidden
    // deleted records are found. An unreadable record is passed over, while the end of the valid
    // records stops the count.
    while (cursor_->Next()) {
        const TGetResult result = ViewCurrentRecord(*spareBuffer_, bytes, acceptable);
        if (result == dataset::grEOF) break;
        if (result == dataset::grOK && bytes != nullptr && bytes[0] == dbf_format::kRecordDeleted) {
            ++count;
        }
    }
    cursor_->SetSequentialRecNo(saved);
    return count;
}

int TDbfTable::RecNo() const
{
    // The number comes from the active buffer and not from the cursor, which may stand elsewhere
    // after a fetch. A closed table gives 0.
    const TDbfRecordBuffer* buffer = Active() ? WorkBuffer() : nullptr;
    return buffer ? buffer->SequentialRecNo : 0;
}

int TDbfTable::PhysicalRecNo() const
{
    const TDbfRecordBuffer* buffer = Active() ? WorkBuffer() : nullptr;
    // A record being inserted has no physical number yet.
    if (buffer == nullptr || State() == dataset::dsInsert) {
        return -1;
    }
    return buffer->PhysicalRecNo;
}

void TDbfTable::SetRecNo(int value)
{
    CheckBrowseMode();
    if (value == RecNo()) {
        return;
    }
    MoveTo(value, &TVirtualCursor::SetSequentialRecNo);
}

void TDbfTable::SetPhysicalRecNo(int value)
{
    CheckBrowseMode();
    MoveTo(value, &TVirtualCursor::SetPhysicalRecNo);
}

void TDbfTable::MoveTo(int value, void (TVirtualCursor::*place)(std::int32_t))
{
    // The before-scroll handlers run while the old record is still current. Then the cursor moves,
    // Resync refills the buffers, and the scroll event lets linked detail tables take their range
    // from the new record.
    DoBeforeScroll();
    if (cursor_) {
        ((*cursor_).*place)(value);
    }
    Resync();
    DataEvent(dataset::deScroll);
    DoAfterScroll();
}

const std::uint8_t* TDbfTable::CurrentRecord() const
{
    const TDbfRecordBuffer* buffer = WorkBuffer();
    return buffer == nullptr ? nullptr : buffer->Record.data();
}

bool TDbfTable::IsDeleted() const
{
    const TDbfRecordBuffer* buffer = WorkBuffer();
    // With no record to look at the answer is true, so callers need no separate test for an empty
    // table.
    return buffer == nullptr || buffer->Record.empty() ||
           buffer->Record[0] == dbf_format::kRecordDeleted;
}

// ---------------------------------------------------------------- code pages and access

std::int32_t TDbfTable::Translate(std::string_view source, std::span<char> dest, bool toOem)
{
    // A null source gives 0 and leaves dest untouched. An empty text that is not null goes on and
    // gets its terminator.
    if (source.data() == nullptr || dest.empty()) {
        return 0;
    }
    if (OnTranslate) {
        const std::int32_t result = OnTranslate(*this, source, dest, toOem);
        // A handler may return -1 to have the length measured; the search for the zero stops at
        // the end of dest.
        return result == -1 ? static_cast<std::int32_t>(::strnlen(dest.data(), dest.size()))
                            : result;
    }
    // Text ends at its first zero byte, even when the view is longer.
    source = source.substr(0, source.find('\0'));
    TCodePage from = kProgramCodePage;
    TCodePage to = kProgramCodePage;
    if (translationMode_ != tmNoneNeeded && dbfFile_) {
        (toOem ? to : from) = dbfFile_->UseCodePage();
    }
    const std::size_t length = TranslateString(from, to, source, dest);
    // A result of 5 bytes in a 6-byte dest is terminated; in a 5-byte dest it fills the space and
    // has no zero, so callers must use the returned length.
    if (length < dest.size()) {
        dest[length] = '\0';
    }
    return static_cast<std::int32_t>(length);
}

// An index that cannot be kept up to date (missing, unreadable, read-only by choice) would
// go stale with every change.
bool TDbfTable::CanModify() const
{
    // Without a way to translate, text written back could not be put in the table's code page, so
    // changes are refused as for a read-only table.
    return !readOnly_ && translationMode_ != tmNoneAvailable &&
           (!dbfFile_ || dbfFile_->ChangesRefused().empty());
}

void TDbfTable::TryExclusive()
{
    if (!Active() || !dbfFile_) {
        // On a closed table the wish is only noted for the next open.
        exclusive_ = true;
        readOnly_ = false;
        return;
    }
    dbfFile_->TryExclusive();
    // The flags are read back from the file, so they show the access it really has after the
    // attempt and not the access asked for.
    exclusive_ = !dbfFile_->IsSharedAccess();
    readOnly_ = dbfFile_->Mode() == pfReadOnly;
}

void TDbfTable::EndExclusive()
{
    if (!Active() || !dbfFile_) {
        // The read-only setting is left alone here, unlike on an open table, where the file's mode
        // decides it.
        exclusive_ = false;
        return;
    }
    dbfFile_->EndExclusive();
    exclusive_ = !dbfFile_->IsSharedAccess();
    readOnly_ = dbfFile_->Mode() == pfReadOnly;
}

bool TDbfTable::LockTable(bool wait)
{
    CheckActive();
    // A table open without a file has nothing to lock and reports false.
    return dbfFile_ && dbfFile_->LockAllPages(wait);
}

void TDbfTable::UnlockTable()
{
    CheckActive();
    if (dbfFile_) {
        dbfFile_->UnlockAllPages();
    }
}

}  // namespace tessomar::dbf
