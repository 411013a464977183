/*
 * Tests the general dataset through TRowsDataSet, a small descendant that keeps its rows in a
 * vector and answers the hooks of the base class. The base keeps the state and decides when to
 * read, post or cancel; the hooks move one cursor and copy rows into and out of record buffers.
 * Field values therefore come from the active buffer and reach the rows only when a post runs. The
 * tests drive the public methods, then look at the rows, the fields and the events an observer
 * recorded.
 */
#include "dataset/dataset.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "dataset/errors.h"

namespace tessomar::dataset {
namespace {

using core::ftBoolean;
using core::ftFloat;
using core::ftInteger;
using core::ftString;
using testing::ElementsAre;
using testing::ThrowsMessage;

// A dataset over rows in memory, answering the hooks in the simplest way.
class TRowsDataSet : public TDataSet {
public:
    // The storage itself, public so that a test can fill it before Open and see what a post has
    // written. A row holds its values in the order of the definitions in InternalOpen.
    std::vector<std::vector<TFieldValue>> Rows;
    // Makes InternalClose throw, for the test of a close that fails halfway.
    bool FailClose = false;

    int RecordCount() const override { return static_cast<int>(Rows.size()); }
    int RecNo() const override
    {
        // Record numbers count from 1. A new record's buffer has Row -1 and so gives 0, while no
        // buffer at all gives -1.
        const TRecordBuffer* buffer = ActiveBuffer();
        return buffer ? static_cast<const Buffer*>(buffer)->Row + 1 : -1;
    }
    void SetRecNo(int) override {}

protected:
    // A copy of one row with its index in Rows. The index lets the dataset find the row again from
    // the buffer alone, for a bookmark or for posting an edit.
    struct Buffer : TRecordBuffer {
        std::unique_ptr<TRecordBuffer> Clone() const override
        {
            return std::make_unique<Buffer>(*this);
        }
        std::vector<TFieldValue> Values;
        int Row = -1;
    };

