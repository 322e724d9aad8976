// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// What the POSIX tests of the destination share: a shell to set a run up (umask, ulimit,
// trap, redirections), the mode and inode of a file, and a run held in its middle, whose
// source is a FIFO that the test feeds part of the source and then keeps open.
#pragma once

#include "command_line.hpp"
#include "nibble_streams.hpp"
#include "reference.hpp"
#include "run_process.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace nybblex::test {

class Destination : public CommandLine {
protected:
    // The program's command, run by a shell that first runs setup (umask, ulimit, trap).
    static std::vector<std::string> after(const std::string& setup,
                                          const std::vector<std::string>& arguments) {
        return wrapped({"sh", "-c", setup + "\nexec \"$@\"", "sh"}, arguments);
    }
};

inline unsigned int mode_of(const fs::path& path) {
    struct stat info = {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777U;
}

inline ino_t inode_of(const fs::path& path) {
    struct stat info = {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_ino;
}

// A FIFO that the program under test reads its source from, fed by the test. It is open
// for reading too, so that opening it never waits, and without blocking, so that a run
// that died cannot hang the test.
class fed_fifo {
public:
    explicit fed_fifo(const char* path) {
        EXPECT_EQ(mkfifo(path, 0600), 0);
        descriptor_ = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(descriptor_, 0);
    }
    fed_fifo(const fed_fifo&) = delete;
    fed_fifo& operator=(const fed_fifo&) = delete;
    ~fed_fifo() { close_writing(); }

    // Writes bytes as the reader takes them; false if it stops taking them.
    bool feed(std::string_view bytes) const {
        const auto deadline = clock_type::now() + patience;
        while (!bytes.empty() && clock_type::now() < deadline) {
            const ssize_t written = write(descriptor_, bytes.data(), bytes.size());
            if (written > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(written));
            } else if (errno == EAGAIN) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            } else {
                return false;
            }
        }
        return bytes.empty();
    }

    // The end of the source, for the reader.
    void close_writing() {
        if (descriptor_ >= 0) {
            close(descriptor_);
            descriptor_ = -1;
        }
    }

private:
    int descriptor_ = -1;
};

// One full block of packed data, whose result the run writes before it waits for more.
inline const std::string first_block = random_bytes(packed_block_bytes);

struct started_in_the_middle {
    started_process process;
    bool in_the_middle; // the run wrote the first block's expansion and waits for more
};

// Starts command, whose source is the FIFO, feeds it the first block, and waits until the
// run has written that block's result to destination.
inline started_in_the_middle start_in_the_middle(const std::vector<std::string>& command,
                                                 const fed_fifo& source,
                                                 const fs::path& destination,
                                                 const fs::path& capture_dir) {
    const auto process = start_process(command, capture_dir);
    const bool in_the_middle = process.pid > 0 && source.feed(source_of(first_block)) &&
                               grows_to(destination, result_of(first_block).size());
    return {process, in_the_middle};
}

struct interrupted_run {
    process_result result;
    bool in_the_middle; // as start_in_the_middle tells it
};

// Starts command in the middle, as start_in_the_middle does, sends it signal_number and
// waits for it to end.
inline interrupted_run interrupt_in_the_middle(const std::vector<std::string>& command,
                                               const fed_fifo& source, const fs::path& destination,
                                               const fs::path& capture_dir, int signal_number) {
    const auto [process, in_the_middle] =
        start_in_the_middle(command, source, destination, capture_dir);
    if (process.pid > 0) {
        kill(process.pid, signal_number);
    }
    return {finish_process(process), in_the_middle};
}

// The run ended by signal_number itself, with no exit status, printing nothing.
inline void expect_ended_by(const process_result& result, int signal_number) {
    EXPECT_FALSE(result.exited) << "status " << result.status;
    EXPECT_EQ(result.signal, signal_number);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
}

} // namespace nybblex::test
