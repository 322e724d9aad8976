// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// Destinations that fill up, through what Linux provides for the purpose: a small tmpfs in
// a mount namespace of the test's own, and /dev/full.

#include "command_line.hpp"
#include "file_bytes.hpp"
#include "reference.hpp"
#include "same_bytes.hpp"

#include <cstddef>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace nybblex {
namespace {

namespace fs = std::filesystem;
using test::CommandLine;
using test::expect_outcome;
using test::line;
using test::read_file;
using test::same_bytes;
using test::write_file;

// A destination on a file system that fills up part-way: a 64 KiB tmpfs, mounted in a
// mount namespace of the test's own, so that nothing outside it ever sees the mount.
// A file system that fills up mid-run is a write failure: status 2 and its line, and
// nothing of the result left, neither a new file nor the content of an existing one.
TEST_F(CommandLine, FileSystemFillingUpIsAWriteErrorAndLeavesNoResult) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting a small tmpfs in a private mount namespace needs root";
    }
    // Its result is larger than the file system, whichever way it converts.
    const std::string source = test::source_of(test::random_bytes(100'000));
    write_file("in.bin", source);
    fs::create_directory("small");
    for (const bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "an existing destination" : "a new destination");
        // The mount ends with the namespace, so what is left in it is told first.
        const std::string script =
            std::string("mount -t tmpfs -o size=64k nybblex-test small || exit 99\n") +
            (existed ? "printf 'earlier content' >small/out.bin\n" : "") +
            "\"$@\"; status=$?\n"
            "if [ -e small/out.bin ]; then wc -c <small/out.bin >left; else echo none >left; fi\n"
            "exit $status";
        const auto result = run_command(
            wrapped({"unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh"},
                    {"in.bin", "small/out.bin"}));
        if (!result.exited || result.status == 99) {
            GTEST_SKIP() << "cannot mount a tmpfs in a private mount namespace here: "
                         << result.err;
        }
        expect_outcome(result, 2, line("Error: Unable to write file SMALL/OUT.BIN !"));
        EXPECT_EQ(read_file("left"), existed ? "0\n" : "none\n");
        EXPECT_TRUE(same_bytes(read_file("in.bin"), source));
    }
}

// Real failures from devices that Linux provides for the purpose.
// A small file fails only when the close flushes it, a large one already at a write.
TEST_F(CommandLine, FullDeviceIsAWriteError) {
    for (const std::size_t size : {std::size_t{1000}, std::size_t{300'000}}) {
        SCOPED_TRACE(size);
        const std::string source = test::source_of(test::random_bytes(size));
        write_file("in.bin", source);
        expect_outcome(run({"in.bin", "/dev/full"}), 2,
                       line("Error: Unable to write file /DEV/FULL !"));
        EXPECT_TRUE(same_bytes(read_file("in.bin"), source));
    }
}

} // namespace
} // namespace nybblex
