// TDbfTable in index order: the index definitions, the order the walks follow, key
// searches, ranges and the indexed Locate.

#include <algorithm>
#include <cstring>

#include "core/errors.h"
#include "dbf/dbf_table.h"
#include "dbf/table_path.h"
#include "dbf/text_case.h"

namespace tessomar::dbf {

using core::EDbfError;
using dataset::TFieldValue;

// Ties the order in which records are walked to the table's index files. FindIndex turns a name
// into an index file and tag, and SelectCursor then replaces cursor_ with a walk over that tag, or
// over physical records when there is none. Key searches and ranges work on the index file beneath
// the current TIndexCursor and do nothing in physical order. LocateByIndex may put another cursor
// in cursor_ for the length of one search. The definitions can only be opened once dbfFile_
// exists, and the saved index name is resolved after them.
void TDbfTable::OpenIndexDefs()
{
    // A production index tag that is missing is made; a .ndx is opened (and made when it
    // is missing and the entry has an expression).
    for (const TDbfIndexDef& def : indexDefs_) {
        dbfFile_->OpenIndex(IndexOpenName(def.IndexFile()), def.SortField(), false, def.Options());
    }
    // Tags that the production index holds but indexDefs_ lacks are added as temporary
    // definitions, so lookups by expression, such as SetIndexFieldNames and LocateByIndex, find
    // them too.
    if (TIndexFile* mdx = dbfFile_->MdxFile()) {
        std::vector<std::string> names;
        mdx->GetIndexNames(names);
        for (const std::string& name : names) {
            const bool listed = std::any_of(
                indexDefs_.begin(), indexDefs_.end(),
                [&](const auto& def) { return def.IndexFile() == AnsiUpperTrimmed(name); });
            if (listed) continue;
            TDbfIndexDef& def = indexDefs_.emplace_back();
            mdx->GetIndexInfo(name, def);
            def.SetTemporary(true);
        }
    }
    const auto [index, tag] = FindIndex(indexName_);
    // A saved name that leads to no index is dropped, and the table opens in physical order.
    if (index == nullptr) indexName_.clear();
    SelectCursor(index, tag, 1);
    if (masterLink_ && index != nullptr) masterLink_->Apply();
}

// A name containing a slash is taken as a path already. Any other is joined directly to
// filePathFull_, which must therefore end in a slash: "/data/" and "cust.ndx" give
// "/data/cust.ndx".
std::string TDbfTable::IndexFilePath(std::string_view name) const
{
    const std::string text(TrimmedBlanks(name));
    return text.find('/') == std::string::npos ? filePathFull_ + text : text;
}

// An extension marks a file, which gets its path; a name without one is a tag name and is only
// trimmed.
std::string TDbfTable::IndexOpenName(std::string_view name) const
{
    return HasExtension(TrimmedBlanks(name)) ? IndexFilePath(name)
                                             : std::string(TrimmedBlanks(name));
}

// Gives a null index and tag -1 when nothing matches. The name is tried as given first, then as a
// path, because OpenIndexFile opens files under their full path. An index that is not an MDX has
// the single tag 0.
std::pair<TIndexFile*, int> TDbfTable::FindIndex(std::string_view name) const
{
    if (!dbfFile_) return {nullptr, -1};
    TIndexFile* index = dbfFile_->GetIndexByName(name);
    if (index == nullptr && HasExtension(TrimmedBlanks(name))) {
        index = dbfFile_->GetIndexByName(IndexFilePath(name));
    }
    if (index == nullptr) return {nullptr, -1};
    return {index, index->IsMdx() ? index->IndexOf(name) : 0};
}

// Destroys the previous cursor, so a pointer taken from IndexCursor() earlier must not be used
// afterwards. A record number of zero or less starts at the first record of the new order.
void TDbfTable::SelectCursor(TIndexFile* index, int tag, std::int32_t recNo)
{
    if (index != nullptr) {
        index->SelectIndex(tag);
        cursor_ = std::make_unique<TIndexCursor>(index, tag);
    } else {
        cursor_ = std::make_unique<TDbfCursor>(dbfFile_.get());
    }
    if (recNo > 0) {
        cursor_->SetPhysicalRecNo(recNo);
    } else {
        cursor_->First();
    }
}

// Null means that the table is walked in physical order; the key and range methods use this as
// their test.
TIndexCursor* TDbfTable::IndexCursor() const { return dynamic_cast<TIndexCursor*>(cursor_.get()); }

TIndexFile* TDbfTable::IndexFile() const
{
    TIndexCursor* cursor = IndexCursor();
    return cursor == nullptr ? nullptr : &cursor->IndexFile();
}

void TDbfTable::SetIndexName(std::string_view name)
{
    const std::string wanted(TrimmedBlanks(name));
    // On a closed table the name is only remembered, and OpenIndexDefs resolves it later.
    if (!Active() || !dbfFile_) {
        indexName_ = wanted;
        return;
    }
    CheckBrowseMode();
    const auto [index, tag] = FindIndex(wanted);
    // PhysicalRecNo() is read before the old cursor goes, so the new order starts from the same
    // record. An unknown name raises nothing here: it selects physical order and leaves indexName_
    // empty.
    SelectCursor(index, tag, PhysicalRecNo());
    indexName_ = index == nullptr ? std::string() : wanted;
    Resync();
    DataEvent(dataset::deDataSetChange);
}

void TDbfTable::SetIndexOrder(std::string_view name)
{
    const std::string wanted(TrimmedBlanks(name));
    if (wanted.empty()) {
        SetIndexName({});
        return;
    }
    CheckActive();
    // Unlike SetIndexName, this opens an index file that is not open yet, then looks it up again
    // and raises if it is still not found.
    if (FindIndex(wanted).first == nullptr && HasExtension(wanted)) OpenIndexFile(wanted);
    const auto [index, tag] = FindIndex(wanted);
    if (index == nullptr) {
        throw EDbfError("Index \"" + wanted + "\" is not an index of \"" + FullTableName() + "\".");
    }
    index->SelectIndex(tag);  // raises for a tag that cannot be used
    SetIndexName(wanted);
}

// Empty when no definition carries the current index name, as in physical order.
std::string TDbfTable::IndexFieldNames() const
{
    for (const TDbfIndexDef& def : indexDefs_) {
        if (def.IndexFile() == indexName_) return def.SortField();
    }
    return {};
}

// The first definition with exactly this expression wins. A blank or unmatched expression selects
// physical order.
void TDbfTable::SetIndexFieldNames(std::string_view expression)
{
    const std::string wanted = AnsiUpperTrimmed(expression);
    for (const TDbfIndexDef& def : indexDefs_) {
        if (!wanted.empty() && def.SortField() == wanted) {
            SetIndexName(def.IndexFile());
            return;
        }
    }
    SetIndexName({});
}

// Opens the file without making it the current order; SetIndexOrder does both.
void TDbfTable::OpenIndexFile(std::string_view name)
{
    CheckActive();
    if (dbfFile_) dbfFile_->OpenIndex(IndexFilePath(name));
}

void TDbfTable::CloseIndexFile(std::string_view name)
{
    CheckActive();
    const auto [index, tag] = FindIndex(name);
    // The production index is left open without an error, as is a name that matches nothing.
    if (index == nullptr || index == dbfFile_->MdxFile()) return;
    // The cursor refers to the index file, so the table must leave that order before the file is
    // closed.
    if (IndexFile() == index) SetIndexName({});
    dbfFile_->CloseIndex(index->FileName());
}

// Adds to the list without clearing it: tag names for an MDX, the bare file name for other
// indexes.
void TDbfTable::GetIndexNames(std::vector<std::string>& names) const
{
    if (!dbfFile_) return;
    for (const auto& index : dbfFile_->IndexFiles()) {
        if (index->IsMdx()) {
            index->GetIndexNames(names);
        } else {
            const std::string& path = index->FileName();
            // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole name
            // is kept.
            names.push_back(path.substr(path.find_last_of('/') + 1));
        }
    }
}

void TDbfTable::ValueToKey(TIndexCursor& cursor, const TFieldValue& value, bool translate,
                           std::vector<std::uint8_t>& key)
{
    TFieldValue translated = value;
    if (translate && cursor.IndexFile().KeyKind() == ikCharacter) {
        const std::string text = dataset::ValueToText(value);
        // Translated text may grow, so there is room for four bytes for each source byte and one
        // more. A negative length from Translate counts as empty text.
        std::vector<char> dest(text.size() * 4 + 1);
        const std::int32_t length = Translate(text, dest, true);
        translated = std::string(dest.data(), static_cast<std::size_t>(std::max(length, 0)));
    }
    const std::uint8_t* bytes = cursor.VariantToBuffer(translated);
    // The key is copied out and is KeyLen() bytes long whatever the length of the value.
    key.assign(bytes, bytes + cursor.IndexFile().KeyLen());
}

bool TDbfTable::SearchKey(const TFieldValue& value, TSearchKeyType kind, bool translate)
{
    CheckBrowseMode();
    TIndexCursor* cursor = IndexCursor();
    if (cursor == nullptr) return false;
    std::vector<std::uint8_t> key;
    ValueToKey(*cursor, value, translate, key);
    DoBeforeScroll();
    // A search that fails here leaves the handlers unbalanced by design of the order:
    // DoBeforeScroll has run, DoAfterScroll has not.
    if (!cursor->IndexFile().SearchKey(key.data(), kind)) return false;
    Resync();
    DataEvent(dataset::deScroll);
    DoAfterScroll();
    if (Eof()) return false;
    // Resync may settle on a record other than the one the index found, so the current key is
    // compared again. A negative result counts as a current key beyond the one sought: it
    // satisfies both "greater" kinds, while zero satisfies only stEqual and stGreaterEqual.
    const int match = cursor->IndexFile().MatchKey(key.data());
    return kind == stEqual ? match == 0 : (kind == stGreaterEqual ? match <= 0 : match < 0);
}

void TDbfTable::SetRange(const TFieldValue& low, const TFieldValue& high, bool translate,
                         bool highPrefix)
{
    TIndexCursor* cursor = IndexCursor();
    // Two null bounds leave a range already set as it is; CancelRange is what removes one. A
    // single null bound leaves that side open and is passed on as a null pointer.
    if (cursor == nullptr || (dataset::IsNullValue(low) && dataset::IsNullValue(high))) return;
    std::vector<std::uint8_t> lowKey;
    std::vector<std::uint8_t> highKey;
    if (!dataset::IsNullValue(low)) ValueToKey(*cursor, low, translate, lowKey);
    if (!dataset::IsNullValue(high)) ValueToKey(*cursor, high, translate, highKey);
    // With highPrefix the length of the high text goes along, so "AB" passes 2.
    const auto prefix =
        highPrefix ? static_cast<std::int32_t>(dataset::ValueToText(high).size()) : 0;
    cursor->IndexFile().SetRange(lowKey.empty() ? nullptr : lowKey.data(),
                                 highKey.empty() ? nullptr : highKey.data(), prefix);
    // The current record may lie outside the new range, so the walk restarts at its first record.
    First();
}

void TDbfTable::CancelRange()
{
    TIndexCursor* cursor = IndexCursor();
    if (cursor == nullptr) return;
    cursor->IndexFile().CancelRange();
    First();
}

// The raw key of the current record, KeyLen() bytes whatever they contain; empty in physical order
// or without a current record.
std::string TDbfTable::ExtractKey()
{
    TIndexFile* index = IndexFile();
    const std::uint8_t* record = CurrentRecord();
    if (index == nullptr || record == nullptr) return {};
    const std::uint8_t* key = index->ExtractKeyFromBuffer(record);
    return std::string(reinterpret_cast<const char*>(key),
                       static_cast<std::size_t>(index->KeyLen()));
}

int TDbfTable::GetKeySize() const
{
    const TIndexFile* index = IndexFile();
    return index == nullptr ? 0 : index->KeyLen();
}

// A key search stands in for the walk when an index is on exactly the searched field: the
// current order's, else the first listed one's. Case-insensitive searches walk.
std::optional<bool> TDbfTable::LocateByIndex(std::string_view keyFields,
                                             const std::vector<TFieldValue>& values,
                                             TLocateOptions options)
{
    // An empty optional tells the caller that no key search was made, whereas false is a final
    // "not found".
    if (values.size() != 1 || (options & loCaseInsensitive) != 0) return std::nullopt;
    // An empty partial value matches every record: the walk finds the first.
    if ((options & loPartialKey) != 0 && dataset::ValueToText(values[0]).empty()) {
        return std::nullopt;
    }
    const std::string expression = AnsiUpperTrimmed(keyFields);
    std::unique_ptr<TVirtualCursor> search;
    // The whole expression must equal the field name in upper case: " name " can use an index on
    // NAME, but not one on UPPER(NAME).
    if (TIndexCursor* current = IndexCursor();
        current == nullptr || AnsiUpperTrimmed(current->IndexFile().Expression()) != expression) {
        const auto def = std::find_if(indexDefs_.begin(), indexDefs_.end(),
                                      [&](const auto& d) { return d.SortField() == expression; });
        if (def == indexDefs_.end()) return std::nullopt;
        const auto [index, tag] = FindIndex(def->IndexFile());
        // A tag with a recorded error is not searched; the walk answers instead.
        if (index == nullptr || !index->TagInfo(tag).Error.empty()) return std::nullopt;
        search = std::make_unique<TIndexCursor>(index, tag);
    }
    // The search runs on `search` in the cursor's place; the table's cursor comes back.
    if (search) std::swap(search, cursor_);
    // Puts the table's cursor back on every way out, exceptions included. It is declared after
    // `search`, so it is destroyed first, while both slots still exist.
    struct TRestore {
        std::unique_ptr<TVirtualCursor>& Slot;
        std::unique_ptr<TVirtualCursor>& Saved;
        ~TRestore()
        {
            if (Saved) std::swap(Slot, Saved);
        }
    } restore{cursor_, search};
    // The cast holds because cursor_ is now either the index cursor that passed the test above or
    // the one just made.
    auto& cursor = static_cast<TIndexCursor&>(*cursor_);
    TIndexFile& index = cursor.IndexFile();
    std::vector<std::uint8_t> key;
    ValueToKey(cursor, values[0], false, key);
    // A partial key matches the keys that begin with the value's text.
    const bool partial = (options & loPartialKey) != 0 && index.KeyKind() == ikCharacter;
    // "Sm" on a 20-byte key compares 2 bytes; a value longer than the key is held to the key's
    // length.
    const int compared =
        partial ? static_cast<int>(std::min(dataset::ValueToText(values[0]).size(), key.size()))
                : static_cast<int>(key.size());
    // A partial key may not exist as a whole key, so the search goes to the first key at or after
    // it, where those beginning with it start.
    if (!index.SearchKey(key.data(), partial ? stGreaterEqual : stEqual)) return false;
    bool acceptable = false;
    // Reading into the spare buffer leaves the active record alone. If the record found is not
    // accepted, the next accepted one is taken, and its key may differ, hence the comparison
    // below.
    if (GetRecord(*spareBuffer_, dataset::gmCurrent, false) == dataset::grOK) acceptable = true;
    if (!acceptable && GetRecord(*spareBuffer_, dataset::gmNext, false) != dataset::grOK) {
        return false;
    }
    const std::uint8_t* found = index.ExtractKeyFromBuffer(spareBuffer_->Record.data());
    const bool match =
        partial ? CompareCharacterKeys(index.Collation(), key.data(), found, compared) == 0
                : index.CompareKeys(key.data(), found) == 0;
    if (!match) return false;
    const std::int32_t recNo = spareBuffer_->PhysicalRecNo;
    // At this point `search` holds the table's own cursor, which must stand on the found record
    // when it is swapped back.
    if (search) search->SetPhysicalRecNo(recNo);
    return true;
}

TDbfTable* TDbfTable::MasterSource() const
{
    return masterLink_ ? &masterLink_->Master() : nullptr;
}

void TDbfTable::SetMasterSource(TDbfTable* master)
{
    // Setting the same master again keeps the existing link and its range.
    if (master == MasterSource()) return;
    masterLink_.reset();
    if (master != nullptr) {
        masterLink_ = std::make_unique<TDbfMasterLink>(*this, *master, masterFields_);
        if (Active()) masterLink_->Apply();
    } else if (Active()) {
        // Without a master the range goes too, so the walk covers the whole order again.
        CancelRange();
    }
}

void TDbfTable::SetMasterFields(std::string_view expression)
{
    masterFields_ = TrimmedBlanks(expression);
    if (TDbfTable* master = MasterSource()) {
        // The link receives the expression when it is constructed, so a new expression needs a new
        // link. Without a master the text just waits for SetMasterSource.
        masterLink_ = std::make_unique<TDbfMasterLink>(*this, *master, masterFields_);
        if (Active()) masterLink_->Apply();
    }
}

}  // namespace tessomar::dbf
