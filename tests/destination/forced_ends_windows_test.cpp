// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// The ending a Windows program cannot see: TerminateProcess (taskkill /F, Stop-Process,
// Task Manager's "End process", a job object's limit, a CI timeout). A destination the run
// creates is marked for deletion from its creation until the run succeeds, so that such an
// ending leaves no new file. An existing destination is cut in place, and keeps what was
// written so far. Each run reads a named pipe that the test feeds part of the source and
// then keeps open, so that the run waits in the middle.

#include "command_line.hpp"
#include "file_bytes.hpp"
#include "nibble_streams.hpp"
#include "reference.hpp"
#include "same_bytes.hpp"
#include "windows_pipe.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <windows.h>

namespace nybblex {
namespace {

namespace fs = std::filesystem;
using test::CommandLine;
using test::write_file;

TEST_F(CommandLine, TerminatedRunLeavesNoNewFile) {
    const std::string first_block = test::random_bytes(packed_block_bytes);
    for (const bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "an existing destination" : "a new destination");
        fs::remove("out.nib");
        if (existed) {
            write_file("out.nib", "earlier content");
        }
        test::test_pipe source(test::test_pipe::direction::to_program, "source");
        const auto process =
            test::start_process(test::command_for({source.name(), "out.nib"}), root_ / "capture");
        ASSERT_NE(process.handle, nullptr);
        const bool in_the_middle = source.feed(test::source_of(first_block)) &&
                                   test::grows_to("out.nib", test::result_of(first_block).size());
        EXPECT_NE(TerminateProcess(process.handle, 1), 0) << "error " << GetLastError();
        const auto result = test::finish_process(process);
        source.close();
        ASSERT_TRUE(in_the_middle) << "the run did not get to the middle";
        EXPECT_EQ(result.status, 1);
        if (existed) {
            // What no program can clean up: an existing file, cut in place, holds what was
            // written.
            EXPECT_TRUE(test::same_bytes(test::read_file("out.nib"), test::result_of(first_block)));
        } else {
            EXPECT_FALSE(fs::exists("out.nib"));
        }
    }
}

} // namespace
} // namespace nybblex
