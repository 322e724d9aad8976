// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// The endings a program cannot see, on Linux: SIGKILL (kill -9, timeout -s KILL, a batch
// system, the OOM killer). A destination the run makes has no name until the run succeeds,
// so that such an ending leaves no new file at all; its name is given only at the end,
// and never over a file that took it meanwhile. Where the folder's file system makes no
// files without a name (a FUSE mirror here), the run makes its file by its name, as before.

#include "command_line.hpp"
#include "destination_posix.hpp"
#include "file_bytes.hpp"
#include "nibble_streams.hpp"
#include "reference.hpp"
#include "same_bytes.hpp"

#include <csignal>
#include <string>
#include <unistd.h>
#include <vector>

namespace nybblex {
namespace {

namespace fs = std::filesystem;
using test::command_for;
using test::Destination;
using test::expect_outcome;
using test::fed_fifo;
using test::first_block;
using test::line;
using test::read_file;
using test::result_of;
using test::source_of;
using test::write_file;

// Killed before its first write, after its first block, or after more, the run leaves no
// file of the destination's name, nor where a symbolic link that led to no file leads (the
// link stays). An existing destination is cut in place, and keeps what was written so far:
// that only the program's own endings can clean up.
TEST_F(Destination, KilledRunLeavesNoNewFile) {
    const std::string second_block = test::random_bytes(packed_block_bytes, 2);
    struct kill_case {
        const char* what;
        const char* destination; // as named
        const char* made;        // where the file would be made
        int blocks_fed;
    };
    const kill_case cases[] = {
        {"before its first write", "out.nib", "out.nib", 0},
        {"after its first block", "out.nib", "out.nib", 1},
        {"after two blocks", "out.nib", "out.nib", 2},
        {"where a dangling link leads", "link.nib", "target.nib", 1},
    };
    for (const auto& [what, destination, made, blocks_fed] : cases) {
        SCOPED_TRACE(what);
        for (const char* name : {"in.fifo", "out.nib", "link.nib", "target.nib"}) {
            fs::remove(name);
        }
        fs::create_symlink("target.nib", "link.nib");
        fed_fifo source("in.fifo");
        const auto process =
            test::start_process(command_for({"in.fifo", destination}), root_ / "capture");
        ASSERT_GT(process.pid, 0);
        std::string fed;
        for (int block = 0; block < blocks_fed; ++block) {
            fed += block == 0 ? first_block : second_block;
            ASSERT_TRUE(source.feed(source_of(block == 0 ? first_block : second_block)));
        }
        // Its file open, with the blocks fed written.
        const fs::path made_file = made;
        const bool in_the_middle = test::comes_to([&] {
            return test::opened_unnamed(process.pid, made_file) &&
                   test::written_by(process.pid, made_file) >= result_of(fed).size();
        });
        kill(process.pid, SIGKILL);
        const auto result = test::finish_process(process);
        ASSERT_TRUE(in_the_middle) << "the run did not get to the middle";
        EXPECT_FALSE(result.exited);
        EXPECT_EQ(result.signal, SIGKILL);
        EXPECT_FALSE(fs::exists(made));
        EXPECT_TRUE(fs::is_symlink("link.nib"));
    }

    // What no program can clean up: an existing file, cut in place, holds what was written.
    write_file("out.nib", "earlier content");
    fs::remove("in.fifo");
    fed_fifo source("in.fifo");
    const auto [process, in_the_middle] = test::start_in_the_middle(
        command_for({"in.fifo", "out.nib"}), source, "out.nib", root_ / "capture");
    ASSERT_GT(process.pid, 0);
    kill(process.pid, SIGKILL);
    test::finish_process(process);
    ASSERT_TRUE(in_the_middle) << "the run did not get to the middle";
    EXPECT_TRUE(test::same_bytes(read_file("out.nib"), result_of(first_block)));
}

// timeout -s KILL, as scripts and CI runners end a job that takes too long.
TEST_F(Destination, RunEndedByTimeoutsKillLeavesNoNewFile) {
    fed_fifo source("in.fifo");
    const auto process = test::start_process(
        wrapped({"timeout", "-s", "KILL", "2"}, {"in.fifo", "out.nib"}), root_ / "capture");
    ASSERT_GT(process.pid, 0);
    ASSERT_TRUE(source.feed(source_of(first_block)));
    const auto result = test::finish_process(process);
    // timeout ends itself along with its process group, or tells the run's end.
    EXPECT_TRUE(result.exited ? result.status == 128 + SIGKILL : result.signal == SIGKILL)
        << "status " << result.status << ", signal " << result.signal;
    EXPECT_FALSE(fs::exists("out.nib"));
}

// A name taken while the run wrote its file (another program put a file there, after the
// run made its own) is never replaced: the run ends with the line of a failed write, its
// result gone, and the other file as it was.
TEST_F(Destination, NameTakenMeanwhileIsNeverReplaced) {
    if (!test::launcher_words().empty()) {
        GTEST_SKIP() << "the shim is preloaded only into a program that runs natively";
    }
    write_file("in.bin", source_of("\x12\xAB"));
    write_file("someone-else.nib", "someone else's file");
    const auto result = run_command(
        wrapped(test::with_shim({"NYBBLEX_SWAP_PATH=out.nib", "NYBBLEX_SWAP_LINK=someone-else.nib",
                                 "NYBBLEX_SWAP_AT_UNNAMED=1"}),
                {"in.bin", "out.nib"}));
    EXPECT_FALSE(fs::exists("someone-else.nib")) << "the shim did not put the file there";
    expect_outcome(result, 2, line("Error: Unable to write file OUT.NIB !"));
    EXPECT_EQ(read_file("out.nib"), "someone else's file");
}

// Two runs on one new name, each with a file of its own until it succeeds: the first to
// succeed names its file; the other finds the name taken, and ends with a failed write.
// Never both succeed.
TEST_F(Destination, TwoRunsOnOneNewNameNeverBothSucceed) {
    const std::string rest = test::random_bytes(1000, 2);
    const std::string second_rest = test::random_bytes(1000, 3);
    fed_fifo first_source("first.fifo");
    fed_fifo second_source("second.fifo");
    fs::create_directories(root_ / "first");
    const auto [first, first_in_the_middle] = test::start_in_the_middle(
        command_for({"first.fifo", "shared.nib"}), first_source, "shared.nib", root_ / "first");
    const auto second =
        test::start_process(command_for({"second.fifo", "shared.nib"}), root_ / "capture");
    ASSERT_GT(first.pid, 0);
    ASSERT_GT(second.pid, 0);
    const bool second_in_the_middle =
        second_source.feed(source_of(first_block)) &&
        test::comes_to([&] { return test::opened_unnamed(second.pid, "shared.nib"); });
    // The second ends first, and names its file.
    second_source.feed(source_of(second_rest));
    second_source.close_writing();
    const auto second_result = test::finish_process(second);
    first_source.feed(source_of(rest));
    first_source.close_writing();
    const auto first_result = test::finish_process(first);
    ASSERT_TRUE(first_in_the_middle && second_in_the_middle) << "the runs did not both start";
    expect_outcome(second_result, 0, "");
    expect_outcome(first_result, 2, line("Error: Unable to write file SHARED.NIB !"));
    EXPECT_TRUE(test::same_bytes(read_file("shared.nib"), result_of(first_block + second_rest)));
}

// On a FUSE mirror (bindfs), which makes no file without a name, the run makes its file by
// its name: it converts as ever, and an ending it sees removes that file. In a mount
// namespace of the test's own.
TEST_F(Destination, FileSystemWithoutUnnamedFilesFallsBackToNamedFiles) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting in a private mount namespace needs root";
    }
    if (run_command({"sh", "-c", "command -v bindfs"}).status != 0) {
        GTEST_SKIP() << "bindfs is not installed";
    }
    const std::string packed = test::random_bytes(4 * packed_block_bytes);
    write_file("in.bin", source_of(packed));
    fs::create_directories("t");
    fs::create_directories("m");
    // The run is fed a block, then ended by SIGTERM once its named file has the block's
    // result; then a run to its end. What the mirror held each time is copied out.
    const std::string block = std::to_string(source_of(first_block).size());
    const std::string size = std::to_string(result_of(first_block).size());
    const std::string script = "bindfs t m || exit 99\n"
                               "mkfifo in.fifo && exec 7<>in.fifo || exit 99\n"
                               "\"$@\" in.fifo m/ended.nib & run=$!\n"
                               "head -c " +
                               block +
                               " in.bin >&7\n"
                               "for try in $(seq 1000); do\n"
                               "    [ \"$(stat -c %s m/ended.nib 2>/dev/null)\" = " +
                               size +
                               " ] && break; sleep 0.01\n"
                               "done\n"
                               "seen=$(stat -c %s m/ended.nib 2>/dev/null)\n"
                               "kill -TERM $run; { wait $run; ended=$?; } 2>/dev/null\n"
                               "ls m >left; echo \"$seen $ended\" >ending\n"
                               "\"$@\" in.bin m/whole.nib; status=$?\n"
                               "cp m/whole.nib whole.nib; umount -l m; exit $status";
    const auto result = run_command(
        wrapped({"unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh"}, {}));
    if (!result.exited || result.status == 99) {
        GTEST_SKIP() << "cannot mount a FUSE mirror here: " << result.err;
    }
    expect_outcome(result, 0, "");
    EXPECT_TRUE(test::same_bytes(read_file("whole.nib"), result_of(packed)));
    // Named while it was written, and removed when the run was ended.
    EXPECT_EQ(read_file("ending"), size + " " + std::to_string(128 + SIGTERM) + "\n");
    EXPECT_EQ(read_file("left"), "");
}

} // namespace
} // namespace nybblex
