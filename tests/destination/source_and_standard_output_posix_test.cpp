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
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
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

// Files alike in all but their device, on two ordinary file systems, are two files: two
// fresh tmpfs mounts, in a mount namespace of the test's own, number their first files
// alike, and the test gives them the same size and times (one touch sets both change
// times in one tick of the coarse clock). The run converts as between any two files, and
// a standard output that is merely alike its destination is no destination.
TEST_F(Destination, FilesAlikeOnAnotherFileSystemAreOtherFiles) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting a tmpfs in a private mount namespace needs root";
    }
    const std::string packed = "\x12\xAB";
    const std::string source = source_of(packed);
    write_file("in.bin", source);
    struct alike_case {
        const char* what;
        const char* first_in_a; // the first file made in a, alike b/out.nib
        const char* command;    // its arguments and redirections
    };
    const alike_case cases[] = {
        {"the source and the destination", "a/in.bin", "\"$@\" a/in.bin b/out.nib"},
        {"standard output and the destination", "a/log", "\"$@\" in.bin b/out.nib >>a/log"},
    };
    for (const auto& [what, first_in_a, command] : cases) {
        SCOPED_TRACE(what);
        for (const char* folder : {"a", "b"}) {
            fs::remove_all(folder);
            fs::create_directory(folder);
        }
        // The first file made in a, the command, then the program's own words. The mounts
        // end with the namespace, so what is left in them is told first.
        const char* const script =
            "first=$1 command=$2; shift 2\n"
            "mount -t tmpfs nybblex-test a && mount -t tmpfs nybblex-test b || exit 99\n"
            "cp in.bin \"$first\"; cp in.bin b/out.nib\n"
            "alike() { [ \"$(stat -c '%i %s %Y %Z %z' \"$first\" b/out.nib | uniq | wc -l)\" = 1 "
            "]; }\n"
            "for try in 1 2 3 4 5 6 7 8 9 10; do\n"
            "    touch -d @1700000000 \"$first\" b/out.nib; alike && break\n"
            "done\n"
            "alike || exit 98\n"
            "eval \"$command\"; status=$?\n"
            "cp b/out.nib left.nib; cp \"$first\" left-in-a; exit $status";
        const auto result = run_command(wrapped({"unshare", "--mount", "--propagation", "private",
                                                 "sh", "-c", script, "sh", first_in_a, command},
                                                {}));
        if (!result.exited || result.status == 99 || result.status == 98) {
            GTEST_SKIP() << "cannot mount two tmpfs with files alike but for their device here: "
                         << result.err;
        }
        expect_outcome(result, 0, "");
        EXPECT_EQ(read_file("left.nib"), result_of(packed));
        EXPECT_EQ(read_file("left-in-a"), source);
    }
}

// One file seen under two device numbers is still the source: refused in both directions
// with nothing cut. An overlay mount shows a file of its upper layer under its own device
// and the same inode number; with xino, and a lower layer on another file system, a file
// of that layer under a number with the layer in its highest bits. The overlay is mounted
// in a mount namespace of the test's own.
TEST_F(Destination, SourceSeenThroughAnOverlayMountIsRefused) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting an overlay in a private mount namespace needs root";
    }
    const std::string packed = test::random_bytes(1000);
    struct overlay_case {
        const char* layer; // where the file is: upper, or lower on a tmpfs of its own
        const char* source;
        const char* destination;
        const char* shown;
    };
    const overlay_case cases[] = {
        {"upper", "upper/src.bin", "merged/src.bin", "MERGED/SRC.BIN"},
        {"upper", "merged/src.bin", "upper/src.bin", "UPPER/SRC.BIN"},
        {"lower", "merged/src.bin", "lower/src.bin", "LOWER/SRC.BIN"},
        {"lower", "lower/src.bin", "merged/src.bin", "MERGED/SRC.BIN"},
    };
    for (const auto& [layer, source, destination, shown] : cases) {
        SCOPED_TRACE(std::string(source) + " into " + destination);
        for (const char* folder : {"lower", "upper", "work", "merged"}) {
            fs::remove_all(folder);
            fs::create_directory(folder);
        }
        write_file("src.bin", source_of(packed));
        const std::string where = std::string(layer) + "/src.bin";
        // With the lower layer on a file system of its own, xino numbers its files with
        // the layer in the highest bits: the test makes sure that they differ.
        const std::string mount =
            std::string(layer) == "lower"
                ? "mount -t tmpfs nybblex-test lower && cp src.bin lower/src.bin &&\n"
                  "mount -t overlay overlay -o "
                  "lowerdir=lower,upperdir=upper,workdir=work,xino=on merged || exit 99\n"
                  "[ $(stat -c %i merged/src.bin) != $(stat -c %i lower/src.bin) ] || exit 98\n"
                : "cp src.bin upper/src.bin &&\n"
                  "mount -t overlay overlay -o lowerdir=lower,upperdir=upper,workdir=work "
                  "merged || exit 99\n";
        // The mounts end with the namespace, so what the source holds is told first.
        std::string script = mount;
        script.append("\"$@\"; status=$?\ncp ").append(where).append(" left.bin; exit $status");
        const auto result = run_command(
            wrapped({"unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh"},
                    {source, destination}));
        if (!result.exited || result.status == 99 || result.status == 98) {
            GTEST_SKIP() << "cannot mount such an overlay in a private mount namespace here: "
                         << result.err;
        }
        expect_outcome(result, 2,
                       line(std::string("Error: Unable to overwrite file ") + shown + " !"));
        EXPECT_TRUE(same_bytes(read_file("left.bin"), source_of(packed)));
    }
}

