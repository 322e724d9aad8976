// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// What the POSIX tests of the destination share: a shell to set a run up (umask, ulimit,
// trap, redirections), the mode and inode of a file, and a run held in its middle, whose
// source is a FIFO that the test feeds part of the source and then keeps open.
#pragma once

#include "command_line.hpp"
#include "file_bytes.hpp"
#include "nibble_streams.hpp"
#include "reference.hpp"
#include "run_process.hpp"
#include "same_bytes.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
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

// The command words that run what follows with the shim of swap_on_open.cpp preloaded,
// set up by settings (NAME=VALUE): it comes before AddressSanitizer's library, where that
// is one.
inline std::vector<std::string> with_shim(const std::vector<std::string>& settings) {
    const char* asan_options = std::getenv("ASAN_OPTIONS");
    std::vector<std::string> words = {"env", std::string("LD_PRELOAD=") + NYBBLEX_SWAP_ON_OPEN,
                                      std::string("ASAN_OPTIONS=") +
                                          (asan_options != nullptr ? asan_options : "") +
                                          ":verify_asan_link_order=0"};
    words.insert(words.end(), settings.begin(), settings.end());
    return words;
}

// The descriptor of process pid (/proc/PID/fd/N) that is a file with no name in path's
// folder, as a run makes its destination until it succeeds (Linux's O_TMPFILE): /proc shows
// it as "FOLDER/#INODE (deleted)". Empty where there is none.
inline fs::path unnamed_file_of(pid_t pid, const fs::path& path) {
    std::error_code error;
    const std::string unnamed = fs::absolute(path).parent_path().string() + "/#";
    for (const auto& entry :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code entry_error;
        const std::string target = fs::read_symlink(entry.path(), entry_error).string();
        if (!entry_error && target.rfind(unnamed, 0) == 0 && target.ends_with(" (deleted)")) {
            return entry.path();
        }
    }
    return {};
}

inline bool opened_unnamed(pid_t pid, const fs::path& path) {
    return !unnamed_file_of(pid, path).empty();
}

// How many bytes the run, process pid, has written to its destination path: by its name,
// or where it has none yet, through the run's descriptor of it.
inline std::uintmax_t written_by(pid_t pid, const fs::path& path) {
    std::error_code error;
    const std::uintmax_t named_size = fs::file_size(path, error);
    if (!error) {
        return named_size;
    }
    const fs::path unnamed = unnamed_file_of(pid, path);
    const std::uintmax_t size = unnamed.empty() ? 0 : fs::file_size(unnamed, error);
    return error ? 0 : size;
}

// Waits until the run, process pid, has written size bytes to its destination path; false
// when it does not get there.
inline bool writes(pid_t pid, const fs::path& path, std::uintmax_t size) {
    return comes_to([&] { return written_by(pid, path) >= size; });
}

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
                               writes(process.pid, destination, result_of(first_block).size());
    return {process, in_the_middle};
}

// Feeds the rest of the source to a run started in the middle, and checks that it ends as
// it would have alone, with its whole result in destination.
inline void expect_ends_whole(const started_in_the_middle& run, fed_fifo& source,
                              const std::string& rest, const fs::path& destination) {
    const bool fed = source.feed(source_of(rest));
    source.close_writing();
    const auto result = finish_process(run.process);
    ASSERT_TRUE(run.in_the_middle && fed) << "the run did not take its source";
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(same_bytes(read_file(destination), result_of(first_block + rest)));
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