    void InternalOpen() override
    {
        // Cleared first, so that opening the dataset again does not add the four definitions a
        // second time.
        FieldDefs().Clear();
        FieldDefs().Add("Name", ftString, 10);
        FieldDefs().Add("Count", ftInteger);
        FieldDefs().Add("Price", ftFloat);
        FieldDefs().Add("Ok", ftBoolean);
    }
    void InternalClose() override
    {
        if (FailClose) throw EDatabaseError("cannot save");
    }
    std::unique_ptr<TRecordBuffer> AllocRecordBuffer() override
    {
        return std::make_unique<Buffer>();
    }
    // The cursor goes before the first row and not onto it, because gmNext moves before it reads:
    // from -1 it lands on row 0. InternalLast mirrors this for gmPrior.
    void InternalFirst() override { cursor_ = -1; }
    void InternalLast() override { cursor_ = static_cast<int>(Rows.size()); }
    // Moves the cursor as the mode asks and copies the row there into the buffer, going on in the
    // same direction until the filter accepts one. Running off an end parks the cursor at -1 or
    // Rows.size(), so repeated calls do not drift further and one step back finds the nearest row.
    TGetResult GetRecord(TRecordBuffer& buffer, TGetMode mode, bool) override
    {
        for (;;) {
            if (mode == gmNext && ++cursor_ >= static_cast<int>(Rows.size())) {
                cursor_ = static_cast<int>(Rows.size());
                return grEOF;
            }
            if (mode == gmPrior && --cursor_ < 0) {
                cursor_ = -1;
                return grBOF;
            }
            // Catches gmCurrent with the cursor parked at an end, as in an empty dataset.
            if (cursor_ < 0 || cursor_ >= static_cast<int>(Rows.size())) return grError;
            auto& b = static_cast<Buffer&>(buffer);
            // The buffer is filled before the filter is asked, since the filter judges the
            // candidate by its field values.
            b.Values = Rows[cursor_];
            b.Row = cursor_;
            if (FilterRecord(buffer)) return grOK;
            // A current row that the filter rejects turns into a search forward. Without the
            // change of mode the loop would test the same row forever.
            if (mode == gmCurrent) mode = gmNext;
        }
    }
    void InternalSetToRecord(const TRecordBuffer& buffer) override
    {
        cursor_ = static_cast<const Buffer&>(buffer).Row;
    }
    // The row index serves as the bookmark, so it means the same record only while no row before
    // it is inserted or deleted.
    std::int64_t GetBookmarkData(const TRecordBuffer& buffer) const override
    {
        return static_cast<const Buffer&>(buffer).Row;
    }
    void InternalGotoBookmark(std::int64_t bookmark) override
    {
        cursor_ = static_cast<int>(bookmark);
    }
    void InternalInitRecord(TRecordBuffer& buffer) override
    {
        auto& b = static_cast<Buffer&>(buffer);
        // Four nulls, one for each field of InternalOpen, because GetFieldData and SetFieldData
        // index the values without checking the size.
        b.Values.assign(4, std::monostate{});
        b.Row = -1;
    }
    // An edit overwrites the row its buffer came from. A new record goes to the end when appending
    // or when the cursor stands on no row, and otherwise in front of the row at the cursor. In
    // each case the cursor ends on the posted record; after the insert it needs no change, as the
    // new row has taken that index.
    void InternalPost() override
    {
        auto& b = static_cast<Buffer&>(*ActiveBuffer());
        if (State() == dsEdit) {
            Rows[b.Row] = b.Values;
            cursor_ = b.Row;
        } else if (Appending() || cursor_ < 0 || cursor_ >= static_cast<int>(Rows.size())) {
            Rows.push_back(b.Values);
            cursor_ = static_cast<int>(Rows.size()) - 1;
        } else {
            Rows.insert(Rows.begin() + cursor_, b.Values);
        }
    }
    void InternalDelete() override
    {
        Rows.erase(Rows.begin() + cursor_);
        // The rows after the erased one move down, so the cursor already stands on the next
        // record. Only when the last row went must it step back, to -1 if none is left.
        if (cursor_ >= static_cast<int>(Rows.size())) --cursor_;
    }
    TFieldValue GetFieldData(const TField& field) const override
    {
        const TRecordBuffer* buffer = ActiveBuffer();
        if (!buffer) return std::monostate{};
        return static_cast<const Buffer*>(buffer)->Values[field.Index()];
    }
    // Writes to the buffer alone. The stored row changes in InternalPost, so a cancelled edit
    // leaves Rows as they were.
    void SetFieldData(const TField& field, const TFieldValue& value) override
    {
        static_cast<Buffer*>(ActiveBuffer())->Values[field.Index()] = value;
    }

private:
    // An index into Rows, or -1 before the first row and Rows.size() after the last.
    int cursor_ = -1;
};

// Records what a bound view is told.
struct TRecordingObserver : TDataObserver {
    std::vector<TDataEvent> Events;
    void DataEvent(TDataEvent event, const TField*) override { Events.push_back(event); }
};

// Row i holds "r" and i, the number i, 1.5 * i and whether i is even: the second is "r2", 2, 3.0,
// true. The rows are in place before Open.
std::unique_ptr<TRowsDataSet> MakeDataSet(int rows)
{
    auto ds = std::make_unique<TRowsDataSet>();
    for (int i = 1; i <= rows; ++i)
        ds->Rows.push_back({"r" + std::to_string(i), std::int64_t{i}, 1.5 * i, i % 2 == 0});
    ds->Open();
    return ds;
}

TEST(DataSet, NavigationFlags)
{
    auto ds = MakeDataSet(2);
    EXPECT_TRUE(ds->Bof());
    EXPECT_FALSE(ds->Eof());
    ds->Next();
    // The first Next reaches record 2; it takes this second one, which finds no further record, to
    // set Eof.
    ds->Next();
    EXPECT_TRUE(ds->Eof());
    EXPECT_EQ(ds->FieldByName("name").AsString(), "r2");  // stays on the last record
    ds->Prior();
    EXPECT_EQ(ds->FieldByName("name").AsString(), "r1");
    ds->Prior();
    EXPECT_TRUE(ds->Bof());
    ds->Last();
    EXPECT_TRUE(ds->Eof());
    EXPECT_EQ(ds->RecNo(), 2);

    auto empty = MakeDataSet(0);
    EXPECT_TRUE(empty->IsEmpty() && empty->Bof() && empty->Eof());
    EXPECT_TRUE(empty->FieldByName("Count").IsNull());
    EXPECT_EQ(empty->FieldByName("Count").AsInteger(), 0);
    EXPECT_FALSE(empty->GetBookmark().has_value());
}

TEST(DataSet, FieldsByNameIgnoreCaseOfAsciiLettersOnly)
{
    auto ds = MakeDataSet(1);
    EXPECT_EQ(&ds->FieldByName("NAME"), &ds->Fields(0));
    EXPECT_EQ(ds->FindField("cOuNt"), &ds->Fields(1));
    EXPECT_EQ(ds->FindField("Nam"), nullptr);
    EXPECT_THAT([&] { ds->FieldByName("price2"); },
                ThrowsMessage<EDatabaseError>("Field not found : \"price2\""));
    // Here x and X match while the bytes of Ä are the same on both sides. In the next line only
    // the non-ASCII letter differs in case, and that counts as a difference.
    EXPECT_TRUE(SameFieldName("Ä_x", "Ä_X"));
    EXPECT_FALSE(SameFieldName("ä", "Ä"));
}

TEST(DataSet, ValueConversions)
{
    auto ds = MakeDataSet(2);
    ds->Next();
    EXPECT_EQ(ds->FieldByName("Count").AsString(), "2");
    EXPECT_EQ(ds->FieldByName("Price").AsString(), "3");
    EXPECT_EQ(ds->FieldByName("Ok").AsString(), "True");
    EXPECT_EQ(ds->FieldByName("Price").AsInteger(), 3);
    std::ostringstream bytes;
    bytes << ds->CreateBlobStream(ds->FieldByName("Name"))->rdbuf();
    EXPECT_EQ(bytes.str(), "r2");

    ds->Edit();
    ds->FieldByName("Count").SetAsString("-17");
    ds->FieldByName("Price").SetAsString("2.25");
    ds->FieldByName("Ok").SetAsString("f");
    EXPECT_EQ(ds->FieldByName("Count").Value(), TFieldValue(std::int64_t{-17}));
    EXPECT_EQ(ds->FieldByName("Price").Value(), TFieldValue(2.25));
    EXPECT_EQ(ds->FieldByName("Ok").Value(), TFieldValue(false));
    // Empty text clears the field to null, although StrToInt refuses the same text.
    ds->FieldByName("Count").SetAsString("");
    EXPECT_TRUE(ds->FieldByName("Count").IsNull());
    EXPECT_THAT([&] { ds->FieldByName("Count").SetAsString("1x"); },
                ThrowsMessage<EConvertError>("\"1x\" is an invalid integer"));
}

TEST(DataSet, TextAsIntegerAcceptsOnlyWholeDecimalNumbers)
{
    // A case without a value must throw. One past INT32_MAX is refused rather than wrapped, and so
    // are blanks around the number, a second sign and a decimal point.
    struct Case {
        std::string Text;
        std::optional<std::int32_t> Value;
    } cases[] = {{"0", 0},
                 {"5432", 5432},
                 {"+7", 7},
                 {"-2147483648", INT32_MIN},
                 {"2147483647", INT32_MAX},
                 {"2147483648", std::nullopt},
                 {"", std::nullopt},
                 {" 1", std::nullopt},
                 {"1 ", std::nullopt},
                 {"12a", std::nullopt},
                 {"+-1", std::nullopt},
                 {"1.0", std::nullopt}};
    for (const Case& c : cases) {
        if (c.Value)
            EXPECT_EQ(StrToInt(c.Text), *c.Value) << c.Text;
        else
            EXPECT_THAT([&] { StrToInt(c.Text); },
                        ThrowsMessage<EConvertError>("\"" + c.Text + "\" is an invalid integer"));
    }
}

TEST(DataSet, EditingStatesAndErrors)
{
    auto ds = MakeDataSet(1);
    EXPECT_THAT([&] { ds->Fields(0).SetAsString("x"); },
                ThrowsMessage<EDatabaseError>("Dataset not in edit or insert mode"));
    ds->Edit();
    EXPECT_EQ(ds->State(), dsEdit);
    ds->Fields(0).SetAsString("x");
    ds->First();  // a modified record is posted before moving
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->Rows[0][0], TFieldValue(std::string("x")));

