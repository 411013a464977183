#pragma once

#include <sys/types.h>

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "dataset/dataset.h"
#include "sdf/record_image.h"

namespace tessomar::sdf {

// An editable table kept in a text file, one record per line, loaded whole into memory
// on open and written back on close when records were posted or deleted. Used directly,
// every field has a fixed width and a line is the fields' texts side by side; the
// delimited descendant parses and writes lines its own way.
class TFixedWidthDataSet : public dataset::TDataSet {
public:
    TFixedWidthDataSet();
    // Closes first, so pending changes are written; a failed write is reported on stderr.
    ~TFixedWidthDataSet() override;

    const std::string& FileName() const { return fileName_; }
    void SetFileName(const std::string& value);
    bool FileMustExist() const { return fileMustExist_; }
    void SetFileMustExist(bool value);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);
    bool TrimSpace() const { return trimSpace_; }
    void SetTrimSpace(bool value);
    // Column list: "name" or "name=width" per field.
    const std::vector<std::string>& Schema() const { return schema_; }
    void SetSchema(const std::vector<std::string>& value);
    // Permission bits of a file the dataset creates (reduced by the umask); a file that
    // is replaced keeps its own.
    mode_t CreateMode() const { return createMode_; }
    void SetCreateMode(mode_t value);

    // Set by every post and delete; the store is written on close while it is set.
    bool ChangesPending() const { return changesPending_; }

    int RecordCount() const override;
    int RecNo() const override;
    void SetRecNo(int value) override;
    bool CanModify() const override { return !readOnly_; }

    // Writes the lines to another file, which becomes FileName; nothing is pending then.
    void SaveFileAs(const std::string& fileName);
    // Drops blank lines (the header too, if blank); they are written on close.
    void RemoveBlankRecords();
    // Rewrites every line through the record layout (dropping values beyond the fields,
    // normalising quotes and blanks) and writes the file at once.
    void RemoveExtraColumns();
    // Closes, reads the lines from the stream (from its start) and opens on them.
    void LoadFromStream(std::istream* stream);
    void SaveToStream(std::ostream* stream) const;

protected:
    // Line to record image and back; the fixed-width forms take the line as it is.
    virtual void StoreToBuf(const std::string& line, TRecordImage& image) const;
    virtual std::string BufToStore(const TRecordImage& image) const;
    // Runs before the field definitions are made: a descendant may take the column
    // names from the first line.
    virtual void PrepareSchema() {}
    // Lines before the first record (a header line).
    virtual int HeaderOffset() const { return 0; }

    std::vector<std::string>& SchemaRef() { return schema_; }
    bool HasStoredLines() const { return !lines_.empty(); }
    const std::string& FirstLine() const { return lines_.front().Text; }
    // Stores a first line (the header made from the schema) in an empty store.
    void AddFirstLine(std::string text);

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
    void InternalPost() override;
    void InternalDelete() override;
    dataset::TFieldValue GetFieldData(const dataset::TField& field) const override;
    void SetFieldData(const dataset::TField& field, const dataset::TFieldValue& value) override;

private:
    struct TLine {
        std::string Text;
        std::int64_t Id;
    };
    // Index of the line carrying the id, -1 when none; `hint` is tried first.
    int IndexOfId(std::int64_t id, int hint) const;
    void ResetStore();
    std::vector<std::string> Texts() const;
    // After lines were removed or rewritten outside the editing operations.
    void RereadCurrent();

    std::string fileName_;
    bool fileMustExist_ = true;
    bool readOnly_ = false;
    bool trimSpace_ = true;
    std::vector<std::string> schema_;
    mode_t createMode_ = 0666;

    std::vector<TLine> lines_;
    int current_ = -1;  // index into lines_, -1 before the first line
    bool changesPending_ = false;
    std::int64_t lastId_ = 0;
    bool fromStream_ = false;
    std::shared_ptr<const TImageLayout> layout_;
};

}  // namespace tessomar::sdf
