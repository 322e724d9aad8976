// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// What the command-line tests share: a fresh working folder per test, running the program
// under test in it, and what its fixed lines look like on the platform it was built for.
#pragma once

#include "program_under_test.hpp"
#include "run_process.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace nybblex::test {

namespace fs = std::filesystem;

// A Windows program writes its standard output in text mode: every "\n" it prints,
// a newline inside a path included, comes out as CR LF.
inline std::string line(std::string_view text) {
    const bool windows_program = program_under_test().extension() == ".exe";
    std::string out;
    for (const char c : std::string(text) + "\n") {
        out += (c == '\n' && windows_program) ? std::string("\r\n") : std::string(1, c);
    }
    return out;
}

// Test paths are written as UTF-8, whatever the platform's narrow code page is.
inline fs::path utf8_path(std::string_view name) {
    return fs::path(std::u8string(name.begin(), name.end()));
}

inline std::string usage_line() {
    return line(packing() ? "Syntax: nybblepack sourcefile destinationfile"
                          : "Syntax: nybblex sourcefile destinationfile");
}

// Each test runs in a fresh, empty working directory, so that relative paths in the
// arguments appear in error lines exactly as typed, and any stray file is noticed.
class CommandLine : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(program_under_test().empty()) << "set NYBBLEX_UNDER_TEST";
        // Tests may run in parallel processes: the name must not repeat between them.
        const std::string test_name = testing::UnitTest::GetInstance()->current_test_info()->name();
        root_ = fs::temp_directory_path() /
                ("nybblex-" + test_name + "-" + std::to_string(std::random_device{}()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "work");
        fs::create_directories(root_ / "capture");
        previous_directory_ = fs::current_path();
        fs::current_path(root_ / "work");
    }

    void TearDown() override {
        fs::current_path(previous_directory_);
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // The program with its arguments, put after the words of a wrapper such as a shell.
    static std::vector<std::string> wrapped(std::vector<std::string> wrapper,
                                            const std::vector<std::string>& arguments) {
        const auto command = command_for(arguments);
        wrapper.insert(wrapper.end(), command.begin(), command.end());
        return wrapper;
    }

    process_result run_command(const std::vector<std::string>& command) const {
        return run_process(command, root_ / "capture");
    }

    process_result run(const std::vector<std::string>& arguments,
                       const fs::path& program = program_under_test()) const {
        return run_command(command_for(arguments, program));
    }

    // Why strace cannot watch the program under test here, or "" when it can: it is not
    // installed, it may not trace, an emulator runs the program, which it would trace, or
    // a sanitizer's runtime does, whose LeakSanitizer ends a program under ptrace.
    std::string why_strace_cannot_watch() const {
#if defined(NYBBLEX_UNDER_SANITIZER)
        return "LeakSanitizer ends a program that strace traces";
#else
        if (!launcher_words().empty()) {
            return "strace under an emulator would trace the emulator, not nybblex";
        }
        const auto probe = run_command({"strace", "-o", "/dev/null", "true"});
        return probe.exited && probe.status == 0
                   ? ""
                   : "strace is not installed or cannot trace here: " + probe.err;
#endif
    }

    // The names in the working directory, to prove that nothing was created; in UTF-8, whatever the
    // platform's narrow code page is.
    static std::set<std::string> listing() {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(".")) {
            const std::u8string name = entry.path().filename().u8string();
            names.emplace(name.begin(), name.end());
        }
        return names;
    }

    fs::path root_;

private:
    fs::path previous_directory_;
};

// The fcntl system call as strace names it: fcntl64 on 32-bit systems, fcntl elsewhere
// (a regular expression, as strace's -e takes one).
inline const std::string fcntl_calls = "/^fcntl(64)?$";

// Which of a run's fcntl calls, counted from 1 as strace's when= counts them, is the first
// whose line holds text, in a trace of the run's fcntl calls alone; 0 when none is.
inline int fcntl_call_holding(const std::string& trace, const std::string& text) {
    std::istringstream lines(trace);
    int number = 0;
    for (std::string call; std::getline(lines, call);) {
        if (call.rfind("fcntl", 0) != 0) {
            continue; // a signal, or the process's end
        }
        ++number;
        if (call.find(text) != std::string::npos) {
            return number;
        }
    }
    return 0;
}

// The text of a run's lock on its destination, and on its source, in strace's words.
inline const std::string destination_lock_call = "F_OFD_SETLK, {l_type=F_WRLCK";
inline const std::string source_lock_call = "F_OFD_SETLK, {l_type=F_RDLCK";

using clock_type = std::chrono::steady_clock;
// How long a test waits for a run to get somewhere: long enough for any machine, an
// emulated one under load included. A run that takes longer has failed anyway.
constexpr auto patience = std::chrono::seconds(60);

// Waits until condition holds; false when it does not come to hold within time.
inline bool comes_to(const std::function<bool()>& condition, std::chrono::seconds time = patience) {
    const auto deadline = clock_type::now() + time;
    while (!condition()) {
        if (clock_type::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Waits until path holds size bytes, for a run that is then in the middle of its work;
// false when it does not get there.
inline bool grows_to(const fs::path& path, std::uintmax_t size) {
    return comes_to([&] {
        std::error_code error;
        return fs::file_size(path, error) >= size && !error;
    });
}

inline void expect_outcome(const process_result& result, int status, const std::string& out) {
    EXPECT_TRUE(result.exited) << "the program did not end normally";
    EXPECT_EQ(result.status, status);
    EXPECT_EQ(result.out, out);
    EXPECT_EQ(result.err, "") << "nothing may ever go to standard error";
}

} // namespace nybblex::test
