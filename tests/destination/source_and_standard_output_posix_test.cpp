// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// The source and standard output in their disguises on POSIX: one file under two device
// numbers, a source that changes during the run, standard output named as the destination,
// and where a failure's line goes when standard output holds the data.

#include "command_line.hpp"
#include "destination_posix.hpp"
#include "file_bytes.hpp"
#include "nibble_streams.hpp"
#include "reference.hpp"
#include "same_bytes.hpp"

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

namespace nybblex {
namespace {

namespace fs = std::filesystem;
using test::command_for;
using test::Destination;
using test::expect_outcome;
using test::line;
using test::read_file;
using test::result_of;
using test::same_bytes;
using test::source_of;
using test::write_file;

// Two files with the same inode number on two file systems are two files, not one: two
// fresh tmpfs mounts, in a mount namespace of the test's own, number their first files
// alike. The run converts as between any two files.
TEST_F(Destination, SameInodeNumberOnAnotherFileSystemIsAnotherFile) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting a tmpfs in a private mount namespace needs root";
    }
    fs::create_directory("a");
    fs::create_directory("b");
    write_file("in.bin", source_of("\x12\xAB"));
    // The mounts end with the namespace, so what is left in them is told first.
    const std::string script =
        "mount -t tmpfs nybblex-test a && mount -t tmpfs nybblex-test b || exit 99\n"
        "cp in.bin a/in.bin; printf 'earlier' >b/out.nib\n"
        "[ \"$(stat -c %i a/in.bin)\" = \"$(stat -c %i b/out.nib)\" ] || exit 98\n"
        "\"$@\"; status=$?\ncp b/out.nib left.nib; exit $status";
    const auto result = run_command(
        wrapped({"unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh"},
                {"a/in.bin", "b/out.nib"}));
    if (!result.exited || result.status == 99 || result.status == 98) {
        GTEST_SKIP() << "cannot mount two tmpfs with alike inode numbers here: " << result.err;
    }
    expect_outcome(result, 0, "");
    EXPECT_EQ(read_file("left.nib"), result_of("\x12\xAB"));
}

// One file seen under two device numbers, through an overlay mount's upper and merged
// names, is still the source: refused in both directions with nothing cut. The overlay is
// mounted in a mount namespace of the test's own.
TEST_F(Destination, SourceSeenThroughAnOverlayMountIsRefused) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting an overlay in a private mount namespace needs root";
    }
    const std::string packed = test::random_bytes(1000);
    for (const auto& [source, destination, shown] :
         {std::tuple{"upper/src.bin", "merged/src.bin", "MERGED/SRC.BIN"},
          std::tuple{"merged/src.bin", "upper/src.bin", "UPPER/SRC.BIN"}}) {
        SCOPED_TRACE(std::string(source) + " into " + destination);
        for (const char* folder : {"lower", "upper", "work", "merged"}) {
            fs::remove_all(folder);
            fs::create_directory(folder);
        }
        write_file("upper/src.bin", source_of(packed));
        // The mount ends with the namespace, so what the source holds is told first.
        const std::string script =
            "mount -t overlay overlay -o lowerdir=lower,upperdir=upper,workdir=work merged "
            "|| exit 99\n\"$@\"; status=$?\ncp upper/src.bin left.bin; exit $status";
        const auto result = run_command(
            wrapped({"unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh"},
                    {source, destination}));
        if (!result.exited || result.status == 99) {
            GTEST_SKIP() << "cannot mount an overlay in a private mount namespace here: "
                         << result.err;
        }
        expect_outcome(result, 2,
                       line(std::string("Error: Unable to overwrite file ") + shown + " !"));
        EXPECT_TRUE(same_bytes(read_file("left.bin"), source_of(packed)));
    }
}

// Two changes to in.bin: its mode, which moves only its change time, and its size. The
// mode changes a second later than the run began, so that the change shows where change
// times come in whole seconds (coarse file systems, and Debian 13's qemu-user for s390x,
// where they came without nanoseconds).
bool change_mode() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    return chmod("in.bin", 0600) == 0;
}

// The byte is a nibble, so that what nybblepack reads stays data it takes.
bool append_a_byte() {
    std::ofstream appending("in.bin", std::ios::binary | std::ios::app);
    appending << '\x01';
    return appending.good();
}

