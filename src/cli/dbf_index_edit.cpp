/*
 * Rebuilds, adds and drops indexes of a table that is already open, showing progress while records
 * are read. Each name is sorted by its form: one with an index file extension is a .ndx file,
 * which is opened before it is looked up, and another is a tag. Rebuilding and adding hold a
 * TIndexProgress for their whole run, as the table file calls back into it.
 */
#include "cli/dbf_index_edit.h"

#include <filesystem>
#include <optional>

#include "cli/dbf_edit.h"
#include "cli/progress_report.h"
#include "dbf/dbf_parser.h"
#include "dbf/table_path.h"

namespace tessomar::cli {

namespace {

// Shows the records read while the table's indexes are built, for the scope's duration.
class TIndexProgress {
public:
    TIndexProgress(dbf::TDbfTable& table, TProgressTarget target) : file_(*table.DbfFile())
    {
        // The callback holds `this`, so the object must not be copied or moved. The report is made
        // at the first call, when the total is known; if no call comes, Stop has nothing to end.
        file_.OnIndexProgress = [this, target](std::int32_t done, std::int32_t total) {
            if (!report_) report_.emplace(target.Out, target.Terminal, total);
            report_->Update(done);
            done_ = done;
        };
    }
    // The table file outlives this object, so the callback is taken away before it would point at
    // a destroyed one.
    ~TIndexProgress() { file_.OnIndexProgress = nullptr; }
    TIndexProgress(const TIndexProgress&) = delete;
    TIndexProgress& operator=(const TIndexProgress&) = delete;

    void Stop()
    {
        if (report_) report_->Stop(done_);
    }

private:
    dbf::TDbfFile& file_;
    std::optional<TProgressReport> report_;
    std::int32_t done_ = 0;
};

// A .ndx named on the command line: a bare name lies beside the table, a path is taken
// from the current folder.
std::string NdxPath(const std::string& name)
{
    if (name.find('/') == std::string::npos) return name;
    return std::filesystem::absolute(name).string();
}

dbf::TIndexFile& OpenIndexNamed(dbf::TDbfTable& table, const std::string& name)
{
    // A file must be open before GetIndexByName can find it. A tag without a slash passes through
    // NdxPath unchanged.
    if (dbf::HasExtension(name)) table.OpenIndexFile(NdxPath(name));
    dbf::TIndexFile* index = table.DbfFile()->GetIndexByName(NdxPath(name));
    if (index == nullptr) throw EBadInput("the table has no index " + name);
    return *index;
}

}  // namespace

void Reindex(dbf::TDbfTable& table, const std::string& name, TProgressTarget progress)
{
    TIndexProgress shown(table, progress);
    if (name.empty()) {
        if (table.DbfFile()->IndexFiles().empty()) throw EBadInput("the table has no index");
        table.RegenerateIndexes();
    } else {
        dbf::TIndexFile& index = OpenIndexNamed(table, name);
        // A multi-tag file needs the tag's name to rebuild that one alone; a .ndx holds a single
        // index and gets an empty name.
        table.DbfFile()->PackIndex(index, index.IsMdx() ? name : std::string());
    }
    shown.Stop();
}

void AddIndex(dbf::TDbfTable& table, const TNewIndex& index, TProgressTarget progress)
{
    TIndexProgress shown(table, progress);
    const std::string expression = dbf::ExpressionFromUtf8(index.Expression);
    if (index.NdxFile.empty()) {
        table.AddIndex(index.Tag, expression, index.Options);
    } else {
        table.AddIndex(NdxPath(index.NdxFile), expression, index.Options);
    }
    shown.Stop();
}

void DropIndex(dbf::TDbfTable& table, const std::string& name)
{
    // Called for its check: an unknown name ends as EBadInput before DeleteIndex is reached, and a
    // .ndx is open by then.
    OpenIndexNamed(table, name);
    table.DeleteIndex(dbf::HasExtension(name) ? NdxPath(name) : name);
}

}  // namespace tessomar::cli