// A destination that may be standard output's file, seen under another device through
// an overlay's merged and upper names, is not certainly it, to be written through, nor
// certainly not, to be cut: it is refused, and the file keeps what it held. Its line keeps
// out of a file that standard output may be, and goes to standard error.
TEST_F(Destination, StandardOutputSeenThroughAnOverlayMountIsNotCut) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting an overlay in a private mount namespace needs root";
    }
    write_file("s.bin", source_of("\x5A"));
    for (const auto& [destination, output, shown] :
         {std::tuple{"merged/g.nib", "upper/g.nib", "MERGED/G.NIB"},
          std::tuple{"upper/g.nib", "merged/g.nib", "UPPER/G.NIB"}}) {
        SCOPED_TRACE(std::string(destination) + " with standard output appended to " + output);
        for (const char* folder : {"lower", "upper", "work", "merged"}) {
            fs::remove_all(folder);
            fs::create_directory(folder);
        }
        write_file("upper/g.nib", "UPPERDATA");
        // The mount ends with the namespace, so what the file holds is told first.
        std::string script = "mount -t overlay overlay -o lowerdir=lower,upperdir=upper,"
                             "workdir=work merged || exit 99\n\"$@\" >>";
        script.append(output).append("; status=$?\ncp upper/g.nib left.nib; exit $status");
        const auto result = run_command(
            wrapped({"unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh"},
                    {"s.bin", destination}));
        if (!result.exited || result.status == 99) {
            GTEST_SKIP() << "cannot mount an overlay in a private mount namespace here: "
                         << result.err;
        }
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, std::string("Error: Unable to overwrite file ") + shown + " !\n");
        EXPECT_EQ(read_file("left.nib"), "UPPERDATA");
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

bool append(std::string_view bytes) {
    std::ofstream appending("in.bin", std::ios::binary | std::ios::app);
    appending << bytes;
    return appending.good();
}