// A source that changes under the run, as it does when the destination is the source in a
// disguise that no identity shows, was not read whole: status 1 and its line, never 0. Here
// the test changes it while the run waits to write into a FIFO that the test drains.
TEST_F(Destination, SourceChangedDuringTheRunIsAReadFailure) {
    const std::string packed = test::random_bytes(4 * packed_block_bytes);
    struct change_case {
        const char* what;
        bool (*make)();
    };
    const change_case changes[] = {{"its mode", change_mode}, {"its size", append_a_byte}};
    for (const auto& [what, make_change] : changes) {
        SCOPED_TRACE(std::string("changing ") + what);
        fs::remove("out.fifo");
        write_file("in.bin", source_of(packed));
        ASSERT_EQ(chmod("in.bin", 0644), 0);
        ASSERT_EQ(mkfifo("out.fifo", 0600), 0);
        const auto process =
            test::start_process(command_for({"in.bin", "out.fifo"}), root_ / "capture");
        ASSERT_GT(process.pid, 0);
        const int fifo = open("out.fifo", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fifo, 0);
        std::string drained;
        char chunk[65536];
        // The run fills the FIFO and waits; the source changes; the run goes on to its end.
        bool changed = false;
        for (ssize_t got = 0; (got = read(fifo, chunk, sizeof chunk)) > 0;) {
            drained.append(chunk, static_cast<std::size_t>(got));
            if (!changed) {
                changed = make_change();
            }
        }
        close(fifo);
        const auto result = test::finish_process(process);
        ASSERT_TRUE(changed);
        expect_outcome(result, 1, line("Error: Unable to read file IN.BIN !"));
        // What was read, of the source as it was or as it became.
        EXPECT_TRUE(
            same_bytes(drained, test::converted(read_file("in.bin")).substr(0, drained.size())));
    }
}

// A destination that is standard output itself (/dev/stdout, /dev/fd/1) is standard
// output as the shell set it up: appended to under >>, after what came before in a { }
// group, and never cut.
TEST_F(Destination, StandardOutputIsWrittenAsTheShellSetItUp) {
    write_file("a.bin", source_of("\x12"));
    write_file("b.bin", source_of("\xAB"));
    const std::string a = result_of("\x12");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\"$@\" a.bin /dev/stdout >>all.nib && \"$@\" b.bin /dev/fd/1 >>all.nib",
         result_of("\x12\xAB")},
        {"{ printf HEADER; \"$@\" a.bin /dev/stdout; printf TRAILER; } >all.nib",
         "HEADER" + a + "TRAILER"},
        {"printf OLD >all.nib; \"$@\" a.bin all.nib >>all.nib", "OLD" + a},
        // Started with standard input and output closed, the destination takes standard
        // output's number, and is a file like any other.
        {"\"$@\" a.bin all.nib <&- >&-", a},
    };
    for (const auto& [script, expected] : cases) {
        SCOPED_TRACE(script);
        fs::remove("all.nib");
        expect_outcome(run_command(wrapped({"sh", "-c", script, "sh"}, {})), 0, "");
        EXPECT_EQ(read_file("all.nib"), expected);
    }
}

// Into standard output the data must hold data only: a failure's line goes to standard
// error there, and what was written stays, as in a pipe.
TEST_F(Destination, FailureLineNeverEntersStandardOutputsData) {
    const std::string packed = test::random_bytes(100'000);
    write_file("in.bin", source_of(packed));
    struct failure_case {
        const char* script;
        int status;
        const char* line;
    };
    const failure_case cases[] = {
        {"\"$@\" /proc/self/mem /dev/stdout >out.nib", 1,
         "Error: Unable to read file /PROC/SELF/MEM !\n"},
        {"ulimit -f 16; \"$@\" in.bin /dev/stdout >out.nib", 2,
         "Error: Unable to write file /DEV/STDOUT !\n"},
        // Standard output is the source: refused, and its data must not change either.
        {"\"$@\" in.bin /dev/stdout >>in.bin", 2,
         "Error: Unable to overwrite file /DEV/STDOUT !\n"},
    };
    for (const auto& [script, status, error_line] : cases) {
        SCOPED_TRACE(script);
        fs::remove("out.nib");
        const auto result = run_command(wrapped({"sh", "-c", script, "sh"}, {}));
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.status, status);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, error_line);
        const std::string data = read_file("out.nib");
        EXPECT_TRUE(same_bytes(data, result_of(packed).substr(0, data.size()))) << "not data only";
        EXPECT_TRUE(same_bytes(read_file("in.bin"), source_of(packed))) << "the source changed";
    }
}

} // namespace
} // namespace nybblex
