/*
 * Keeps a text file as a list of lines in memory and presents it to the dataset base class as
 * records. InternalOpen fills the list from the file, or keeps the lines LoadFromStream put there,
 * then numbers them and derives the fields; InternalClose writes the list back if changes are
 * pending. In between, current_ is the position that GetRecord moves and that posting and deleting
 * work at. Positions shift when lines come and go, so a buffer also carries the id of its line, by
 * which IndexOfId finds it again.
 */
#include "sdf/fixed_width_dataset.h"

#include <cstdio>
#include <istream>
#include <iterator>
#include <ostream>

#include "core/file_system.h"
#include "core/text.h"
#include "dataset/errors.h"
#include "sdf/sdf_format.h"
#include "sdf/text_file.h"

namespace tessomar::sdf {

using namespace dataset;

namespace {

// The current or a fetched record: its image and the id of the line it came from
// (0 for a new record), with the line's index as a hint to find it again quickly.
struct TSdfBuffer : TRecordBuffer {
    explicit TSdfBuffer(std::shared_ptr<const TImageLayout> layout) : Image(std::move(layout)) {}
    std::unique_ptr<TRecordBuffer> Clone() const override
    {
        return std::make_unique<TSdfBuffer>(*this);
    }
    TRecordImage Image;
    std::int64_t LineId = 0;
    int Index = -1;
};

// The cast is unchecked: it relies on buffers having been made by AllocRecordBuffer or cloned from
// one that was.
TSdfBuffer& AsSdf(TRecordBuffer& buffer) { return static_cast<TSdfBuffer&>(buffer); }

const TSdfBuffer& AsSdf(const TRecordBuffer& buffer)
{
    return static_cast<const TSdfBuffer&>(buffer);
}

}  // namespace

TFixedWidthDataSet::TFixedWidthDataSet() = default;

TFixedWidthDataSet::~TFixedWidthDataSet()
{
    // Closing may write the file and fail, and an exception leaving a destructor would end the
    // program.
    try {
        Close();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
    }
}

void TFixedWidthDataSet::SetFileName(const std::string& value)
{
    CheckInactive();
    fileName_ = value;
}

void TFixedWidthDataSet::SetFileMustExist(bool value)
{
    CheckInactive();
    fileMustExist_ = value;
}

void TFixedWidthDataSet::SetReadOnly(bool value)
{
    CheckInactive();
    readOnly_ = value;
}

void TFixedWidthDataSet::SetTrimSpace(bool value)
{
    CheckInactive();
    trimSpace_ = value;
}

void TFixedWidthDataSet::SetSchema(const std::vector<std::string>& value)
{
    CheckInactive();
    schema_ = value;
}

void TFixedWidthDataSet::SetCreateMode(mode_t value)
{
    CheckInactive();
    createMode_ = value;
}

void TFixedWidthDataSet::AddFirstLine(std::string text)
{
    // The id 0 is provisional; InternalOpen numbers the lines after PrepareSchema, the step in
    // which a header may be added.
    lines_.insert(lines_.begin(), TLine{std::move(text), 0});
}

void TFixedWidthDataSet::ResetStore()
{
    // File name, schema and the other settings stay, so the dataset can be opened again.
    lines_.clear();
    current_ = -1;
    lastId_ = 0;
    changesPending_ = false;
    fromStream_ = false;
    layout_.reset();
}

void TFixedWidthDataSet::InternalOpen()
{
    current_ = -1;
    changesPending_ = false;
    try {
        // Lines loaded from a stream are already in the list, and reading the file would replace
        // them.
        if (!fromStream_) {
            if (!fileMustExist_ && !core::FileExists(fileName_))
                CreateEmptyFile(fileName_, createMode_);
            std::vector<std::string> texts = ReadLines(fileName_);
            lines_.clear();
            lines_.reserve(texts.size());
            for (std::string& text : texts) lines_.push_back({std::move(text), 0});
        }
        // This has to come before the numbering and the field definitions, since it may insert a
        // line and change the schema.
        PrepareSchema();
        // Ids start at 1, which leaves 0 to mean a record that has no line yet.
        for (size_t i = 0; i < lines_.size(); ++i) lines_[i].Id = static_cast<std::int64_t>(i) + 1;
        lastId_ = static_cast<std::int64_t>(lines_.size());

        std::vector<int> widths;
        FieldDefs().Clear();
        for (const TSchemaField& field : FieldsFromSchema(schema_, Texts())) {
            FieldDefs().Add(field.Name, core::ftString, field.Width);
            widths.push_back(field.Width);
        }
        // Buffers share the layout, so one that outlives the closing still has a valid layout
        // after ResetStore lets go of it.
        layout_ = std::make_shared<const TImageLayout>(std::move(widths));
    } catch (...) {
        // A failed open leaves no half-filled store behind, nor the mark that the lines came from
        // a stream.
        ResetStore();
        throw;
    }
}

void TFixedWidthDataSet::InternalClose()
{
    // The guard's destructor clears the store whether the write below succeeds or throws, after
    // Texts() has been taken from it.
    struct Reset {
        TFixedWidthDataSet& Dataset;
        ~Reset() { Dataset.ResetStore(); }
    } reset{*this};
    if (!readOnly_ && changesPending_) WriteLinesAtomically(fileName_, Texts(), createMode_);
}

std::unique_ptr<TRecordBuffer> TFixedWidthDataSet::AllocRecordBuffer()
{
    return std::make_unique<TSdfBuffer>(layout_);
}

// The position lies before the first line, so that a following gmNext reads the first record;
// InternalLast likewise goes one past the last line for gmPrior.
void TFixedWidthDataSet::InternalFirst() { current_ = -1; }

void TFixedWidthDataSet::InternalLast() { current_ = static_cast<int>(lines_.size()); }

TGetResult TFixedWidthDataSet::GetRecord(TRecordBuffer& buffer, TGetMode mode, bool doCheck)
{
    const int n = static_cast<int>(lines_.size());
    const int offset = HeaderOffset();
    TSdfBuffer& record = AsSdf(buffer);
    for (;;) {
        switch (mode) {
            case gmNext: {
                const int next = std::max(current_ + 1, offset);
                if (next > n - 1) return grEOF;
                current_ = next;
                break;
            }
            case gmPrior:
                if (current_ <= offset) return grBOF;
                // From past the end the step leads to the last line: with 3 lines, position 3
                // becomes 2.
                current_ = std::min(current_, n) - 1;
                break;
            case gmCurrent:
                if (current_ < offset || current_ >= n) {
                    if (doCheck) throw EDatabaseError("No Records");
                    return grError;
                }
                break;
        }
        StoreToBuf(lines_[current_].Text, record.Image);
        // Id and index are stored before the filter runs, so the buffer it looks at is complete; a
        // refusal sends the loop on in the direction of the mode.
        record.LineId = lines_[current_].Id;
        record.Index = current_;
        if (FilterRecord(buffer)) return grOK;
        // A refused record at the current position moves the position on.
        if (mode == gmCurrent) mode = gmNext;
    }
}

std::vector<std::string> TFixedWidthDataSet::Texts() const
{
    std::vector<std::string> texts;
    texts.reserve(lines_.size());
    for (const TLine& line : lines_) texts.push_back(line.Text);
    return texts;
}

int TFixedWidthDataSet::IndexOfId(std::int64_t id, int hint) const
{
    // The hint is right as long as no line before it came or went. If one was deleted, the line
    // with hint 5 now sits at 4, the id at 5 no longer matches, and the search below finds it.
    if (hint >= 0 && hint < static_cast<int>(lines_.size()) && lines_[hint].Id == id) return hint;
    for (size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].Id == id) return static_cast<int>(i);
    return -1;
}