// A nibble, which nybblepack takes as data. What a changed source holds says nothing of the
// file either way, so bytes that nybblepack would refuse, at an odd length or an even
// one, make the same failure: the source was not read whole as it was.
bool append_a_nibble() {
    return append("\x01");
}
bool append_a_byte_above_0x0f() {
    return append("\x10");
}
bool append_two_bytes_above_0x0f() {
    return append("\x10\x20");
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
    const change_case changes[] = {
        {"its mode", change_mode},
        {"its size, by a nibble", append_a_nibble},
        {"its size, by a byte above 0x0F", append_a_byte_above_0x0f},
        {"its size, by two bytes above 0x0F", append_two_bytes_above_0x0f},
    };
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

// A destination that names a descriptor the run was given (/dev/stdout, /dev/fd/5), or
// that is the file standard output or standard error is, is written through that
// descriptor as the shell set it up: appended to under >>, after what came before in a
// { } group, and never cut.
TEST_F(Destination, StandardStreamsAreWrittenAsTheShellSetThemUp) {
    write_file("a.bin", source_of("\x12"));
    write_file("b.bin", source_of("\xAB"));
    const std::string a = result_of("\x12");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\"$@\" a.bin /dev/stdout >>all.nib && \"$@\" b.bin /dev/fd/1 >>all.nib",
         result_of("\x12\xAB")},
        {"{ printf HEADER; \"$@\" a.bin /dev/stdout; printf TRAILER; } >all.nib",
         "HEADER" + a + "TRAILER"},
        {"printf OLD >all.nib; \"$@\" a.bin all.nib >>all.nib", "OLD" + a},
        {"printf OLD >all.nib; \"$@\" a.bin /dev/stderr 2>>all.nib", "OLD" + a},
        {"printf OLD >all.nib; \"$@\" a.bin all.nib 2>>all.nib", "OLD" + a},
        {"printf OLD >all.nib; \"$@\" a.bin /dev/fd/5 5>>all.nib", "OLD" + a},
        {"printf OLD >all.nib; \"$@\" a.bin /proc/self/fd/5 5>>all.nib", "OLD" + a},
        // Other spellings of a descriptor's name open its file anew by that name: it is
        // known as the descriptor's file, and written through that descriptor all the same.
        {"printf OLD >all.nib; \"$@\" a.bin /dev/fd/./5 5>>all.nib", "OLD" + a},
        {"printf OLD >all.nib; \"$@\" a.bin //dev/fd/5 5>>all.nib", "OLD" + a},
        {"printf OLD >all.nib; \"$@\" a.bin /proc/thread-self/fd/5 5>>all.nib", "OLD" + a},
        {"printf OLD >all.nib; ln -sf /dev/fd/5 fd5; \"$@\" a.bin fd5 5>>all.nib", "OLD" + a},
        // A file the run may write through the descriptor but no longer open by its name (root
        // gives up the right to open any file for it): written, unheld.
        {"printf OLD >all.nib; exec 5>>all.nib; chmod 444 all.nib\n"
         "[ \"$(id -u)\" = 0 ] && drop=\"setpriv --bounding-set=-dac_override,-dac_read_search\"\n"
         "$drop \"$@\" a.bin /dev/fd/5",
         "OLD" + a},
        {"{ printf HEADER >&5; \"$@\" a.bin /dev/fd/5; printf TRAILER >&5; } 5>all.nib",
         "HEADER" + a + "TRAILER"},
        // A name of the run's own is the result and nothing else: standard output open on
        // it for reading and writing is written through and cut where the run stopped;
        // open only for reading, it is no way to write the file, which is opened by its name.
        {"printf OLDTAILOLDTAIL >all.nib; \"$@\" a.bin all.nib 1<>all.nib", a},
        {"printf OLD >all.nib; \"$@\" a.bin all.nib 1<all.nib", a},
        // What follows the run in a file named by the system's name for standard output is
        // the shell's, as in a pipe.
        {"printf OLDTAIL >all.nib; \"$@\" a.bin /dev/stdout 1<>all.nib",
         a + std::string("OLDTAIL").substr(a.size())},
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

// A failure's line goes to the standard stream that holds none of the run's files, or to
// none where both do, a failure to open the source included: a line in the data would
// pass for data. The data keeps exactly what was there and what was written, as a pipe
// would; a descriptor open only for reading is refused, with nothing cut.
TEST_F(Destination, FailureLineNeverEntersTheData) {
    const std::string packed = test::random_bytes(100'000);
    write_file("in.bin", source_of(packed));
    fs::create_directory("adir");
    // A failure takes a file written through a descriptor back to where the run began:
    // dash, POSIX's sh, lets a process write 16 blocks of 512 under ulimit -f 16, which
    // the run wrote, and took back.
    struct failure_case {
        std::string script;
        int status;
        std::string out;                 // on standard output, unless the script sends it elsewhere
        std::string err;                 // on standard error, likewise
        std::optional<std::string> data; // what out.nib holds at the end; none: no out.nib
    };
    const std::string read_line = "Error: Unable to read file /PROC/SELF/MEM !\n";
    const std::string open_line = "Error: Unable to open file MISSING.BIN !\n";
    std::vector<failure_case> cases = {
        {"\"$@\" /proc/self/mem /dev/stdout >out.nib", 1, "", read_line, ""},
        {"printf OLD >out.nib; ulimit -f 16; \"$@\" in.bin /dev/fd/./5 5>>out.nib", 2,
         "Error: Unable to write file /DEV/FD/./5 !\n", "", "OLD"},
        {"printf OLD >out.nib; \"$@\" /proc/self/mem /dev/stdout >>out.nib", 1, "", read_line,
         "OLD"},
        {"{ printf HEADER; \"$@\" /proc/self/mem /dev/stdout; } >out.nib", 1, "", read_line,
         "HEADER"},
        {"ulimit -f 16; \"$@\" in.bin /dev/stdout >out.nib", 2, "",
         "Error: Unable to write file /DEV/STDOUT !\n", ""},
        {"printf OLD >out.nib; ulimit -f 16; \"$@\" in.bin /dev/stdout >>out.nib", 2, "",
         "Error: Unable to write file /DEV/STDOUT !\n", "OLD"},
        {"{ printf HEADER; ulimit -f 16; \"$@\" in.bin /dev/stdout; } >out.nib", 2, "",
         "Error: Unable to write file /DEV/STDOUT !\n", "HEADER"},
        {"printf OLD >out.nib; ulimit -f 16; \"$@\" in.bin out.nib >>out.nib", 2, "",
         "Error: Unable to write file OUT.NIB !\n", "OLD"},
        // Standard output is the source: refused, and its data must not change either.
        {"\"$@\" in.bin /dev/stdout >>in.bin", 2, "",
         "Error: Unable to overwrite file /DEV/STDOUT !\n", std::nullopt},
        {"\"$@\" in.bin missing/out.nib >>in.bin", 2, "",
         "Error: Unable to overwrite file MISSING/OUT.NIB !\n", std::nullopt},
        // The source cannot be opened: the line still keeps out of the data.
        {"\"$@\" missing.bin /dev/stdout >out.nib", 1, "", open_line, ""},
        {"\"$@\" adir /dev/stdout >out.nib", 1, "", "Error: Unable to open file ADIR !\n", ""},
        {"printf OLD >out.nib; \"$@\" missing.bin out.nib >>out.nib", 1, "", open_line, "OLD"},
        {"printf OLD >out.nib; \"$@\" missing.bin /dev/stderr 2>>out.nib", 1, open_line, "", "OLD"},
        {"printf OLD >out.nib; \"$@\" missing.bin /dev/fd/5 5>>out.nib", 1, open_line, "", "OLD"},
        // A source that standard output appends to, but that the run may not read (root
        // gives up the right to read any file for it): known by its name, before its open.
        {"[ \"$(id -u)\" = 0 ] && drop=\"setpriv --bounding-set=-dac_override,-dac_read_search\"\n"
         "printf OLD >out.nib; chmod 200 out.nib; $drop \"$@\" out.nib missing/x.nib >>out.nib\n"
         "status=$?; chmod 600 out.nib; exit $status",
         1, "", "Error: Unable to open file OUT.NIB !\n", "OLD"},
        // Both streams are the data: the status alone tells.
        {"\"$@\" missing.bin /dev/stdout >out.nib 2>&1", 1, "", "", ""},
        {"\"$@\" /proc/self/mem out.nib >>out.nib 2>&1", 1, "", "", ""},
        // Open only for reading, the descriptor is no destination.
        {"printf OLD >out.nib; \"$@\" in.bin /dev/stdin <out.nib", 2,
         "Error: Unable to overwrite file /DEV/STDIN !\n", "", "OLD"},
        {"printf OLD >out.nib; \"$@\" in.bin /dev/fd/5 5<out.nib", 2,
         "Error: Unable to overwrite file /DEV/FD/5 !\n", "", "OLD"},
        {"printf OLD >out.nib; \"$@\" in.bin /proc/self/fd/0 <out.nib", 2,
         "Error: Unable to overwrite file /PROC/SELF/FD/0 !\n", "", "OLD"},
    };
    if (test::packing()) {
        // nybblepack writes nothing of a block that holds a byte above 0x0F.
        write_file("bad.nib", "\x01\x02\x30\x04");
        const std::string bad_line = "Error: Unable to pack file BAD.NIB: offset 2 holds 0x30, "
                                     "not a nibble !\n";
        cases.push_back(
            {"printf OLD >out.nib; \"$@\" bad.nib /dev/stdout >>out.nib", 1, "", bad_line, "OLD"});
        cases.push_back(
            {"{ printf HEADER; \"$@\" bad.nib /dev/stdout; } >out.nib", 1, "", bad_line, "HEADER"});
        cases.push_back(
            {"printf OLD >out.nib; \"$@\" bad.nib /dev/stderr 2>>out.nib", 1, bad_line, "", "OLD"});
        // A byte above 0x0F past the first block, whose packed form was written: taken back.
        write_file("deep-bad.nib", source_of(test::random_bytes(150'000)) + "\x30");
        cases.push_back({"\"$@\" deep-bad.nib /dev/stdout >out.nib", 1, "",
                         "Error: Unable to pack file DEEP-BAD.NIB: offset 300000 holds 0x30, not a "
                         "nibble !\n",
                         ""});
    }
    for (const auto& [script, status, out, err, data] : cases) {
        SCOPED_TRACE(script);
        fs::remove("out.nib");
        const auto result = run_command(wrapped({"sh", "-c", script, "sh"}, {}));
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.status, status);
        EXPECT_EQ(result.out, out);
        EXPECT_EQ(result.err, err);
        if (data) {
            EXPECT_TRUE(same_bytes(read_file("out.nib"), *data));
        } else {
            EXPECT_FALSE(fs::exists("out.nib"));
        }
        EXPECT_TRUE(same_bytes(read_file("in.bin"), source_of(packed))) << "the source changed";
    }
}

// The program's command with the shim preloaded, which makes the link swap_link the name
// watched at the program's first open of it; standard output appended to the file log.
std::vector<std::string> swapping_at_open(const std::vector<std::string>& arguments,
                                          const std::string& watched,
                                          const std::string& swap_link) {
    std::vector<std::string> words = {"sh", "-c", "exec >>log; exec \"$@\"", "sh"};
    const auto shim =
        test::with_shim({"NYBBLEX_SWAP_PATH=" + watched, "NYBBLEX_SWAP_LINK=" + swap_link});
    words.insert(words.end(), shim.begin(), shim.end());
    const auto command = command_for(arguments);
    words.insert(words.end(), command.begin(), command.end());
    return words;
}

// A name that comes to mean standard output's file at the very moment it is opened (a link
// swapped in a shared folder; a preloaded shim makes it happen every time) is known by what
// was opened: a failure's line keeps out of it all the same, whether the name was the
// source's or the destination's, which is then written through standard output.
TEST_F(Destination, NameThatTurnsOutToBeStandardOutputsFileGetsNoLine) {
    if (!test::launcher_words().empty()) {
        GTEST_SKIP() << "the shim is preloaded only into a program that runs natively";
    }
    write_file("in.bin", source_of("\x5A"));
    const struct {
        const char* watched;
        std::vector<std::string> arguments;
        int status;
        std::string line;
    } cases[] = {
        {"in.bin",
         {"in.bin", "missing/out.nib"},
         2,
         "Error: Unable to overwrite file MISSING/OUT.NIB !\n"},
        {"out.nib",
         {"/proc/self/mem", "out.nib"},
         1,
         "Error: Unable to read file /PROC/SELF/MEM !\n"},
    };
    for (const auto& [watched, arguments, status, line] : cases) {
        SCOPED_TRACE(watched);
        fs::remove("swapped-in");
        write_file("log", source_of("\x12\xAB"));
        fs::create_symlink("log", "swapped-in");
        // An existing name, which the run opens, to be swapped at that open.
        if (!fs::exists(watched)) {
            write_file(watched, "earlier");
        }
        const auto result = run_command(swapping_at_open(arguments, watched, "swapped-in"));
        EXPECT_TRUE(fs::is_symlink(watched)) << "the shim did not swap the name";
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.status, status);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, line);
        EXPECT_EQ(read_file("log"), source_of("\x12\xAB"));
        fs::remove(watched);
    }
}

} // namespace
} // namespace nybblex
