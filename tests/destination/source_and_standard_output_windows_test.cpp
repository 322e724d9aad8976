// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// The standard streams as cmd sets them up on Windows, where one is a file of the run's: a
// destination that is the file standard output or standard error is, is written through
// it, and a line goes to the stream that is none of the run's files.

#include "command_line.hpp"
#include "file_bytes.hpp"
#include "reference.hpp"
#include "same_bytes.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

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
