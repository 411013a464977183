// Rewriting a file that holds secrets: what a killed rewrite leaves behind, which leftovers
// the next start removes, and links in the file's place.

#include "sdf/text_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "dataset/errors.h"
#include "sdf_test_util.h"

namespace tessomar::sdf {
namespace {

namespace fs = std::filesystem;
using namespace testing_util;

constexpr char kList[] = "descr,pass\nProduzione,segreta\n";
// The user id the tests give files of another user when they run as root.
constexpr uid_t kOtherUser = 65534;

// The names of the folder's temporary files of `base`.
std::vector<std::string> TemporaryFiles(const fs::path& dir, const std::string& base)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("." + base + ".")) names.push_back(name);
    }
    return names;
}

TEST(TextFileTest, RewriteKilledWhileWritingLeavesNothingOthersMayRead)
{
    TempDir dir;
    const std::string path = dir.File("servers.csv");
    WriteFile(path, kList);
    ::chmod(path.c_str(), 0644);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The kernel kills the writer with SIGXFSZ once the file reaches the limit: a
        // process killed in the middle of the rewrite.
        const rlimit noCore{0, 0};
        const rlimit small{16, 16};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::setrlimit(RLIMIT_FSIZE, &small);
        WriteLinesAtomically(path, {"descr,pass", "Produzione,nuova-segreta"}, 0600);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;

    EXPECT_EQ(ReadFile(path), kList);
    const auto left = TemporaryFiles(dir.Path(), "servers.csv");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(Mode(dir.File(left[0])), 0600u) << "a half-written copy that others may read";

    RemoveStaleTemporaryFiles(path);
    EXPECT_TRUE(TemporaryFiles(dir.Path(), "servers.csv").empty());
    EXPECT_EQ(ReadFile(path), kList);
}

TEST(TextFileTest, OnlyStaleTemporaryFilesOfOursAreRemoved)
{
    TempDir dir;
    const std::string path = dir.File("servers.csv");
    WriteFile(path, kList);
    WriteFile(dir.File("target"), kList);
    enum TKind { tkFile, tkLink, tkFolder, tkHeld, tkOtherUsers };
    struct Case {
        const char* Name;
        TKind Kind;
        bool Removed;
    };
    const Case cases[] = {
        {".servers.csv.Ab3xZ9", tkFile, true},
        {".servers.csv.000000", tkFile, true},
        {".servers.csv.Ab3xZ", tkFile, false},
        {".servers.csv.Ab3xZ9q", tkFile, false},
        {".servers.csv.Ab-xZ9", tkFile, false},
        {".other.csv.Ab3xZ9", tkFile, false},
        {"servers.csv.Ab3xZ9", tkFile, false},
        {".servers.csv.LINK01", tkLink, false},
        {".servers.csv.DIR001", tkFolder, false},
        {".servers.csv.Held01", tkHeld, false},
        {".servers.csv.Other1", tkOtherUsers, ::geteuid() != 0},
    };
    int writing = -1;
    for (const Case& c : cases) {
        const std::string file = dir.File(c.Name);
        if (c.Kind == tkLink) {
            fs::create_symlink(dir.File("target"), file);
        } else if (c.Kind == tkFolder) {
            fs::create_directory(file);
        } else {
            WriteFile(file, kList);
        }
        // Only root can give a file to another user; otherwise the file is the user's own.
        if (c.Kind == tkOtherUsers && ::geteuid() == 0) {
            ASSERT_EQ(::chown(file.c_str(), kOtherUser, kOtherUser), 0);
        }
        if (c.Kind == tkHeld) {
            // As a rewrite in progress holds its file. flock locks of two open files
            // conflict also within one process.
            writing = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_EQ(::flock(writing, LOCK_EX), 0);
        }
    }

    RemoveStaleTemporaryFiles(path);
    for (const Case& c : cases) {
        EXPECT_EQ(fs::exists(fs::symlink_status(dir.File(c.Name))), !c.Removed) << c.Name;
    }
    EXPECT_EQ(ReadFile(dir.File("target")), kList);
    EXPECT_EQ(ReadFile(path), kList);
    ::close(writing);
}

TEST(TextFileTest, RewriteNeitherFollowsNorReplacesALink)
{
    TempDir dir;
    const std::string target = dir.File("elsewhere.csv");
    WriteFile(target, kList);
    for (const std::string& pointsTo : {target, dir.File("missing.csv")}) {
        const std::string path = dir.File("servers.csv");
        fs::remove(path);
        fs::create_symlink(pointsTo, path);
        EXPECT_THROW(WriteLinesAtomically(path, {"descr,pass", "Altro,x"}, 0600),
                     dataset::EFileError)
            << pointsTo;
        EXPECT_TRUE(fs::is_symlink(path)) << pointsTo;
        EXPECT_EQ(ReadFile(target), kList);
        EXPECT_FALSE(fs::exists(dir.File("missing.csv")));
        EXPECT_TRUE(TemporaryFiles(dir.Path(), "servers.csv").empty());
    }
}

}  // namespace
}  // namespace tessomar::sdf