void TFixedWidthDataSet::InternalSetToRecord(const TRecordBuffer& buffer)
{
    const TSdfBuffer& record = AsSdf(buffer);
    const int index = IndexOfId(record.LineId, record.Index);
    // A new record has id 0, which matches no line of an open dataset, so the position stays where
    // it was.
    if (index >= 0) current_ = index;
}

std::int64_t TFixedWidthDataSet::GetBookmarkData(const TRecordBuffer& buffer) const
{
    return AsSdf(buffer).LineId;
}

void TFixedWidthDataSet::InternalGotoBookmark(std::int64_t bookmark)
{
    const int index = IndexOfId(bookmark, -1);
    // The line of a bookmark may have been deleted since; ids are not given out twice while the
    // dataset is open, so another line cannot be taken for it.
    if (index < 0) throw EDatabaseError("Bookmark not found");
    current_ = index;
}

void TFixedWidthDataSet::InternalInitRecord(TRecordBuffer& buffer)
{
    TSdfBuffer& record = AsSdf(buffer);
    record.Image.Reset('\0');
    record.LineId = 0;
    record.Index = -1;
}

void TFixedWidthDataSet::InternalPost()
{
    TSdfBuffer& record = AsSdf(*ActiveBuffer());
    std::string text = BufToStore(record.Image);
    const int n = static_cast<int>(lines_.size());
    if (State() == dsEdit) {
        const int index = IndexOfId(record.LineId, record.Index);
        if (index < 0) throw EDatabaseError("Bookmark not found");
        // The line keeps its id when its text is replaced, so bookmarks to it still hold.
        lines_[index].Text = std::move(text);
        current_ = index;
    } else if (Appending() || current_ < 0 || current_ >= n) {
        lines_.push_back({std::move(text), ++lastId_});
        // The count n was taken before the line was added, so it is now the index of the new line.
        current_ = n;
    } else {
        // Before the line read last, but never before the header line.
        current_ = std::max(current_, HeaderOffset());
        // The new line takes the current position and pushes the old one down: inserting at 1 into
        // ids 1, 2, 3 gives 1, 4, 2, 3.
        lines_.insert(lines_.begin() + current_, TLine{std::move(text), ++lastId_});
    }
    changesPending_ = true;
}

