// Readying the connection list at start-up: what is refused, what is made owner-only, and
// what a killed rewrite left behind.

#include "importer/connection_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/temp_dir.h"

namespace tessomar::importer {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr char kList[] = "descr,host,port,user,pass,database,dbtype\nUno,h,0,u,segreta,db,sqlite\n";
constexpr uid_t kOtherUser = 65534;

// The temporary stream closes at the end of its statement, so the text is on file before the mode
// is set. Setting the mode explicitly keeps the umask from changing what a test asks for.
void WriteFile(const fs::path& file, const std::string& text, mode_t mode)
{
    std::ofstream(file, std::ios::binary) << text;
    fs::permissions(file, static_cast<fs::perms>(mode));
}

std::string ReadFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

mode_t Mode(const fs::path& file)
{
    // lstat describes a link itself instead of its target. The zeroed struct yields mode 0 if the
    // call fails, which matches no mode expected here, and the mask drops the file type bits.
    struct stat info {};
    ::lstat(file.c_str(), &info);
    return info.st_mode & 07777;
}

class PrepareServersFileTest : public ::testing::Test {
protected:
    fs::path List() const { return dir_.Path() / "servers.csv"; }
    void Prepare() { PrepareServersFile(List(), dir_.Path() / "tessomar.db"); }
    // Prepare must refuse the list with a message that names it and says why.
    void ExpectRefused(const std::string& reason)
    {
        // FAIL returns from this helper only, so the caller's later checks still run. An exception
        // of another type is not caught here and fails the test.
        try {
            Prepare();
            FAIL() << "the list was used: " << reason;
        } catch (const EServersFileRefused& e) {
            EXPECT_THAT(e.what(), HasSubstr("\"" + List().string() + "\""));
            EXPECT_THAT(e.what(), HasSubstr(reason));
        }
    }

    testing::TTempDir dir_{"tessomar_list"};
};

TEST_F(PrepareServersFileTest, ListThatIsALinkIsRefusedAndNothingIsChanged)
{
    const fs::path target = dir_.Path() / "passwd";
    WriteFile(target, kList, 0644);
    // One link leads to an existing file, whose mode and text must survive, and one to nothing,
    // where following the link for a write would create the file. Removing the list removes the
    // link, not its target, and does nothing on the first round.
    for (const fs::path& pointsTo : {target, dir_.Path() / "missing"}) {
        fs::remove(List());
        fs::create_symlink(pointsTo, List());
        ExpectRefused("è un collegamento simbolico");
        EXPECT_TRUE(fs::is_symlink(List()));
        EXPECT_EQ(Mode(target), 0644u) << "the link's target changed its mode";
        EXPECT_EQ(ReadFile(target), kList);
        EXPECT_FALSE(fs::exists(dir_.Path() / "missing"));
    }
}

TEST_F(PrepareServersFileTest, ListThatIsNoRegularFileIsRefused)
{
    fs::create_directory(List());
    ExpectRefused("non è un file normale");
}

TEST_F(PrepareServersFileTest, AnotherUsersListIsRefused)
{
    // Root could change the mode of a file it does not own, so the unchanged 0644 below shows that
    // the refusal comes before any change of mode.
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    WriteFile(List(), kList, 0644);
    ASSERT_EQ(::chown(List().c_str(), kOtherUser, kOtherUser), 0);
    ExpectRefused("appartiene a un altro utente");
    EXPECT_EQ(Mode(List()), 0644u);
}

TEST_F(PrepareServersFileTest, ListOthersMayReadBecomesOwnerOnlyAndKeepsItsText)
{
    WriteFile(List(), kList, 0644);
    Prepare();
    EXPECT_EQ(Mode(List()), 0600u);
    EXPECT_EQ(ReadFile(List()), kList);
}

TEST_F(PrepareServersFileTest, TemporaryFilesOfAKilledRewriteGoAtTheNextStart)
{
    WriteFile(List(), kList, 0600);
    // The leftover sits beside the list and is named after it, with a leading dot and a
    // six-character suffix.
    const fs::path stale = dir_.Path() / ".servers.csv.q7Rk2P";
    WriteFile(stale, kList, 0644);
    Prepare();
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_EQ(ReadFile(List()), kList);
}

}  // namespace
}  // namespace tessomar::importer
