// Packing a table in place, restructuring it through a temporary copy, and emptying it.

#include <algorithm>
#include <cstring>

#include "core/file_system.h"
#include "dbf/byte_order.h"
#include "dbf/dbf_file.h"
#include "dbf/dbf_format.h"
#include "dbf/file_swap.h"
#include "dbf/index_file.h"
#include "dbf/table_path.h"

namespace tessomar::dbf {

namespace {

namespace fmt = dbf_format;
using byte_order::PutLE32;
using core::EDbfError;
using core::ftInteger;

constexpr std::int32_t kFoxProMemoBlock = 64;
constexpr std::int32_t kDbaseMemoBlock = 512;

bool IsNumberLetter(char letter) { return letter == 'N' || letter == 'F'; }

// Records written in runs of up to 64 KB: one write for many records. Each record is
// taken in order from Next and filled in place; Flush writes what is pending.
class TRecordRun {
public:
    explicit TRecordRun(TPagedFile& file)
        : file_(file),
          size_(static_cast<std::size_t>(file.RecordSize())),
          capacity_(std::max<std::size_t>(kRunBytes / std::max<std::size_t>(size_, 1), 1)),
          buffer_(capacity_ * size_)
    {
    }

    std::uint8_t* Next()
    {
        if (used_ == capacity_) Flush();
        ++count_;
        return buffer_.data() + size_ * used_++;
    }

    void Flush()
    {
        if (used_ == 0) return;
        file_.ResetError();
        file_.WriteBlock(buffer_.data(), static_cast<std::int32_t>(used_ * size_),
                         file_.CalcPageOffset(first_));
        file_.CheckWritten();
        first_ += static_cast<std::int32_t>(used_);
        used_ = 0;
    }

    std::int32_t Count() const { return count_; }

private:
    static constexpr std::size_t kRunBytes = 65536;