void TFixedWidthDataSet::InternalDelete()
{
    if (current_ < 0 || current_ >= static_cast<int>(lines_.size())) return;
    lines_.erase(lines_.begin() + current_);
    // The next line has moved into the gap, so the position stays unless the last line went:
    // deleting index 2 of 3 leads to 1, deleting the sole line to -1.
    if (current_ > static_cast<int>(lines_.size()) - 1) --current_;
    changesPending_ = true;
}

TFieldValue TFixedWidthDataSet::GetFieldData(const TField& field) const
{
    const TRecordBuffer* buffer = ActiveBuffer();
    if (!buffer) return std::monostate{};
    std::optional<std::string> text = AsSdf(*buffer).Image.FieldText(field.Index(), !trimSpace_);
    if (!text) return std::monostate{};
    // For a text of blanks alone the search gives npos, and adding 1 wraps it to 0, so the whole
    // text is erased and the value is empty, not null.
    if (trimSpace_) text->erase(text->find_last_not_of(' ') + 1);
    return std::move(*text);
}

void TFixedWidthDataSet::SetFieldData(const TField& field, const TFieldValue& value)
{
    AsSdf(*ActiveBuffer()).Image.WriteField(field.Index(), ValueToText(value));
}

void TFixedWidthDataSet::StoreToBuf(const std::string& line, TRecordImage& image) const
{
    image.FromRawLine(line);
}

std::string TFixedWidthDataSet::BufToStore(const TRecordImage& image) const
{
    return image.ToRawLine();
}

// Counts stored lines, so a header line and records the filter refuses are included.
int TFixedWidthDataSet::RecordCount() const { return static_cast<int>(lines_.size()); }

