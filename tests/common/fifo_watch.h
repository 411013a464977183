#pragma once

// A FIFO for a test, watched: when a reader opens it and waits for a writer, the watch
// opens the writing end, so that the test fails instead of hanging.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace tessomar::testing {

class TFifoWatch {
public:
    // Makes the FIFO and starts watching it.
    explicit TFifoWatch(const std::string& path) : path_(path)
    {
        if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path);
        watcher_ = std::thread([this] { Watch(); });
    }
    ~TFifoWatch()
    {
        stop_ = true;
        watcher_.join();
    }
    TFifoWatch(const TFifoWatch&) = delete;
    TFifoWatch& operator=(const TFifoWatch&) = delete;

    // Whether something opened the FIFO for reading.
    bool ReaderCame() const { return readerCame_; }

private:
    void Watch()
    {
        while (!stop_) {
            // Opening the writing end without waiting succeeds only while a reader has it
            // open: closing it again gives the reader the end of its data.
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                readerCame_ = true;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    std::string path_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> readerCame_{false};
    std::thread watcher_;
};

}  // namespace tessomar::testing