    TPagedFile& file_;
    std::size_t size_;
    std::size_t capacity_;
    std::vector<std::uint8_t> buffer_;
    std::size_t used_ = 0;
    std::int32_t first_ = 1;
    std::int32_t count_ = 0;
};

void RemoveQuietly(const std::string& path)
{
    if (!path.empty()) std::remove(path.c_str());
}

}  // namespace

// Where a field of the new layout takes its bytes from in an old record. Numbers are
// aligned on their decimal point: the digits before the point are right-aligned and the
// decimals cut to the narrower of the two. Leading bytes the new field has no room for
// are `dropped`: a value stands there when they are not blank.
struct TDbfFile::TFieldCopy {
    int Source = -1;
    int Target = -1;
    std::int32_t SourceStart = 0;
    std::int32_t TargetStart = 0;
    std::int32_t Length = 0;
    std::int32_t DroppedStart = 0;
    std::int32_t DroppedLength = 0;
    bool Blob = false;
};

TDbfFile::TFieldCopy TDbfFile::MapField(const TDbfFieldDef& from, const TDbfFieldDef& to)
{
    TFieldCopy copy;
    copy.Source = from.FieldIndex();
    copy.SourceStart = from.Offset();
    copy.TargetStart = to.Offset();
    if (!IsNumberLetter(to.NativeFieldType())) {
        copy.Length = std::min(from.Size(), to.Size());
        return copy;
    }
    // The point counts as one of the integer part's characters only where there are decimals.
    const std::int32_t fromDecimals = IsNumberLetter(from.NativeFieldType()) ? from.Precision() : 0;
    const std::int32_t toDecimals = to.Precision();
    const auto integerWidth = [](std::int32_t size, std::int32_t decimals) {
        return std::max(size - decimals - (decimals > 0 ? 1 : 0), 0);
    };
    const std::int32_t fromInteger = integerWidth(from.Size(), fromDecimals);
    const std::int32_t toInteger = integerWidth(to.Size(), toDecimals);
    copy.Length = std::min(fromInteger, toInteger);
    if (fromDecimals > 0 && toDecimals > 0) copy.Length += 1 + std::min(fromDecimals, toDecimals);
    const std::int32_t shift = fromInteger - toInteger;
    if (shift > 0) {
        copy.DroppedStart = copy.SourceStart;
        copy.DroppedLength = shift;
        copy.SourceStart += shift;
    } else {
        copy.TargetStart -= shift;
    }
    return copy;
}

void TDbfFile::FastPackTable()
{
    if (RecordSize() < 1) return;
    // Records move under the feet of anyone else reading or writing the table.
    CheckExclusiveAccess();
    std::vector<std::uint8_t> record(static_cast<std::size_t>(RecordSize()));
    const auto flagOf = [&](std::int32_t recNo) {
        std::uint8_t flag = 0;
        ReadBlock(&flag, 1, CalcPageOffset(recNo));
        return flag;
    };
    ResetError();
    std::int32_t lower = 1;
    std::int32_t upper = RecordCount();
    std::int32_t kept = upper;
    for (;;) {
        while (lower <= upper && flagOf(lower) == fmt::kRecordActive) ++lower;
        if (lower > upper) {
            kept = upper;
            break;
        }
        while (upper > lower && flagOf(upper) != fmt::kRecordActive) --upper;
        if (upper == lower) {
            kept = lower - 1;
            break;
        }
        ReadRecord(upper, record.data());
        WriteRecord(lower, record.data());
        record[0] = fmt::kRecordDeleted;
        WriteRecord(upper, record.data());
        CheckWritten();
    }
    SetRecordCount(kept);
    PutLE32(Header() + fmt::kRecordCountOffset, static_cast<std::uint32_t>(kept));
    StoreHeader();
    CheckWritten();
    RegenerateIndexes();
}

void TDbfFile::Zap()
{
    // Cutting the file would pull the records from under other users.
    CheckExclusiveAccess();
    ResetError();
    SetRecordCount(0);
    if (HeaderSize() >= fmt::kFixedHeaderSize) {
        PutLE32(Header() + fmt::kRecordCountOffset, 0);
    }
    StoreHeader();
    CheckWritten();
    RegenerateIndexes();
}

void TDbfFile::RestructureTable(TDbfFieldDefs* newDefs, bool pack, TNumberOverflow overflow)
{
    if (RecordSize() < 1 || (newDefs == nullptr && !pack)) return;
    CheckExclusiveAccess();
    if (Mode() == pfMemoryCreate || Mode() == pfMemoryOpen) {
        throw EDbfError("Restructuring needs a table on disk.");
    }
    const std::string table = FileName();
    const std::string oldMemo = memoFile_ ? memoFile_->FileName() : std::string();
    const bool hadMemo = !oldMemo.empty() && core::EntryExists(oldMemo);
    const std::string memoExt = GetMemoExt();

    // A changed layout keeps the old files as a backup: a second name for each, linked
    // before anything changes, so the old table stays whole under its own names until
    // the new one takes them.
    std::vector<std::string> backups;
    std::unique_ptr<TDbfFile> temp;
    std::string tempName;
    try {
        if (newDefs != nullptr) {
            const std::string backup = FreeFileName(table, {memoExt});
            LinkFile(table, backup);
            backups.push_back(backup);
            if (hadMemo) {
                backups.push_back(PathWithoutExtension(backup) + memoExt);
                LinkFile(oldMemo, backups.back());
            }
        }
        tempName = FreeFileName(table, {memoExt, SideFileExt(".mdx")});
        temp = BuildCopy(tempName, newDefs, pack, overflow);
        CheckKeysCompile(*temp);
        TFileSwap swap;
        swap.Renames.emplace_back(tempName, table);
        CopyPermissions(table, tempName);
        if (TMemoFile* memo = temp->MemoFile(); memo != nullptr && memo->Active()) {
            swap.Renames.emplace_back(memo->FileName(),
                                      hadMemo ? oldMemo : PathWithoutExtension(table) + memoExt);
            CopyPermissions(table, memo->FileName());
        } else if (hadMemo) {
            swap.Removals.push_back(oldMemo);
        }
        for (const auto& index : indexFiles_) {
            if (index.get() != mdxFile_) swap.IndexRebuilds.push_back(index->FileName());
        }
        // From here the journal finishes the swap should this process die.
        CommitFileSwap(table, swap);
    } catch (...) {
        if (temp) temp->Close();
        // Once the journal is written the swap belongs to it; before, nothing of it stays.
        if (!core::EntryExists(SwapJournalName(table))) {
            if (!tempName.empty()) {
                RemoveQuietly(tempName);
                RemoveQuietly(PathWithoutExtension(tempName) + memoExt);
            }
            for (const std::string& backup : backups) RemoveQuietly(backup);
        }
        throw;
    }
    // The new files hold the names now; the old ones are closed and the table opened anew,
    // which rebuilds its indexes from the new records and then drops the journal.
    Close();
    temp->Close();
    Open();
}

// The indexes are rebuilt over the new layout when the table opens again: a key expression
// that no longer compiles there (a field it reads was dropped or retyped) would leave a
// table that cannot be opened, so the restructuring is refused before anything changes.
void TDbfFile::CheckKeysCompile(TDbfFile& newLayout) const
{
    for (const auto& index : indexFiles_) {
        for (int tag = 0; tag < index->TagCount(); ++tag) {
            const TIndexTagInfo& info = index->TagInfo(tag);
            try {
                TDbfIndexParser parser(newLayout);
                parser.ParseExpression(info.Expression);
            } catch (const std::exception& e) {
                throw EDbfError("The index " + (info.Name.empty() ? index->FileName() : info.Name) +
                                " (key " + info.Expression + ") does not fit the new fields: " +
                                e.what() + ". Drop it before restructuring.");
            }
        }
    }
}

std::unique_ptr<TDbfFile> TDbfFile::BuildCopy(const std::string& tempName, TDbfFieldDefs* newDefs,
                                              bool pack, TNumberOverflow overflow)
{
    auto temp = std::make_unique<TDbfFile>();
    temp->SetFileName(tempName);
    temp->SetMode(pfExclusiveCreate);
    temp->SetCreateIfMissing(true);
    temp->OnIndexMissing = OnIndexMissing;
    temp->OnLocaleError = OnLocaleError;
    temp->SetDbfVersion(version_);
    temp->SetLanguageId(languageId_);
    temp->Open();
    if (newDefs != nullptr) {
        for (int i = 0; i < newDefs->Count(); ++i) {
            TDbfFieldDef& def = (*newDefs)[i];
            if (def.CopyFrom() >= 0 && def.CopyFrom() < fieldDefs_.Count()) {
                def.SetAutoIncNext(fieldDefs_[def.CopyFrom()].AutoIncNext());
            }
        }
    }
    const std::int32_t memoSize =
        memoFile_ ? memoFile_->RecordSize() : (IsFoxPro() ? kFoxProMemoBlock : kDbaseMemoBlock);
    temp->FinishCreate(newDefs != nullptr ? *newDefs : fieldDefs_, memoSize);

    std::vector<TFieldCopy> copies;
    const TDbfFieldDefs& target = temp->FieldDefs();
    for (int i = 0; i < target.Count(); ++i) {
        const int from = newDefs != nullptr ? (*newDefs)[i].CopyFrom() : i;
        if (from < 0 || from >= fieldDefs_.Count()) continue;
        TFieldCopy copy = MapField(fieldDefs_[from], target[i]);
        copy.Source = from;
        copy.Target = i;
        copy.Blob = target[i].IsBlob() && fieldDefs_[from].IsBlob();
        copies.push_back(copy);
    }

    std::vector<std::uint8_t> source(static_cast<std::size_t>(RecordSize()));
    std::vector<std::uint8_t> blank(static_cast<std::size_t>(temp->RecordSize()));
    temp->InitRecord(blank.data());
    TRecordRun run(*temp);
    const std::int32_t count = RecordCount();
    // The table is read in file order: in large reads rather than one per record.
    const bool bufferAhead = BufferAhead();
    SetBufferAhead(true);
    try {
        for (std::int32_t recNo = 1; recNo <= count; ++recNo) {
            if (ReadRecord(recNo, source.data()) != RecordSize()) {
                throw EDbfError("Record " + std::to_string(recNo) + " of \"" + FileName() +
                                "\" cannot be read whole.");
            }
            if (OnRestructureProgress) OnRestructureProgress(recNo, count);
            if (pack && source[0] == fmt::kRecordDeleted) continue;
            std::uint8_t* dest = run.Next();
            if (newDefs != nullptr) {
                std::copy(blank.begin(), blank.end(), dest);
                dest[0] = source[0];
            } else {
                std::copy(source.begin(), source.end(), dest);
            }
            for (const TFieldCopy& copy : copies) {
                if (copy.Blob) {
                    CopyMemo(*temp, copy, source.data(), blank.data(), dest);
                } else if (newDefs != nullptr) {
                    CopyBytes(target[copy.Target], copy, recNo, overflow, source.data(), dest);
                }
            }
        }
        run.Flush();
    } catch (...) {
        SetBufferAhead(bufferAhead);
        throw;
    }
    SetBufferAhead(bufferAhead);
    const std::int32_t written = run.Count();
    PutLE32(temp->Header() + fmt::kRecordCountOffset, static_cast<std::uint32_t>(written));
    // The table keeps its production index, rebuilt from the new records once in place.
    // (FoxPro tables keep other flags there, which the new header has set for itself.)
    if (!IsFoxPro()) temp->Header()[fmt::kTableFlagsOffset] = Header()[fmt::kTableFlagsOffset];
    temp->StoreHeader();
    temp->CheckWritten();
    if (TMemoFile* memo = temp->MemoFile(); memo != nullptr && memo->Active()) {
        memo->FlushHeader();
        memo->CheckWritten();
    }
    return temp;
}

void TDbfFile::CopyBytes(const TDbfFieldDef& target, const TFieldCopy& copy, std::int32_t recNo,
                         TNumberOverflow overflow, const std::uint8_t* source,
                         std::uint8_t* dest) const
{
    const std::uint8_t* dropped = source + copy.DroppedStart;
    const bool fits = std::all_of(dropped, dropped + copy.DroppedLength,
                                  [](std::uint8_t byte) { return byte == fmt::kBlank; });
    if (!fits) {
        if (overflow == noRefuse) {
            throw EDbfError("Value of field '" + target.FieldName() + "' in record " +
                            std::to_string(recNo) + " does not fit its new width.");
        }
        std::memset(dest + target.Offset(), '*', static_cast<std::size_t>(target.Size()));
        return;
    }
    if (copy.Length > 0) {
        std::memcpy(dest + copy.TargetStart, source + copy.SourceStart,
                    static_cast<std::size_t>(copy.Length));
    }
}

// A memo moves to the new memo file; the record keeps the block number it gets there.
void TDbfFile::CopyMemo(TDbfFile& temp, const TFieldCopy& copy, const std::uint8_t* source,
                        const std::uint8_t* blank, std::uint8_t* dest)
{
    const TDbfFieldDef& target = temp.FieldDefs()[copy.Target];
    std::int32_t block = 0;
    std::int32_t newBlock = 0;
    if (memoFile_ && GetFieldData(copy.Source, ftInteger, source, &block, sizeof block, true) &&
        block > 0) {
        TMemoryStream contents;
        memoFile_->ReadMemo(block, contents);
        if (contents.Size() > 0) {
            temp.MemoFile()->ResetError();
            temp.MemoFile()->WriteMemo(newBlock, 0, contents);
            temp.MemoFile()->CheckWritten();
        }
    }
    if (newBlock > 0) {
        temp.SetFieldData(copy.Target, ftInteger, &newBlock, sizeof newBlock, dest, true);
    } else {
        std::memcpy(dest + target.Offset(), blank + target.Offset(),
                    static_cast<std::size_t>(target.Size()));
    }
}

}  // namespace tessomar::dbf
