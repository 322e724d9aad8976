// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// The source, a pipe and the standard streams on Windows: a named pipe as the destination,
// a source that changes during the run, and the standard streams as cmd sets them up,
// where one is a file of the run's: a destination that is the file standard output or
// standard error is, is written through it, and a line goes to the stream that is none
// of the run's files.

#include "command_line.hpp"
#include "file_bytes.hpp"
#include "nibble_streams.hpp"
#include "reference.hpp"
#include "same_bytes.hpp"
#include "windows_pipe.hpp"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

namespace nybblex {
namespace {

namespace fs = std::filesystem;
using test::CommandLine;
using test::line;
using test::read_file;
using test::result_of;
using test::same_bytes;
using test::source_of;
using test::write_file;

// A named pipe is a destination like any other, written to and never cut; its name is
// never opened before the destination's own open, which would take its one connection.
TEST_F(CommandLine, NamedPipeIsWrittenTo) {
    const std::string packed = test::random_bytes(3 * packed_block_bytes + 5);
    write_file("in.bin", source_of(packed));
    test::test_pipe destination(test::test_pipe::direction::from_program, "destination");
    const auto process =
        test::start_process(test::command_for({"in.bin", destination.name()}), root_ / "capture");
    ASSERT_NE(process.handle, nullptr);
    std::string drained;
    while (destination.drain(drained, 65536)) {
    }
    test::expect_outcome(test::finish_process(process), 0, "");
    EXPECT_TRUE(same_bytes(drained, result_of(packed)));
}

// Two changes to in.bin while the run reads it: its attributes, which move only its change
// time, a second after the run began, so that the change shows however coarse the file
// system's times are; and its bytes, rewritten at the same size.
bool change_attributes() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    return SetFileAttributesW(L"in.bin", FILE_ATTRIBUTE_READONLY) != 0;
}

bool rewrite_at_the_same_size() {
    const HANDLE file = CreateFileW(L"in.bin", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    const bool rewritten = file != INVALID_HANDLE_VALUE &&
                           WriteFile(file, "\x01\x02", 2, &written, nullptr) != 0 && written == 2;
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    }
    return rewritten;
}

// A source that changes under the run was not read whole: status 1 and its line, never 0.
// Here the test changes it while the run waits to write into a pipe that the test drains.
TEST_F(CommandLine, SourceChangedDuringTheRunIsAReadFailure) {
    // Many times what the pipe holds, so that the run waits for the test to drain it.
    const std::string packed = test::random_bytes(16 * packed_block_bytes);
    struct change_case {
        const char* what;
        bool (*make)();
    };
    const change_case changes[] = {{"its attributes", change_attributes},
                                   {"its bytes, at the same size", rewrite_at_the_same_size}};
    for (const auto& [what, make_change] : changes) {
        SCOPED_TRACE(std::string("changing ") + what);
        SetFileAttributesW(L"in.bin", FILE_ATTRIBUTE_NORMAL);
        write_file("in.bin", source_of(packed));
        test::test_pipe destination(test::test_pipe::direction::from_program, "destination");
        const auto process = test::start_process(test::command_for({"in.bin", destination.name()}),
                                                 root_ / "capture");
        ASSERT_NE(process.handle, nullptr);
        // The run fills the pipe and waits; the source changes; the run goes on to its end.
        std::string drained;
        bool changed = false;
        while (destination.drain(drained, 65536)) {
            if (!changed) {
                changed = make_change();
            }
        }
        const auto result = test::finish_process(process);
        test::expect_outcome(result, 1, line("Error: Unable to read file IN.BIN !"));
        ASSERT_TRUE(changed) << "the run did not wait for the pipe to be drained";
        // Its start was read before the change: what came through is as it was.
        EXPECT_TRUE(same_bytes(drained, result_of(packed)));
    }
    SetFileAttributesW(L"in.bin", FILE_ATTRIBUTE_NORMAL);
}

TEST_F(CommandLine, StandardStreamsThatAreTheRunsFilesGetNoLine) {
    // Beside the files, so that cmd's command line names it as a user types it.
    fs::copy_file(test::program_under_test(), "prog.exe");
    const std::string packed = "\x12\xAB";
    const std::string a = result_of(packed);
    struct stream_case {
        std::string script;
        int status;
        std::string out; // what reaches cmd's own standard output and error
        std::string err;
        const char* file; // the file that a redirection names, and what it holds at the end
        std::string held;
    };
    std::vector<stream_case> cases = {
        // Standard output is the source: the line goes to standard error, the source keeps
        // its bytes.
        {"prog.exe a.bin nodir\\out.nib >> a.bin", 2, "",
         line("Error: Unable to overwrite file NODIR\\OUT.NIB !"), "a.bin", source_of(packed)},
        {"prog.exe a.bin a.bin >> a.bin", 2, "", line("Error: Unable to overwrite file A.BIN !"),
         "a.bin", source_of(packed)},
        // Standard output or error is the destination: written through it, after what it
        // held under >>.
        {"prog.exe a.bin out.nib > out.nib", 0, "", "", "out.nib", a},
        {"prog.exe a.bin out.nib >> out.nib", 0, "", "", "out.nib", "OLD" + a},
        {"prog.exe a.bin out.nib 2>> out.nib", 0, "", "", "out.nib", "OLD" + a},
        // The source cannot be opened, and standard output is the destination.
        {"prog.exe missing.bin out.nib >> out.nib", 1, "",
         line("Error: Unable to open file MISSING.BIN !"), "out.nib", "OLD"},
        // Both are the destination: the status alone tells.
        {"prog.exe missing.bin out.nib >> out.nib 2>&1", 1, "", "", "out.nib", "OLD"},
    };
    if (test::packing()) {
        write_file("bad.nib", "\x01\x20");
        cases.push_back({"prog.exe bad.nib out.nib >> bad.nib", 1, "",
                         line("Error: Unable to pack file BAD.NIB: offset 1 holds 0x20, not a "
                              "nibble !"),
                         "bad.nib", "\x01\x20"});
    }
    for (const auto& [script, status, out, err, file, held] : cases) {
        SCOPED_TRACE(script);
        write_file("a.bin", source_of(packed));
        write_file("out.nib", "OLD");
        const auto result = run_command({"cmd", "/c", script});
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.status, status);
        EXPECT_EQ(result.out, out);
        EXPECT_EQ(result.err, err);
        EXPECT_TRUE(same_bytes(read_file(file), held));
    }
    EXPECT_FALSE(fs::exists("nodir"));
}

} // namespace
} // namespace nybblex
