// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// Devices as sources and destinations on Linux: a disk is flushed before the run's end is
// judged, so that its status tells what reached the disk and what it did there; a device
// that passes data through (a terminal, the null device) is no file that the run could
// destroy by reading and writing it, and a line may go to a terminal.

#include "command_line.hpp"
#include "destination_posix.hpp"
#include "file_bytes.hpp"
#include "reference.hpp"
#include "same_bytes.hpp"

#include <cstddef>
#include <string>
#include <unistd.h>
#include <vector>

namespace nybblex {
namespace {

using test::Destination;
using test::line;
using test::read_file;
using test::result_of;
using test::source_of;
using test::write_file;

// A disk whose backing file is the source, held open by another process as udev, blkid or
// a mount would hold it: what the run writes stays in the device's cache past its close,
// where the change to the source would show only after the run's end. Flushed first, the
// writes reach the source, and the run ends with the status of a source that changed
// (nybblepack, whose result fits) or of a write that failed (nybblex, whose result is twice
// the disk), never with 0.
TEST_F(Destination, DiskOverTheSourceIsFlushedBeforeTheEnd) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "making a loop device needs root";
    }
    const std::string packed = test::random_bytes(std::size_t{64} * 1024);
    write_file("src.bin", source_of(packed));
    const char* const script =
        "disk=$(losetup -f --show src.bin) || exit 99\n"
        "exec 8<\"$disk\"\n"
        "\"$@\" src.bin \"$disk\"; status=$?\n"
        "exec 8<&-; losetup -d \"$disk\"; echo \"$disk\" >disk; exit $status";
    const auto result = run_command(wrapped({"sh", "-c", script, "sh"}, {}));
    if (!result.exited || result.status == 99) {
        GTEST_SKIP() << "cannot make a loop device here: " << result.err;
    }
    std::string disk = read_file("disk");
    disk.pop_back();
    std::string shown;
    for (const char c : disk) {
        shown += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    if (test::packing()) {
        test::expect_outcome(result, 1, line("Error: Unable to read file SRC.BIN !"));
        EXPECT_EQ(read_file("src.bin").substr(0, packed.size()), packed)
            << "the packed data did not reach the disk";
    } else {
        test::expect_outcome(result, 2, line("Error: Unable to write file " + shown + " !"));
    }
}

// Read and written, the null device and a terminal lose nothing: the run goes ahead. In a
// terminal (script makes one), what is typed is the source and what the run writes shows
// there, and so does a failure's line, though the terminal is the run's source too.
TEST_F(Destination, DevicesThatPassDataThroughAreNoSameFile) {
    expect_outcome(run({"/dev/null", "/dev/null"}), 0, "");
    expect_outcome(run_command(wrapped({"sh", "-c", "exec \"$@\" >/dev/null", "sh"},
                                       {"/dev/null", "/dev/stdout"})),
                   0, "");

    if (run_command({"sh", "-c", "command -v script"}).status != 0) {
        GTEST_SKIP() << "script (util-linux) is not installed";
    }
    std::string program;
    for (const auto& word : test::command_for({})) {
        program += "'" + word + "' ";
    }
    const std::string typed = source_of("\x21") + "\x04"; // then Ctrl+D, the end
    const struct {
        const char* arguments;
        int status;
        std::string shown; // what the terminal shows, among the typing's echo
    } cases[] = {
        {"/dev/stdin /dev/stdout", 0, result_of("\x21")},
        {"/dev/stdin missing/x.nib", 2, "Error: Unable to overwrite file MISSING/X.NIB !"},
    };
    for (const auto& [arguments, status, shown] : cases) {
        SCOPED_TRACE(arguments);
        write_file("typed", typed);
        const auto result = run_command(
            {"sh", "-c", "exec script -qec \"$0\" /dev/null <typed", program + arguments});
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.status, status);
        EXPECT_NE(result.out.find(shown), std::string::npos) << result.out;
    }
}

} // namespace
} // namespace nybblex