    ds->Append();
    EXPECT_EQ(ds->State(), dsInsert);
    EXPECT_EQ(ds->RecNo(), 0);  // the new record is no stored row yet
    ds->First();                // unmodified: cancelled
    EXPECT_EQ(ds->RecordCount(), 1);

    ds->Fields(0).SetReadOnly(true);
    // Edit itself succeeds with a read-only field in the record; the refusal comes when that field
    // is written.
    ds->Edit();
    EXPECT_THAT([&] { ds->Fields(0).SetAsString("y"); },
                ThrowsMessage<EDatabaseError>("Field 'Name' cannot be modified"));
    ds->Cancel();
}

TEST(DataSet, DeleteInInsertStateCancels)
{
    auto ds = MakeDataSet(1);
    ds->Insert();
    ds->Delete();
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->RecordCount(), 1);
    EXPECT_EQ(ds->Fields(0).AsString(), "r1");
}

TEST(DataSet, ObserversLearnChangesAndQuietWhileControlsDisabled)
{
    auto ds = MakeDataSet(3);
    TRecordingObserver view;
    ds->AddObserver(&view);
    int scrolls = 0;
    ds->AfterScroll = [&](TDataSet&) { ++scrolls; };

    ds->Next();
    ds->Edit();
    ds->Fields(0).SetAsString("x");
    ds->Post();
    // The scroll comes from Next, the first state change from Edit and the field change from
    // SetAsString. The last three come from Post.
    EXPECT_THAT(view.Events, ElementsAre(deScroll, deStateChange, deFieldChange, deUpdateRecord,
                                         deStateChange, deDataSetChange));
    EXPECT_EQ(scrolls, 1);

    // A grid reads other records and returns to the current one without anyone noticing.
    view.Events.clear();
    ds->DisableControls();
    const TBookmark mark = ds->GetBookmark();
    std::vector<std::string> names;
    for (ds->First(); !ds->Eof(); ds->Next()) names.push_back(ds->Fields(0).AsString());
    // The bookmark is restored before the controls are enabled again, so the one change the view
    // then hears of finds the old record current.
    ds->GotoBookmark(mark);
    ds->EnableControls();
    EXPECT_THAT(names, ElementsAre("r1", "x", "r3"));
    EXPECT_EQ(ds->Fields(0).AsString(), "x");
    EXPECT_EQ(scrolls, 1);
    EXPECT_THAT(view.Events, ElementsAre(deDataSetChange));

    view.Events.clear();
    ds->RemoveObserver(&view);
    ds->Close();
    EXPECT_TRUE(view.Events.empty());
}

