// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// What ends a POSIX run in its middle, and what it leaves: the signals that clean up, those
// that keep their default action, a signal ignored from the start, and a second run on a
// destination in use. Each run reads a FIFO that the test feeds part of the source and then
// keeps open, so that the run waits in the middle.

#include "command_line.hpp"
#include "destination_posix.hpp"
#include "file_bytes.hpp"
#include "nibble_streams.hpp"
#include "reference.hpp"
#include "same_bytes.hpp"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace nybblex {
namespace {

namespace fs = std::filesystem;
using test::comes_to;
using test::command_for;
using test::Destination;
using test::expect_ended_by;
using test::expect_outcome;
using test::fed_fifo;
using test::first_block;
using test::inode_of;
using test::interrupt_in_the_middle;
using test::line;
using test::read_file;
using test::result_of;
using test::same_bytes;
using test::source_of;
using test::start_in_the_middle;
using test::write_file;

// Ended by a signal in the middle, the run leaves no part of its result: a destination it
// created is gone, an existing one is empty (the same file, links kept), and it ends by
// the signal itself, printing nothing.
TEST_F(Destination, InterruptedRunLeavesNoPartOfTheResult) {
    struct interruption_case {
        int signal;
        const char* destination;
        bool existed;
    };
    // Every signal that ends a process without a core dump and that a user, a shell or the
    // system sends, and a CPU-time limit.
    const interruption_case cases[] = {
        {SIGINT, "new.nib", false},      {SIGTERM, "new.nib", false},
        {SIGHUP, "new.nib", false},      {SIGINT, "existing.nib", true},
        {SIGTERM, "existing.nib", true}, {SIGHUP, "link-to-new.nib", false},
        {SIGXCPU, "new.nib", false},     {SIGXCPU, "existing.nib", true},
        {SIGPIPE, "new.nib", false},     {SIGPIPE, "existing.nib", true},
        {SIGUSR1, "new.nib", false},     {SIGUSR2, "existing.nib", true},
        {SIGALRM, "new.nib", false},     {SIGALRM, "existing.nib", true},
        {SIGPROF, "existing.nib", true}, {SIGVTALRM, "new.nib", false},
    };
    for (const auto& [signal_number, destination, existed] : cases) {
        SCOPED_TRACE(std::string(strsignal(signal_number)) + " writing " + destination);
        for (const char* name : {"in.fifo", "new.nib", "existing.nib", "link-to-new.nib"}) {
            fs::remove(name);
        }
        write_file("existing.nib", "earlier content");
        const ino_t existing_inode = inode_of("existing.nib");
        fs::create_symlink("new.nib", "link-to-new.nib");

        fed_fifo source("in.fifo");
        const auto [result, in_the_middle] =
            interrupt_in_the_middle(command_for({"in.fifo", destination}), source, destination,
                                    root_ / "capture", signal_number);
        ASSERT_TRUE(in_the_middle) << "the run did not get to the middle";

        expect_ended_by(result, signal_number);
        if (existed) {
            EXPECT_EQ(fs::file_size(destination), 0U);
            EXPECT_EQ(inode_of(destination), existing_inode);
        } else {
            // Made through a link, the file is the run's own all the same: gone, and the
            // link left.
            EXPECT_FALSE(fs::exists("new.nib"));
        }
        EXPECT_TRUE(fs::is_symlink("link-to-new.nib"));
    }
}

// The clean-up removes the file the run made only while the name still names it: a file
// put under that name since is someone else's, and stays. The run's own file, moved
// away, is left empty. (Such a file has a name while the run writes it only where no file
// without one can be made: the shim makes it so.)
TEST_F(Destination, CleanUpRemovesOnlyWhatTheNameStillNames) {
    if (!test::launcher_words().empty()) {
        GTEST_SKIP() << "the shim is preloaded only into a program that runs natively";
    }
    fed_fifo source("in.fifo");
    const auto [process, in_the_middle] = start_in_the_middle(
        wrapped(test::with_shim({"NYBBLEX_NO_UNNAMED=1"}), {"in.fifo", "out.nib"}), source,
        "out.nib", root_ / "capture");
    ASSERT_GT(process.pid, 0);
    std::error_code moved;
    fs::rename("out.nib", "moved.nib", moved);
    write_file("out.nib", "precious");
    kill(process.pid, SIGTERM);
    const auto result = test::finish_process(process);
    ASSERT_TRUE(in_the_middle) << "the run did not get to the middle";
    ASSERT_FALSE(moved) << moved.message();
    expect_ended_by(result, SIGTERM);
    EXPECT_EQ(read_file("out.nib"), "precious");
    ASSERT_TRUE(fs::exists("moved.nib"));
    EXPECT_EQ(fs::file_size("moved.nib"), 0U);
}

// Ended in the middle while it writes standard output appended to a file, the run takes
// that file back to where it began writing: what it held before stays, and no part of the
// result; where something else wrote after the run, the file is left as it is.
TEST_F(Destination, InterruptionTakesStandardOutputsFileBackToWhereTheRunBegan) {
    const std::string written = "OLD" + result_of(first_block);
    for (const bool another_wrote : {false, true}) {
        SCOPED_TRACE(another_wrote ? "another wrote after the run" : "the run wrote last");
        fs::remove("in.fifo");
        write_file("log", "OLD");
        fed_fifo source("in.fifo");
        const auto process =
            test::start_process(after("exec >>log", {"in.fifo", "/dev/stdout"}), root_ / "capture");
        ASSERT_GT(process.pid, 0);
        const bool in_the_middle =
            source.feed(source_of(first_block)) && test::grows_to("log", written.size());
        if (another_wrote) {
            std::ofstream("log", std::ios::binary | std::ios::app) << "MORE";
        }
        kill(process.pid, SIGTERM);
        const auto result = test::finish_process(process);
        ASSERT_TRUE(in_the_middle) << "the run did not get to the middle";
        expect_ended_by(result, SIGTERM);
        EXPECT_TRUE(same_bytes(read_file("log"), another_wrote ? written + "MORE" : "OLD"));
    }
}

// SIGQUIT and the signals of a fault keep their default action, a core dump for debugging:
// nothing is cleaned up, and the run ends by the signal. (The shell asks for no core file.)
TEST_F(Destination, CoreDumpingSignalsKeepTheirDefaultAction) {
    for (const int signal_number : {SIGQUIT, SIGABRT}) {
        SCOPED_TRACE(strsignal(signal_number));
        fs::remove("in.fifo");
        write_file("out.nib", "earlier content");
        fed_fifo source("in.fifo");
        const auto [result, in_the_middle] =
            interrupt_in_the_middle(after("ulimit -c 0", {"in.fifo", "out.nib"}), source, "out.nib",
                                    root_ / "capture", signal_number);
        ASSERT_TRUE(in_the_middle) << "the run did not get to the middle";
        // Not expect_ended_by: under qemu-user the emulator itself tells of the core dump
        // on standard error.
        EXPECT_FALSE(result.exited) << "status " << result.status;
        EXPECT_EQ(result.signal, signal_number);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(read_file("out.nib"), result_of(first_block));
    }
}

// One run at a time on a destination: a second run that opens it, by its name or another,
// while the first is writing it is refused with status 2 and touches nothing, and the first
// ends with its whole result. A file that the first run made has a name to be opened by
// only where no file without one can be made: the shim makes it so.
TEST_F(Destination, SecondRunOnADestinationInUseIsRefused) {
    if (!test::launcher_words().empty()) {
        GTEST_SKIP() << "the shim is preloaded only into a program that runs natively";
    }
    const std::string rest = test::random_bytes(1000, 2);
    write_file("small.bin", "\x12\xAB\xF0");
    struct first_run_case {
        const char* what;
        bool existed;
        std::vector<std::string> command;
    };
    const first_run_case cases[] = {
        {"a new destination", false,
         wrapped(test::with_shim({"NYBBLEX_NO_UNNAMED=1"}), {"in.fifo", "shared.nib"})},
        {"an existing destination", true, command_for({"in.fifo", "shared.nib"})},
        // Written through standard output, it is held all the same.
        {"standard output", false, after("exec >shared.nib", {"in.fifo", "/dev/stdout"})},
    };
    for (const auto& [what, existed, command] : cases) {
        SCOPED_TRACE(what);
        for (const char* name : {"in.fifo", "shared.nib", "other-name.nib"}) {
            fs::remove(name);
        }
        if (existed) {
            write_file("shared.nib", "earlier content");
        }
        fed_fifo source("in.fifo");
        // Its output goes apart from the second run's.
        fs::create_directories(root_ / "first");
        const auto first = start_in_the_middle(command, source, "shared.nib", root_ / "first");
        ASSERT_GT(first.process.pid, 0);
        fs::create_hard_link("shared.nib", "other-name.nib");
        for (const auto& [name, shown] : {std::pair{"shared.nib", "SHARED.NIB"},
                                          std::pair{"other-name.nib", "OTHER-NAME.NIB"}}) {
            expect_outcome(run({"small.bin", name}), 2,
                           line(std::string("Error: Unable to overwrite file ") + shown + " !"));
        }
        // Through standard output appended to the file: refused all the same, and its
        // line, which would land in the first run's result, goes to standard error.
        const auto through_output =
            run_command(after("exec >>shared.nib", {"small.bin", "/dev/stdout"}));
        EXPECT_EQ(through_output.status, 2);
        EXPECT_EQ(through_output.out, "");
        EXPECT_EQ(through_output.err, "Error: Unable to overwrite file /DEV/STDOUT !\n");
        test::expect_ends_whole(first, source, rest, "shared.nib");
    }
}

// A run reads its source under a shared lock and writes its destination under an exclusive
// one: a file that another run is writing in the middle is no source (status 1, nothing
// made), for it holds a part of that run's result; and a file that another run is reading
// in the middle is no destination (status 2, nothing cut). The first run ends as it would
// have alone.
TEST_F(Destination, RunsReadingAndWritingOneFileExcludeEachOther) {
    const std::string rest = test::random_bytes(1000, 2);
    write_file("small.bin", source_of("\x12\xAB\xF0"));
    // The second writer writes through standard output, whose file the run may not open by
    // its name (root gives up the right to open any file for it): held all the same, by a
    // lock of the run's process.
    const char* const unopenable = "exec >shared.nib; chmod 444 shared.nib\n"
                                   "[ \"$(id -u)\" = 0 ] && drop=\"setpriv "
                                   "--bounding-set=-dac_override,-dac_read_search\"\n"
                                   "exec $drop \"$@\"";
    const struct {
        const char* what;
        std::vector<std::string> writer;
    } writers[] = {
        {"a source that another run writes", command_for({"in.fifo", "shared.nib"})},
        {"a source that another run writes through standard output",
         wrapped({"sh", "-c", unopenable, "sh"}, {"in.fifo", "/dev/stdout"})},
    };
    fs::create_directories(root_ / "first");
    for (const auto& [what, writer] : writers) {
        SCOPED_TRACE(what);
        fs::remove("in.fifo");
        fs::remove("shared.nib");
        fed_fifo source("in.fifo");
        const auto first = start_in_the_middle(writer, source, "shared.nib", root_ / "first");
        ASSERT_GT(first.process.pid, 0);
        expect_outcome(run({"shared.nib", "back.bin"}), 1,
                       line("Error: Unable to open file SHARED.NIB !"));
        EXPECT_FALSE(fs::exists("back.bin"));
        test::expect_ends_whole(first, source, rest, "shared.nib");
    }
    {
        SCOPED_TRACE("a destination that another run reads");
        // More than a FIFO holds, so that the first run waits for the test to take it.
        const std::string packed = test::random_bytes(4 * packed_block_bytes);
        write_file("big.bin", source_of(packed));
        ASSERT_EQ(mkfifo("out.fifo", 0600), 0);
        const int drain = open("out.fifo", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(drain, 0);
        const auto first =
            test::start_process(command_for({"big.bin", "out.fifo"}), root_ / "first");
        ASSERT_GT(first.pid, 0);
        std::string drained;
        char chunk[65536];
        const auto take = [&] {
            const ssize_t got = read(drain, chunk, sizeof chunk);
            if (got > 0) {
                drained.append(chunk, static_cast<std::size_t>(got));
            }
            return got;
        };
        const bool reading = comes_to([&] { return take() > 0; });
        expect_outcome(run({"small.bin", "big.bin"}), 2,
                       line("Error: Unable to overwrite file BIG.BIN !"));
        EXPECT_TRUE(same_bytes(read_file("big.bin"), source_of(packed)));
        const bool drained_all = comes_to([&] { return take() == 0; });
        close(drain);
        const auto result = test::finish_process(first);
        ASSERT_TRUE(reading && drained_all) << "the first run did not get to the middle";
        expect_outcome(result, 0, "");
        EXPECT_TRUE(same_bytes(drained, result_of(packed)));
    }
}

// Locked, the destination may no longer be the file that its name names: the run that
// made it removed it as it ended, or another file was put in its place, while this run
// waited for its lock. Written, it would be a result that no name holds, and the run would
// still end with status 0. The run opens the name anew and writes what it names now.
// strace holds the run's lock call for two seconds, in which the test does the deed.
TEST_F(Destination, NameThatNoLongerNamesTheLockedFileIsOpenedAnew) {
    if (const std::string why = why_strace_cannot_watch(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const std::string small = "\x12\xAB\xF0";
    write_file("small.bin", source_of(small));
    const std::string trace_path = (root_ / "trace").string();
    // Which of the run's fcntl calls is its destination's lock.
    test::expect_outcome(
        run_command(wrapped({"strace", "-qq", "-o", trace_path, "-e", "trace=" + test::fcntl_calls},
                            {"small.bin", "probe.nib"})),
        0, "");
    const int lock_call =
        test::fcntl_call_holding(read_file(trace_path), test::destination_lock_call);
    ASSERT_GT(lock_call, 0) << "no lock call in the trace: " << read_file(trace_path);
    for (const bool removed : {true, false}) {
        SCOPED_TRACE(removed ? "removed by the run that made it" : "replaced by another file");
        for (const char* name : {"in.fifo", "d.nib", "kept.nib", "other.nib"}) {
            fs::remove(name);
        }
        fs::remove(trace_path);
        fed_fifo source("in.fifo");
        fs::create_directories(root_ / "first");
        test::started_in_the_middle first{{}, true};
        if (removed) {
            // A file that the first run makes has a name while that run writes it only where
            // no file without one can be made: the shim makes it so.
            first = start_in_the_middle(
                wrapped(test::with_shim({"NYBBLEX_NO_UNNAMED=1"}), {"in.fifo", "d.nib"}), source,
                "d.nib", root_ / "first");
        } else {
            write_file("d.nib", "earlier content");
            fs::create_hard_link("d.nib", "kept.nib");
            write_file("other.nib", "another file");
        }
        const auto second = test::start_process(
            wrapped({"strace", "-qq", "-o", trace_path, "-e", "trace=/^(openat|fcntl|fcntl64)$",
                     "-e",
                     "inject=" + test::fcntl_calls +
                         ":delay_enter=2000000:when=" + std::to_string(lock_call)},
                    {"small.bin", "d.nib"}),
            root_ / "capture");
        ASSERT_GT(second.pid, 0);
        const bool locking = comes_to([&] {
            return test::read_file_if_any(trace_path).find(test::destination_lock_call) !=
                   std::string::npos;
        });
        if (removed) {
            kill(first.process.pid, SIGTERM);
            expect_ended_by(test::finish_process(first.process), SIGTERM);
        } else {
            fs::rename("other.nib", "d.nib");
        }
        const auto result = test::finish_process(second);
        ASSERT_TRUE(first.in_the_middle) << "the first run did not get to the middle";
        ASSERT_TRUE(locking) << "the run did not get to its lock";
        EXPECT_NE(read_file(trace_path)
                      .find("F_OFD_SETLK, {l_type=F_WRLCK, l_whence=SEEK_SET, "
                            "l_start=0, l_len=0}) = 0 (DELAYED)"),
                  std::string::npos)
            << "strace did not hold the lock call: " << read_file(trace_path);
        expect_outcome(result, 0, "");
        EXPECT_EQ(read_file("d.nib"), result_of(small));
        if (!removed) {
            EXPECT_EQ(read_file("kept.nib"), "earlier content") << "the file put aside changed";
        }
    }
}

// A destination that someone else removes, or moves away and replaces, while the run
// writes it would hold the result under no name, or another: the run does not end with
// status 0 over it, but fails as a failed write does, leaving its own file empty wherever
// it is, and the other file as it is.
TEST_F(Destination, DestinationThatLosesItsNameMidRunIsAWriteFailure) {
    const std::string rest = test::random_bytes(1000, 2);
    // An existing destination; and one the run made, which has a name while the run writes
    // it only where no file without one can be made: the shim makes it so.
    const std::vector<std::string> made_with_a_name =
        test::launcher_words().empty() ? test::with_shim({"NYBBLEX_NO_UNNAMED=1"})
                                       : std::vector<std::string>{};
    for (const bool existed : {true, false}) {
        if (!existed && made_with_a_name.empty()) {
            continue; // the shim is preloaded only into a program that runs natively
        }
        for (const bool replaced : {false, true}) {
            SCOPED_TRACE(std::string(existed ? "existing, " : "made, ") +
                         (replaced ? "moved away and replaced" : "removed"));
            for (const char* name : {"in.fifo", "out.nib", "moved.nib"}) {
                fs::remove(name);
            }
            if (existed) {
                write_file("out.nib", "earlier content");
            }
            fed_fifo source("in.fifo");
            const auto [process, in_the_middle] =
                start_in_the_middle(wrapped(existed ? std::vector<std::string>{} : made_with_a_name,
                                            {"in.fifo", "out.nib"}),
                                    source, "out.nib", root_ / "capture");
            ASSERT_GT(process.pid, 0);
            if (replaced) {
                fs::rename("out.nib", "moved.nib");
                write_file("out.nib", "another file");
            } else {
                fs::remove("out.nib");
            }
            const bool fed = source.feed(source_of(rest));
            source.close_writing();
            const auto result = test::finish_process(process);
            ASSERT_TRUE(in_the_middle && fed) << "the run did not take its source";
            expect_outcome(result, 2, line("Error: Unable to write file OUT.NIB !"));
            if (replaced) {
                EXPECT_EQ(read_file("out.nib"), "another file");
                ASSERT_TRUE(fs::exists("moved.nib"));
                EXPECT_EQ(fs::file_size("moved.nib"), 0U);
            } else {
                EXPECT_FALSE(fs::exists("out.nib"));
            }
        }
    }
}

// A signal ignored from the start (nohup; a script's background job) stays ignored: the
// run goes on to its end.
TEST_F(Destination, IgnoredInterruptionLetsTheRunFinish) {
    if (!test::launcher_words().empty()) {
        // qemu-user now and then lets a signal that the program ignores interrupt a read
        // that waits (EINTR), which a real kernel never does: the run then fails to read
        // its source, for the emulator's sake, with or without anything nybblex does.
        GTEST_SKIP() << "under an emulator an ignored signal may interrupt a waiting read";
    }
    const std::string rest = test::random_bytes(1000, 2);
    fed_fifo source("in.fifo");
    const auto [process, in_the_middle] = start_in_the_middle(
        after("trap '' INT HUP", {"in.fifo", "out.nib"}), source, "out.nib", root_ / "capture");
    ASSERT_GT(process.pid, 0);
    kill(process.pid, SIGINT);
    kill(process.pid, SIGHUP);
    const bool fed = source.feed(source_of(rest));
    source.close_writing();
    const auto result = test::finish_process(process);
    ASSERT_TRUE(in_the_middle && fed) << "the run did not take its source";
    expect_outcome(result, 0, "");
    EXPECT_TRUE(same_bytes(read_file("out.nib"), result_of(first_block + rest)));
}

// What the kernel says of a started process: where it sleeps (/proc/PID/wchan), or its
// state (the field after the command's closing parenthesis in /proc/PID/stat).
std::string proc_entry(pid_t pid, const char* entry) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/" + entry);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Opening an existing FIFO waits for a reader, for as long as none comes; an interruption
// ends that wait as it ends a run anywhere else, and leaves the FIFO as it was. The run is
// caught waiting where the kernel makes a FIFO's opener wait for its partner.
TEST_F(Destination, InterruptionEndsTheWaitForAFifoDestinationsReader) {
    write_file("in.bin", source_of("\x12\xAB"));
    ASSERT_EQ(mkfifo("out.fifo", 0600), 0);
    const auto process =
        test::start_process(command_for({"in.bin", "out.fifo"}), root_ / "capture");
    ASSERT_GT(process.pid, 0);
    const bool waiting =
        comes_to([&] { return proc_entry(process.pid, "wchan") == "wait_for_partner"; });
    bool ended_waiting = false;
    if (waiting) {
        kill(process.pid, SIGINT);
        // Ended, not yet waited for: a zombie, while the FIFO still has no reader.
        ended_waiting = comes_to(
            [&] {
                const std::string stat = proc_entry(process.pid, "stat");
                return stat.substr(stat.rfind(')') + 1, 3) == " Z ";
            },
            std::chrono::seconds(10));
    }
    // A run that is still waiting gets its reader, and goes on.
    const int reader = open("out.fifo", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const auto result = test::finish_process(process);
    close(reader);
    if (!waiting) {
        GTEST_SKIP() << "this kernel does not tell where a process waits (/proc/PID/wchan)";
    }
    EXPECT_TRUE(ended_waiting) << "the interruption did not end the wait";
    expect_ended_by(result, SIGINT);
    EXPECT_TRUE(fs::is_fifo("out.fifo"));
}

} // namespace
} // namespace nybblex
