/*
 * Tests a paged file class on real files in a temporary folder and on memory streams: page
 * arithmetic, open modes, writes, locks between processes and the read-ahead buffer. Most tests
 * put raw bytes at one path, open it with a header size and a record size, then judge by return
 * values, by the error flag or by the bytes on disk. Where a second process matters, a forked
 * child opens its own object on the same path and reports by exit status or through a pipe.
 * Records count from page 1 after the header; page 0 is the header itself.
 */
#include "dbf/paged_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/temp_dir.h"

namespace tessomar::dbf {
namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture object for each test, so the folder and the path are set up
// again every time.
class PagedFileTest : public ::testing::Test {
protected:
    // Replaces the whole content, since an ofstream opened this way truncates. The stream closes
    // on return, so the bytes are in the file before a TPagedFile opens it. An empty vector leaves
    // a file of zero bytes, which is not the same as a missing one.
    void WriteFile(const std::vector<std::uint8_t>& bytes) const
    {
        std::ofstream out(path_, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    // Reads through a stream of its own, so it shows what has reached the file and not what a
    // TPagedFile still keeps in memory.
    std::vector<std::uint8_t> ReadFile() const
    {
        std::ifstream in(path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // A paged file laid out like a table: header then records.
    void OpenTable(TPagedFile& file, TPagedFileMode mode, int headerSize, int recordSize) const
    {
        // Name and mode go in before the open; the two sizes are set on the file once it is open.
        file.SetFileName(path_);
        file.SetMode(mode);
        file.OpenFile();
        file.SetHeaderSize(headerSize);
        file.SetRecordSize(recordSize);
    }

    testing::TTempDir dir_{"paged_file"};
    // Must stay below dir_: members are initialised in declaration order, and this one is built
    // from dir_.
    const std::string path_ = dir_.File("table.dbf");
};

// Runs body in a forked process and answers its exit status; POSIX locks never
// conflict inside one process, so only a second process can see them.
int InChild(const std::function<int()>& body)
{
    // The child inherits copies of the parent's objects and open descriptors, but no POSIX record
    // locks, so it meets the parent's locks as a stranger would.
    const pid_t pid = ::fork();
    // _exit skips exit handlers and stdio flushing, so the parent's buffered test output is not
    // printed twice. A failed EXPECT in the child would not reach the parent either, which is why
    // a body must answer with a number.
    if (pid == 0) {
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal gives -1, which matches neither 0 nor 1. Exit statuses keep only
    // eight bits, so a body should answer 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(PagedFileTest, RecordCountIsWholePagesAfterHeader)
{
    struct Case {
        int FileLength, HeaderSize, RecordSize, Count;
    };
    // The count is (length - header) / record size, rounded down: 129 - 98 = 31 gives 3, 128
    // leaves exactly 30 and gives 3, 127 leaves 29 and gives 2. A file shorter than its header and
    // a record size of 0 both count as empty.
    for (const Case c : {Case{129, 98, 10, 3}, Case{128, 98, 10, 3}, Case{127, 98, 10, 2},
                         Case{40, 98, 10, 0}, Case{98, 98, 0, 0}}) {
        WriteFile(std::vector<std::uint8_t>(c.FileLength, 'x'));
        TPagedFile file;
        OpenTable(file, pfExclusiveOpen, c.HeaderSize, c.RecordSize);
        EXPECT_EQ(file.RecordCount(), c.Count) << c.FileLength << " " << c.RecordSize;
    }
}

TEST_F(PagedFileTest, AddressingAndPresence)
{
    WriteFile(std::vector<std::uint8_t>(129, ' '));
    TPagedFile file;
    OpenTable(file, pfReadWriteOpen, 98, 10);
    EXPECT_EQ(file.CalcPageOffset(0), 0);
    // Page 3 has two records before it: 98 + 10 * 2 = 118.
    EXPECT_EQ(file.CalcPageOffset(3), 118);
    EXPECT_TRUE(file.IsRecordPresent(0));
    EXPECT_TRUE(file.IsRecordPresent(3));
    // Page 3 fills bytes 118 to 127; page 4 would start at 128, where only one byte is left, and a
    // partial record is not present.
    EXPECT_FALSE(file.IsRecordPresent(4));
    EXPECT_FALSE(file.IsRecordPresent(-1));
    file.SetPageOffsetByHeader(false);
    // Without the header the offset is plainly page times record size, 3 * 10, with no step back
    // for pages counting from 1.
    EXPECT_EQ(file.CalcPageOffset(3), 30);
    // Page numbers whose offset passes 2 GiB are computed without wrapping.
    file.SetPageOffsetByHeader(true);
    // The int64_t operand keeps the expected value from overflowing int as well; it comes to
    // 21474836558.
    EXPECT_EQ(file.CalcPageOffset(2147483647), 98 + 10 * std::int64_t{2147483646});
}

TEST_F(PagedFileTest, HeaderOfShortFileIsPaddedWithZeros)
{
    WriteFile({1, 2, 3});
    TPagedFile file;
    OpenTable(file, pfReadOnly, 8, 4);
    // All 8 header bytes can be read although the file has 3, so callers need not check the file's
    // length before looking at header fields.
    EXPECT_EQ(std::vector<std::uint8_t>(file.Header(), file.Header() + 8),
              (std::vector<std::uint8_t>{1, 2, 3, 0, 0, 0, 0, 0}));
    EXPECT_EQ(file.RecordCount(), 0);
}

TEST_F(PagedFileTest, MissingFileFailsUnlessCreateIfMissing)
{
    TPagedFile file;
    file.SetFileName(path_);
    file.SetMode(pfReadWriteOpen);
    try {
        file.OpenFile();
        // FAIL returns from the test instead of throwing, so the catch below cannot swallow it.
        FAIL() << "opened a missing file";
    } catch (const core::EDbfError& error) {
        EXPECT_EQ(std::string(error.what()), "Open: file not found: \"" + path_ + "\".");
    }
    EXPECT_FALSE(file.Active());
    // A failed open leaves the requested mode in place, so the same object can be tried again, as
    // happens next.
    EXPECT_EQ(file.Mode(), pfReadWriteOpen);

    file.SetCreateIfMissing(true);
    file.OpenFile();
    // While the file is open the mode tells that it was created; closing restores the requested
    // mode, so a reopen does not ask for creation again.
    EXPECT_EQ(file.Mode(), pfReadWriteCreate);
    file.CloseFile();
    EXPECT_EQ(file.Mode(), pfReadWriteOpen);
    EXPECT_TRUE(fs::exists(path_));
    EXPECT_EQ(fs::file_size(path_), 0u);

    // A file of zero bytes is enough for a plain open: this object does not set CreateIfMissing.
    TPagedFile again;
    again.SetFileName(path_);
    again.SetMode(pfReadWriteOpen);
    again.OpenFile();
    EXPECT_TRUE(again.Active());
}

TEST_F(PagedFileTest, CreateModeTruncatesExistingFile)
{
    WriteFile(std::vector<std::uint8_t>(50, 'x'));
    TPagedFile file;
    file.SetFileName(path_);
    file.SetMode(pfExclusiveCreate);
    file.OpenFile();
    EXPECT_EQ(fs::file_size(path_), 0u);
}

TEST_F(PagedFileTest, ReadOnlyHeaderWriteOnlySetsErrorFlag)
{
    const std::vector<std::uint8_t> original(20, 'a');
    WriteFile(original);
    TPagedFile file;
    OpenTable(file, pfReadOnly, 10, 5);
    // The header buffer can be changed even in read-only mode; the change stays in memory, as the
    // comparison after the close shows.
    file.Header()[0] = 'z';
    file.WriteHeader();
    EXPECT_TRUE(file.WriteError());
    const char record[5] = {'1', '2', '3', '4', '5'};
    file.WriteRecord(1, record);
    EXPECT_TRUE(file.WriteError());
    // Failed writes raise a flag instead of throwing, so a caller has to ask for it, and clears it
    // here by hand.
    file.ResetError();
    EXPECT_FALSE(file.WriteError());
    file.CloseFile();
    EXPECT_EQ(ReadFile(), original);
}

TEST_F(PagedFileTest, ExclusiveHeaderWriteWaitsForFlush)
{
    WriteFile(std::vector<std::uint8_t>(10, 'a'));
    TPagedFile file;
    OpenTable(file, pfExclusiveOpen, 10, 5);
    file.Header()[0] = 'z';
    file.WriteHeader();
    // In exclusive mode WriteHeader leaves the disk untouched; the changed byte arrives with
    // CloseFile. Code that reads the file by another way must close it first.
    EXPECT_EQ(ReadFile()[0], 'a');
    file.CloseFile();
    EXPECT_EQ(ReadFile()[0], 'z');
    EXPECT_FALSE(file.WriteError());
}

TEST_F(PagedFileTest, WritesGrowTheCountAndReadBack)
{
    WriteFile(std::vector<std::uint8_t>(10, 'h'));
    TPagedFile file;
    OpenTable(file, pfExclusiveOpen, 10, 4);
    EXPECT_EQ(file.RecordCount(), 0);
    // Only the record size, 4 bytes, is taken from the pointer, so the literal's closing NUL is
    // not stored.
    file.WriteRecord(1, "abcd");
    file.WriteRecord(2, "efgh");
    EXPECT_EQ(file.RecordCount(), 2);
    char buffer[4] = {};
    EXPECT_EQ(file.ReadRecord(2, buffer), 4);
    EXPECT_EQ(std::string(buffer, 4), "efgh");
    // A read past the end returns nothing, leaves the buffer and the count alone.
    EXPECT_EQ(file.ReadRecord(7, buffer), 0);
    EXPECT_EQ(std::string(buffer, 4), "efgh");
    EXPECT_EQ(file.RecordCount(), 2);

    // Setting the count resizes the file to header + count * record size: 10 + 4 = 14 bytes here,
    // then 10 + 12 = 22 for three records.
    file.SetRecordCount(1);
    EXPECT_EQ(fs::file_size(path_), 14u);
    file.SetRecordCount(3);
    EXPECT_EQ(fs::file_size(path_), 22u);
    EXPECT_EQ(file.RecordCount(), 3);
    EXPECT_FALSE(file.WriteError());
}

TEST_F(PagedFileTest, WriteBeyondTwoGibIsRefused)
{
    WriteFile(std::vector<std::uint8_t>(10, 'h'));
    TPagedFile file;
    OpenTable(file, pfExclusiveOpen, 10, 100);
    // The record would start at 10 + 100 * 29999999 = 2999999910, past 2147483648. The write is
    // refused before the file grows, so the size stays 10; the resize below is refused likewise.
    file.WriteRecord(30000000, std::string(100, 'x').data());
    EXPECT_TRUE(file.WriteError());
    EXPECT_EQ(fs::file_size(path_), 10u);
    file.SetRecordCount(30000000);
    EXPECT_EQ(fs::file_size(path_), 10u);
}

TEST_F(PagedFileTest, SharedReaderFollowsAppends)
{
    WriteFile(std::vector<std::uint8_t>(10, 'h'));
    TPagedFile reader;
    OpenTable(reader, pfReadWriteOpen, 10, 4);
    EXPECT_EQ(reader.RecordCount(), 0);
    ASSERT_EQ(InChild([&] {
                  TPagedFile writer;
                  OpenTable(writer, pfReadWriteOpen, 10, 4);
                  writer.WriteRecord(1, "abcd");
                  return writer.WriteError() ? 1 : 0;
              }),
              0);
    // The reader answered 0 before the child's append, so a shared file has to look at the length
    // again and not repeat an earlier count.
    EXPECT_EQ(reader.RecordCount(), 1);
    EXPECT_TRUE(reader.IsRecordPresent(1));
}

TEST_F(PagedFileTest, ExclusiveAccessCheck)
{
    WriteFile({});
    TPagedFile file;
    OpenTable(file, pfReadWriteOpen, 0, 0);
    EXPECT_THROW(
        {
            try {
                file.CheckExclusiveAccess();
            } catch (const core::EDbfError& error) {
                EXPECT_STREQ(error.what(), "Exclusive access is required for this operation.");
                // The message is checked inside and the exception passed on, because EXPECT_THROW
                // checks only the type.
                throw;
            }
        },
        core::EDbfError);
    // Switches the mode of the open file in place; EndExclusive brings back the shared mode
    // without closing it.
    file.TryExclusive();
    EXPECT_EQ(file.Mode(), pfExclusiveOpen);
    EXPECT_NO_THROW(file.CheckExclusiveAccess());
    file.EndExclusive();
    EXPECT_EQ(file.Mode(), pfReadWriteOpen);
    EXPECT_TRUE(file.Active());
}

TEST_F(PagedFileTest, TryExclusiveFailsSilentlyAgainstExclusiveFlock)
{
    WriteFile({});
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    // InChild would wait for the child to end, but this child must keep its lock while the parent
    // tries. One pipe tells that the lock is held, the other tells the child to go.
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(path_.c_str(), O_RDWR);
        const bool locked = fd >= 0 && ::flock(fd, LOCK_EX) == 0;
        // A byte is sent even when locking failed, so the parent stops at an assertion instead of
        // blocking in read.
        char byte = locked ? 1 : 0;
        (void)!::write(ready[1], &byte, 1);
        (void)!::read(release[0], &byte, 1);
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 1);
    TPagedFile file;
    OpenTable(file, pfReadWriteOpen, 0, 0);
    // A refused attempt must not throw, and must leave the file open in its shared mode.
    file.TryExclusive();
    EXPECT_EQ(file.Mode(), pfReadWriteOpen);
    EXPECT_TRUE(file.Active());
    (void)!::write(release[1], &byte, 1);
    ::waitpid(pid, nullptr, 0);
    for (const int fd : {ready[0], ready[1], release[0], release[1]}) {
        ::close(fd);
    }
}

// Process A holds a lock; a forked process B probes it.
struct LockCase {
    // Becomes the end of the test's name, as in
    // Schemes/PagedFileLockTest.SecondProcessSeesLock/VirtualSamePage, so it must be unique and
    // free of spaces.
    const char* Name;
    bool VirtualLocks;
    int HeldPage;   // -1: the whole file
    int ProbePage;  // -1: the whole file
    bool ProbeSucceeds;
};

class PagedFileLockTest : public PagedFileTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(PagedFileLockTest, SecondProcessSeesLock)
{
    const LockCase c = GetParam();
    WriteFile(std::vector<std::uint8_t>(100, ' '));
    // Holder and prober go through the same steps, so both use the same lock scheme and the same
    // sizes.
    auto open = [&](TPagedFile& file) {
        file.SetVirtualLocks(c.VirtualLocks);
        OpenTable(file, pfReadWriteOpen, 20, 10);
    };
    TPagedFile holder;
    open(holder);
    // The false argument asks for an answer at once instead of waiting for the lock.
    ASSERT_TRUE(c.HeldPage < 0 ? holder.LockAllPages(false) : holder.LockPage(c.HeldPage, false));
    // Within one process the same lock is granted again.
    if (c.HeldPage >= 0) {
        EXPECT_TRUE(holder.LockPage(c.HeldPage, false));
    }
    const int probed = InChild([&] {
        TPagedFile prober;
        open(prober);
        return (c.ProbePage < 0 ? prober.LockAllPages(false) : prober.LockPage(c.ProbePage, false))
                   ? 1
                   : 0;
    });
    EXPECT_EQ(probed, c.ProbeSucceeds ? 1 : 0);
}

// Under both schemes a page lock shuts out the same page and the whole file, and a whole-file lock
// shuts out a single page, while two different pages stay independent. The header page 0 can be
// locked like a record.
INSTANTIATE_TEST_SUITE_P(Schemes, PagedFileLockTest,
                         ::testing::Values(LockCase{"VirtualSamePage", true, 5, 5, false},
                                           LockCase{"VirtualOtherPage", true, 5, 6, true},
                                           LockCase{"VirtualWholeCoversPage", true, 5, -1, false},
                                           LockCase{"VirtualPageUnderWhole", true, -1, 7, false},
                                           LockCase{"VirtualHeaderPage", true, 0, 0, false},
                                           LockCase{"RealSamePage", false, 2, 2, false},
                                           LockCase{"RealNeighbourPage", false, 2, 3, true},
                                           LockCase{"RealWholeCoversPage", false, 2, -1, false},
                                           LockCase{"RealPageUnderWhole", false, -1, 4, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(PagedFileTest, LockWithWaitSucceedsAfterRelease)
{
    WriteFile(std::vector<std::uint8_t>(100, ' '));
    TPagedFile holder;
    OpenTable(holder, pfReadWriteOpen, 20, 10);
    ASSERT_TRUE(holder.LockPage(3, false));
    int started[2];
    ASSERT_EQ(::pipe(started), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        TPagedFile waiter;
        OpenTable(waiter, pfReadWriteOpen, 20, 10);
        // The first try does not wait and has to fail, which proves that the child really meets
        // the parent's lock before it starts to wait.
        const char byte = waiter.LockPage(3, false) ? 1 : 0;
        (void)!::write(started[1], &byte, 1);
        ::_exit(waiter.LockPage(3, true) ? 0 : 1);
    }
    // Starts at 1, the failing value, so the 0 checked below can only have come from the child.
    char byte = 1;
    ASSERT_EQ(::read(started[0], &byte, 1), 1);
    EXPECT_EQ(byte, 0) << "the page was free while held";
    // Gives the child time to enter the waiting call. If it gets there later it finds the page
    // free, so slow scheduling cannot fail the test.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    holder.UnlockPage(3);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(started[0]);
    ::close(started[1]);
}

TEST_F(PagedFileTest, LocksSucceedWhereTheyCannotBePlaced)
{
    // A write lock cannot be placed through a read-only descriptor; like a file system
    // without locks, every request then succeeds.
    WriteFile(std::vector<std::uint8_t>(100, ' '));
    TPagedFile holder;
    OpenTable(holder, pfReadWriteOpen, 20, 10);
    // With all pages held, a lock that was really placed by the child would be refused, so its
    // success shows that none was.
    ASSERT_TRUE(holder.LockAllPages(false));
    EXPECT_EQ(InChild([&] {
                  TPagedFile reader;
                  OpenTable(reader, pfReadOnly, 20, 10);
                  return reader.LockPage(1, false) && reader.LockAllPages(false) ? 1 : 0;
              }),
              1);
}

TEST_F(PagedFileTest, ExclusiveModesTakeNoLocks)
{
    WriteFile(std::vector<std::uint8_t>(100, ' '));
    TPagedFile holder;
    OpenTable(holder, pfReadWriteOpen, 20, 10);
    ASSERT_TRUE(holder.LockPage(1, false));
    EXPECT_EQ(InChild([&] {
                  TPagedFile other;
                  OpenTable(other, pfExclusiveOpen, 20, 10);
                  // Page 1 is held by the parent, yet the answer is true: in exclusive mode the
                  // request is granted without asking the system.
                  return other.LockPage(1, false) ? 1 : 0;
              }),
              1);
}

// Reads with the read-ahead buffer answer exactly what reads without it do, in file
// order and out of it, for pages within, across and beyond the buffer and for a record
// cut short at the end; nothing is written past the record into the caller's buffer.
TEST_F(PagedFileTest, ReadAheadAnswersAsDirectReads)
{
    constexpr int kHeader = 10;
    constexpr int kRecord = 7;  // 64 KB is no whole number of records
    constexpr int kRecords = 20000;
    // The 3 extra bytes form a cut-off record at page 20001.
    std::vector<std::uint8_t> bytes(kHeader + kRecord * kRecords + 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // i * 31 alone repeats every 256 bytes; adding i / 251 makes data taken from a wrong
        // buffer position differ. At a distance of 65536 the first term is equal, but the second
        // has moved by 261 or 262.
        bytes[i] = static_cast<std::uint8_t>(i * 31 + i / 251);
    }
    WriteFile(bytes);
    TPagedFile direct;
    TPagedFile buffered;
    OpenTable(direct, pfReadOnly, kHeader, kRecord);
    OpenTable(buffered, pfReadOnly, kHeader, kRecord);
    buffered.SetBufferAhead(true);

    std::vector<std::int32_t> pages;
    for (std::int32_t page = 0; page <= kRecords + 2; ++page) {
        pages.push_back(page);
    }
    // 64 KB hold 9362 whole records of 7 bytes, so 9363 straddles the end of a buffer begun at
    // record 1, and 18725 that of the next. The jumps back and forth also make the buffer refill
    // out of order.
    for (const std::int32_t page : {9362, 9363, 1, 18725, 18724, 9363, kRecords + 1, 5, kRecords}) {
        pages.push_back(page);
    }
    for (const std::int32_t page : pages) {
        // Both arrays start with the same filler, so after a short or empty read the untouched
        // bytes must still match, including the four past the record.
        std::vector<std::uint8_t> want(kRecord + 4, 0xEE);
        std::vector<std::uint8_t> got(kRecord + 4, 0xEE);
        ASSERT_EQ(buffered.ReadRecord(page, got.data()), direct.ReadRecord(page, want.data()))
            << "page " << page;
        ASSERT_EQ(got, want) << "page " << page;
    }
    buffered.SetBufferAhead(false);
    std::vector<std::uint8_t> got(kRecord);
    EXPECT_EQ(buffered.ReadRecord(kRecords, got.data()), kRecord);
}

// Bytes this process has read from files so far (Linux counts them in /proc/self/io).
std::int64_t BytesRead()
{
    // The file holds pairs of a label and a number. rchar counts bytes handed over by read calls
    // even when they come from the page cache, so the result does not depend on what is cached.
    std::ifstream io("/proc/self/io");
    std::string name;
    std::int64_t value = 0;
    while (io >> name >> value) {
        if (name == "rchar:") return value;
    }
    return -1;
}

// Reads that jump (a walk in key order) soon read little more than their records; reads
// that run on read the whole buffer again.
TEST_F(PagedFileTest, ReadAheadShrinksForReadsThatJump)
{
    constexpr int kRecord = 100;
    constexpr int kRecords = 20000;
    WriteFile(std::vector<std::uint8_t>(kRecord * kRecords, 'x'));
    TPagedFile file;
    OpenTable(file, pfReadOnly, 0, kRecord);
    file.SetBufferAhead(true);
    if (BytesRead() < 0) GTEST_SKIP() << "no /proc/self/io";
    std::vector<std::uint8_t> record(kRecord);
    std::int64_t before = BytesRead();
    for (std::int32_t i = 0; i < 500; ++i) {
        // 7919 and 20000 share no factor, so the 500 pages all differ: 1, 7920, 15839, 3758 and so
        // on. The limit below is 50000 bytes of records plus four full buffers, 312144 in all.
        ASSERT_EQ(file.ReadRecord(1 + (i * 7919) % kRecords, record.data()), kRecord);
    }
    // 64 KB a record would be 32 MB.
    EXPECT_LT(BytesRead() - before, 500 * kRecord + 4 * 65536);
    before = BytesRead();
    for (std::int32_t page = 1; page <= kRecords; ++page) {
        ASSERT_EQ(file.ReadRecord(page, record.data()), kRecord);
    }
    // The file has 2000000 bytes, so the limit of 4000000 fails if the run in file order fetches
    // the data twice over.
    EXPECT_LT(BytesRead() - before, 2 * kRecord * kRecords);
}

// Another process rewrites a record the buffer holds and appends one: the longer file
// seen by RecordCount drops the buffer, so both changes are read afterwards; so does a
// lock, and so does a write of this process.
TEST_F(PagedFileTest, ReadAheadFollowsChangesByOthers)
{
    WriteFile(std::vector<std::uint8_t>(10 + 4 * 3, 'a'));
    TPagedFile reader;
    OpenTable(reader, pfReadWriteOpen, 10, 4);
    reader.SetBufferAhead(true);
    char record[4] = {};
    // Fills the buffer, so the old bytes of the other records are in memory before the child
    // changes them.
    ASSERT_EQ(reader.ReadRecord(1, record), 4);
    auto inOther = [&](std::int32_t page, const char* bytes) {
        return InChild([&] {
            TPagedFile writer;
            OpenTable(writer, pfReadWriteOpen, 10, 4);
            writer.WriteRecord(page, bytes);
            return writer.WriteError() ? 1 : 0;
        });
    };
    // A short read gives an empty string, which differs from any expected record.
    auto read = [&](std::int32_t page) {
        return reader.ReadRecord(page, record) == 4 ? std::string(record, 4) : std::string();
    };

    ASSERT_EQ(inOther(2, "bbbb"), 0);
    ASSERT_EQ(inOther(4, "cccc"), 0);
    // This call must come before the reads: rewriting record 2 leaves the length alone, and only
    // the append, from 22 to 26 bytes, shows that something changed.
    EXPECT_EQ(reader.RecordCount(), 4);
    EXPECT_EQ(read(2), "bbbb");
    EXPECT_EQ(read(4), "cccc");

    ASSERT_EQ(inOther(3, "dddd"), 0);
    // Record 3 was rewritten at the same length, so RecordCount could not notice; taking the lock
    // is what makes the next read fresh.
    ASSERT_TRUE(reader.LockPage(3, false));
    EXPECT_EQ(read(3), "dddd");
    reader.UnlockPage(3);

    reader.WriteRecord(1, "eeee");
    EXPECT_EQ(read(1), "eeee");
    EXPECT_EQ(read(4), "cccc");
}

TEST(PagedFileMemoryTest, MemoryModes)
{
    TPagedFile own;
    own.SetMode(pfMemoryOpen);
    own.OpenFile();
    // With no stream given there is nothing to open, so the file makes its own and the mode says
    // so; with a given stream, below, the mode stays as asked.
    EXPECT_EQ(own.Mode(), pfMemoryCreate);
    own.SetHeaderSize(4);
    own.SetRecordSize(2);
    own.WriteRecord(1, "ab");
    EXPECT_EQ(own.RecordCount(), 1);
    own.CloseFile();
    own.OpenFile();
    EXPECT_EQ(own.RecordCount(), 1) << "the memory stream stays across close";

    // Declared before the file that points to it, so it is destroyed after it.
    TMemoryStream stream;
    TPagedFile given;
    given.SetStream(&stream);
    given.SetMode(pfMemoryOpen);
    given.OpenFile();
    EXPECT_EQ(given.Mode(), pfMemoryOpen);
    given.SetHeaderSize(2);
    given.SetRecordSize(3);
    given.Header()[0] = 'H';
    given.WriteHeader();
    given.WriteRecord(1, "xyz");
    given.CloseFile();
    // The length 5 is needed because the header's second byte is a NUL, where a plain literal
    // would end. That byte was never set: the header of an empty stream is filled with zeros.
    EXPECT_EQ(std::string(stream.Data().begin(), stream.Data().end()), std::string("H\0xyz", 5));
}

}  // namespace
}  // namespace tessomar::dbf