int TFixedWidthDataSet::RecNo() const
{
    // While the filter looks at a candidate, its position is all there is.
    if (State() == dsFilter) return current_ + 1;
    const TRecordBuffer* buffer = ActiveBuffer();
    // Having no buffer and holding a new record both give id 0 and so the answer -1.
    const std::int64_t id = buffer ? AsSdf(*buffer).LineId : 0;
    return id > 0 ? static_cast<int>(id) : -1;
}

void TFixedWidthDataSet::SetRecNo(int value)
{
    CheckBrowseMode();
    // Record numbers run from 1 to the number of lines; the last one is reachable too.
    if (value < 0 || value > static_cast<int>(lines_.size()) || value == RecNo()) return;
    DoBeforeScroll();
    // The number is turned into a zero-based index, 3 into 2, and Resync then reads from there;
    // the notifications must enclose the move.
    current_ = value - 1;
    Resync();
    DataEvent(deScroll);
    DoAfterScroll();
}

void TFixedWidthDataSet::RereadCurrent()
{
    if (!Active()) return;
    // Lines may have been removed, so the position is pulled back to the last one, or to -1 when
    // none is left.
    if (current_ >= static_cast<int>(lines_.size())) current_ = static_cast<int>(lines_.size()) - 1;
    Resync();
    DataEvent(deDataSetChange);
}

void TFixedWidthDataSet::SaveFileAs(const std::string& fileName)
{
    // A closed dataset holds no lines: saving it would empty the file.
    CheckActive();
    WriteLinesAtomically(fileName, Texts(), createMode_);
    // Name and pending mark change only after the write went through; if it throws, the changes
    // still belong to the old file.
    fileName_ = fileName;
    changesPending_ = false;
}

void TFixedWidthDataSet::RemoveBlankRecords()
{
    if (Active()) CheckBrowseMode();
    // The position may differ from the record shown, so it is first set to that record's line,
    // which the loop then keeps track of.
    if (const TRecordBuffer* buffer = ActiveBuffer()) InternalSetToRecord(*buffer);
    // Going backwards, an erased line shifts only lines already looked at.
    for (int i = static_cast<int>(lines_.size()) - 1; i >= 0; --i) {
        if (!IsBlankLine(lines_[i].Text)) continue;
        lines_.erase(lines_.begin() + i);
        // With the position at 5 and blank lines at 1 and 3, it drops to 4 and then to 3, still on
        // the same line.
        if (current_ > i) --current_;
        changesPending_ = true;
    }
    RereadCurrent();
}

void TFixedWidthDataSet::RemoveExtraColumns()
{
    CheckBrowseMode();
    // It writes the file at once, which a read-only dataset never does.
    CheckCanModify();
    TRecordImage image(layout_);
    for (int i = static_cast<int>(lines_.size()) - 1; i >= 0; --i) {
        // One image serves all lines, the header included; both calls are virtual, so a
        // descendant's own format decides what is kept.
        StoreToBuf(lines_[i].Text, image);
        lines_[i].Text = BufToStore(image);
    }
    WriteLinesAtomically(fileName_, Texts(), createMode_);
    RereadCurrent();
}

void TFixedWidthDataSet::LoadFromStream(std::istream* stream)
{
    if (!stream) throw EDatabaseError("Invalid Stream Assigned (Load From Stream");
    // Closing comes before the lines are filled in, because it writes pending changes and its
    // reset would drop both the new lines and the stream mark.
    Close();
    // A stream read before may carry a fail state, under which seeking would not work.
    stream->clear();
    stream->seekg(0);
    const std::string data{std::istreambuf_iterator<char>(*stream),
                           std::istreambuf_iterator<char>()};
    lines_.clear();
    for (std::string& text : SplitLines(data)) lines_.push_back({std::move(text), 0});
    // Tells InternalOpen, reached through Open, to use these lines and not read the file.
    fromStream_ = true;
    Open();
}

void TFixedWidthDataSet::SaveToStream(std::ostream* stream) const
{
    if (!stream) throw EDatabaseError("Invalid Stream Assigned (Save To Stream");
    *stream << core::JoinLines(Texts());
}

}  // namespace tessomar::sdf