TEST(DataSet, FilterHidesRecordsAndSeesTheCandidate)
{
    auto ds = MakeDataSet(4);
    // While the filter runs, the fields read the record under test and not the current one. Rows 2
    // and 4 pass because "Ok" is true for even numbers.
    ds->OnFilterRecord = [](TDataSet& d, bool& accept) {
        EXPECT_EQ(d.State(), dsFilter);
        accept = d.FieldByName("Ok").Value() == TFieldValue(true);
    };
    ds->SetFiltered(true);
    std::vector<std::string> names;
    for (ds->First(); !ds->Eof(); ds->Next()) names.push_back(ds->Fields(0).AsString());
    EXPECT_THAT(names, ElementsAre("r2", "r4"));
    EXPECT_EQ(ds->State(), dsBrowse);
}

TEST(DataSet, CloseThatFailsStillClosesAndReports)
{
    auto ds = MakeDataSet(1);
    TRecordingObserver view;
    ds->AddObserver(&view);
    // The hook throws in the middle of closing. The base must still drop the fields, become
    // inactive and tell the observer before the message reaches the caller.
    ds->FailClose = true;
    EXPECT_THAT([&] { ds->Close(); }, ThrowsMessage<EDatabaseError>("cannot save"));
    EXPECT_FALSE(ds->Active());
    EXPECT_EQ(ds->FieldCount(), 0);
    EXPECT_THAT(view.Events, ElementsAre(deActiveChanged));
    EXPECT_THAT([&] { ds->Edit(); }, ThrowsMessage<EDatabaseError>(
                                         "Operation cannot be performed on an inactive dataset"));
}

}  // namespace
}  // namespace tessomar::dataset
