#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/errors.h"

namespace tessomar::dbf {

// The file could not be opened in the mode asked for (the system's open or its
// sharing lock failed).
class EFOpenError : public core::EDbfError {
public:
    using core::EDbfError::EDbfError;
};

// A byte stream with a current position, as the paged files read and write it: a file
// on disk or a block of memory. Read and Write return the bytes moved, or -1 with errno
// set when the system call failed, also when it failed part way. Read moves fewer bytes
// than asked only at the end of the data.
class TStream {
public:
    virtual ~TStream() = default;

    std::int64_t Position() const { return position_; }
    void Seek(std::int64_t position) { position_ = position; }

    virtual std::int64_t Size() const = 0;
    // Cuts or extends (with zero bytes) the stream; false when that failed.
    virtual bool SetSize(std::int64_t size) = 0;
    virtual std::int64_t Read(void* buffer, std::int64_t length) = 0;
    virtual std::int64_t Write(const void* buffer, std::int64_t length) = 0;

protected:
    std::int64_t position_ = 0;
};

// A regular file opened by name; owns its descriptor.
class TFileStream final : public TStream {
public:
    enum TAccess { faRead, faReadWrite };

    // Opens an existing regular file (through any symbolic links). Anything else (a
    // folder, a FIFO, a device, a link that leads nowhere) is refused before it is opened,
    // so that nothing waits for a writer or reads a device forever. With denyWrite a
    // shared whole-file flock is taken, which fails only while another program holds an
    // exclusive one. Failures raise EFOpenError naming the file and the reason.
    TFileStream(const std::string& fileName, TAccess access, bool denyWrite);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    int Handle() const { return fd_; }

    std::int64_t Size() const override;
    bool SetSize(std::int64_t size) override;
    std::int64_t Read(void* buffer, std::int64_t length) override;
    std::int64_t Write(const void* buffer, std::int64_t length) override;

private:
    int fd_ = -1;
};

// Creates the file empty, or empties an existing one; refuses what is not a regular file
// and a symbolic link that leads nowhere (never a file made at the link's target), with
// EFOpenError naming the file.
void CreateEmptyFile(const std::string& fileName);

// A growable block of memory.
class TMemoryStream final : public TStream {
public:
    std::int64_t Size() const override { return static_cast<std::int64_t>(data_.size()); }
    bool SetSize(std::int64_t size) override;
    std::int64_t Read(void* buffer, std::int64_t length) override;
    std::int64_t Write(const void* buffer, std::int64_t length) override;

    const std::vector<std::uint8_t>& Data() const { return data_; }

private:
    std::vector<std::uint8_t> data_;
};

}  // namespace tessomar::dbf
