// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// How the destination is opened, cut and guarded, as a user or a script meets it: its
// permissions, what happens to an existing file and its links, a name that comes to mean
// the source between the check and the open, a file-size limit, and what an interruption
// in the middle of a run leaves. The interrupted runs read a FIFO, which the test feeds
// part of the source and then keeps open, so that the run waits in the middle.

#include "command_line.hpp"
#include "expand_nibbles.hpp"
#include "file_bytes.hpp"
#include "reference.hpp"
#include "same_bytes.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

namespace nybblex {
namespace {

namespace fs = std::filesystem;
using test::command_for;
using test::expect_outcome;
using test::line;
using test::read_file;
using test::reference_expand;
using test::same_bytes;
using test::write_file;

class Destination : public test::CommandLine {
protected:
    // The program's command, run by a shell that first runs setup (umask, ulimit, trap).
    static std::vector<std::string> after(const std::string& setup,
                                          const std::vector<std::string>& arguments) {
        return wrapped({"sh", "-c", setup + "\nexec \"$@\"", "sh"}, arguments);
    }
};

unsigned int mode_of(const fs::path& path) {
    struct stat info = {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777U;
}

ino_t inode_of(const fs::path& path) {
    struct stat info = {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_ino;
}

// A new destination gets the source's read and write bits, less the umask, as cp gives
// a new copy; never an execute, set-id or sticky bit. A pipe's own mode (600) says
// nothing of the data in it, so its destination gets the usual 666 less the umask.
TEST_F(Destination, NewFileGetsTheSourcesReadAndWritePermissions) {
    struct permission_case {
        unsigned int source_mode;
        const char* umask;
        unsigned int expected;
    };
    const permission_case cases[] = {
        {0600, "022", 0600},  {0640, "022", 0640},  {0666, "022", 0644}, {0755, "022", 0644},
        {04755, "022", 0644}, {01666, "000", 0666}, {0444, "022", 0444}, {0666, "077", 0600},
    };
    const std::string packed = "\x12\xAB";
    for (const auto& [source_mode, umask, expected] : cases) {
        SCOPED_TRACE(std::to_string(source_mode) + " under umask " + umask);
        fs::remove("in.bin");
        fs::remove("out.nib");
        write_file("in.bin", packed);
        ASSERT_EQ(chmod("in.bin", source_mode), 0);
        expect_outcome(run_command(after(std::string("umask ") + umask, {"in.bin", "out.nib"})), 0,
                       "");
        EXPECT_EQ(mode_of("out.nib"), expected);
        EXPECT_EQ(read_file("out.nib"), reference_expand(packed));
    }

    write_file("in.bin", packed);
    ASSERT_EQ(chmod("in.bin", 0600), 0);
    for (const auto& [umask, expected] : {std::pair{"022", 0644U}, std::pair{"002", 0664U}}) {
        SCOPED_TRACE(std::string("a pipe under umask ") + umask);
        fs::remove("out.nib");
        const std::string script = std::string("umask ") + umask + "; cat in.bin | \"$@\"";
        expect_outcome(run_command(wrapped({"sh", "-c", script, "sh"}, {"/dev/stdin", "out.nib"})),
                       0, "");
        EXPECT_EQ(mode_of("out.nib"), expected);
        EXPECT_EQ(read_file("out.nib"), reference_expand(packed));
    }
}

// A device's data is as private as a file's: a new destination gets the device's read
// and write bits less the umask, as cp gives, not the world-readable mode of a pipe's.
// The device is a node of the test's own for the empty device, /dev/null's numbers.
TEST_F(Destination, NewFileFromADeviceGetsTheDevicesPermissions) {
    if (mknod("device", S_IFCHR | 0600, makedev(1, 3)) != 0) {
        GTEST_SKIP() << "cannot make a device node here (root, and a file system that allows "
                        "them): "
                     << std::strerror(errno);
    }
    for (const auto& [device_mode, expected] : {std::pair{0600U, 0600U}, std::pair{0640U, 0640U}}) {
        SCOPED_TRACE(device_mode);
        ASSERT_EQ(chmod("device", device_mode), 0);
        fs::remove("out.nib");
        const auto result = run_command(after("umask 022", {"device", "out.nib"}));
        if (result.status == 1) {
            GTEST_SKIP() << "this file system opens no device nodes (nodev)";
        }
        expect_outcome(result, 0, "");
        EXPECT_EQ(mode_of("out.nib"), expected);
    }
}

// An existing destination is cut in place: the same file, with its own permissions and
// every hard link to it, holding the result and nothing of what it held.
TEST_F(Destination, ExistingFileKeepsItsModeInodeAndLinks) {
    write_file("in.bin", "\x12\xAB\xF0");
    ASSERT_EQ(chmod("in.bin", 0600), 0);
    write_file("out.nib", std::string(100, 'x'));
    ASSERT_EQ(chmod("out.nib", 0664), 0);
    fs::create_hard_link("out.nib", "link.nib");
    const ino_t inode = inode_of("out.nib");

    expect_outcome(run({"in.bin", "out.nib"}), 0, "");
    EXPECT_EQ(mode_of("out.nib"), 0664U);
    EXPECT_EQ(inode_of("out.nib"), inode);
    EXPECT_EQ(fs::hard_link_count("out.nib"), 2U);
    EXPECT_EQ(read_file("link.nib"), reference_expand("\x12\xAB\xF0"));
}

// A destination reached through a symbolic link is written through it, and the link stays.
TEST_F(Destination, SymbolicLinkIsWrittenThrough) {
    write_file("in.bin", "\x5A");
    write_file("target.nib", "old content");
    fs::create_symlink("target.nib", "to-existing.nib");
    fs::create_symlink("made-here.nib", "to-new.nib");
    for (const char* link : {"to-existing.nib", "to-new.nib"}) {
        SCOPED_TRACE(link);
        expect_outcome(run({"in.bin", link}), 0, "");
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(read_file(link), "\x0A\x05");
    }
    EXPECT_EQ(read_file("target.nib"), "\x0A\x05");
    EXPECT_EQ(read_file("made-here.nib"), "\x0A\x05");
}

// Devices and pipes are written to, never cut: cutting them fails, and means nothing.
TEST_F(Destination, DevicesAndPipesAreNotCut) {
    write_file("in.bin", "\x12\xAB\xF0");
    expect_outcome(run({"in.bin", "/dev/null"}), 0, "");

    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    const std::string script = "\"$@\" & cat pipe >out.nib; wait $!";
    expect_outcome(run_command(wrapped({"sh", "-c", script, "sh"}, {"in.bin", "pipe"})), 0, "");
    EXPECT_EQ(read_file("out.nib"), reference_expand("\x12\xAB\xF0"));
}

// The destination's name is compared with the source before it is opened, but it can be
// made to mean the source in between, by a link swapped in a shared folder. A preloaded
// shim makes that happen every time, at the moment the program opens the name: what was
// opened is compared with the source again, and nothing is cut.
TEST_F(Destination, NameThatComesToMeanTheSourceIsRefusedUncut) {
    if (!test::launcher_words().empty()) {
        GTEST_SKIP() << "the shim is preloaded only into a program that runs natively";
    }
    const std::string packed = test::every_byte_value();
    write_file("in.bin", packed);
    fs::create_symlink("in.bin", "swapped-in");
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "an existing destination" : "a new destination");
        if (existing) {
            write_file("out.nib", "earlier");
            fs::create_symlink("in.bin", "swapped-in");
        }
        const char* asan_options = std::getenv("ASAN_OPTIONS");
        const auto result = run_command(
            wrapped({"env", std::string("LD_PRELOAD=") + NYBBLEX_SWAP_ON_OPEN,
                     "NYBBLEX_SWAP_PATH=out.nib", "NYBBLEX_SWAP_LINK=swapped-in",
                     // The shim comes before AddressSanitizer's library, where it is one.
                     std::string("ASAN_OPTIONS=") + (asan_options != nullptr ? asan_options : "") +
                         ":verify_asan_link_order=0"},
                    {"in.bin", "out.nib"}));
        EXPECT_TRUE(fs::is_symlink("out.nib")) << "the shim did not swap the name";
        expect_outcome(result, 2, line("Error: Unable to overwrite file OUT.NIB !"));
        EXPECT_EQ(read_file("in.bin"), packed);
        fs::remove("out.nib");
    }
}

// A file-size limit (ulimit -f) is a failed write like a full disk: status 2 and its line,
// never the end by SIGXFSZ. Like every failure after the open, it leaves nothing of the
// result: a new destination is gone, an existing one is empty, the same file as before.
TEST_F(Destination, FileSizeLimitIsAWriteFailureAndLeavesNoResult) {
    const std::string packed = test::random_bytes(100'000);
    write_file("in.bin", packed);
    for (const bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "an existing destination" : "a new destination");
        fs::remove("lim.nib");
        ino_t inode = 0;
        if (existed) {
            write_file("lim.nib", "earlier content");
            inode = inode_of("lim.nib");
        }
        expect_outcome(run_command(after("ulimit -f 16", {"in.bin", "lim.nib"})), 2,
                       line("Error: Unable to write file LIM.NIB !"));
        if (existed) {
            EXPECT_EQ(read_file("lim.nib"), "");
            EXPECT_EQ(inode_of("lim.nib"), inode);
        } else {
            EXPECT_FALSE(fs::exists("lim.nib"));
        }
        EXPECT_TRUE(same_bytes(read_file("in.bin"), packed));
    }
}

using test::clock_type;
using test::grows_to;
using test::patience;

// A FIFO that the program under test reads its source from, fed by the test. It is open
// for reading too, so that opening it never waits, and without blocking, so that a run
// that died cannot hang the test.
class fed_fifo {
public:
    explicit fed_fifo(const char* path) {
        EXPECT_EQ(mkfifo(path, 0600), 0);
        descriptor_ = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(descriptor_, 0);
    }
    fed_fifo(const fed_fifo&) = delete;
    fed_fifo& operator=(const fed_fifo&) = delete;
    ~fed_fifo() { close_writing(); }

    // Writes bytes as the reader takes them; false if it stops taking them.
    bool feed(std::string_view bytes) const {
        const auto deadline = clock_type::now() + patience;
        while (!bytes.empty() && clock_type::now() < deadline) {
            const ssize_t written = write(descriptor_, bytes.data(), bytes.size());
            if (written > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(written));
            } else if (errno == EAGAIN) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            } else {
                return false;
            }
        }
        return bytes.empty();
    }

    // The end of the source, for the reader.
    void close_writing() {
        if (descriptor_ >= 0) {
            close(descriptor_);
            descriptor_ = -1;
        }
    }

private:
    int descriptor_ = -1;
};

// One full block of the source, whose expansion the run writes before it waits for more.
const std::string first_block = test::random_bytes(expand_block_bytes);

struct started_in_the_middle {
    test::started_process process;
    bool in_the_middle; // the run wrote the first block's expansion and waits for more
};

// Starts command, whose source is the FIFO, feeds it the first block, and waits until the
// run has written that block's expansion to destination.
started_in_the_middle start_in_the_middle(const std::vector<std::string>& command,
                                          const fed_fifo& source, const fs::path& destination,
                                          const fs::path& capture_dir) {
    const auto process = test::start_process(command, capture_dir);
    const bool in_the_middle = process.pid > 0 && source.feed(first_block) &&
                               grows_to(destination, 2 * expand_block_bytes);
    return {process, in_the_middle};
}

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
        const auto [process, in_the_middle] = start_in_the_middle(
            command_for({"in.fifo", destination}), source, destination, root_ / "capture");
        ASSERT_GT(process.pid, 0);
        kill(process.pid, signal_number);
        const auto result = test::finish_process(process);
        ASSERT_TRUE(in_the_middle) << "the run did not get to the middle";

        EXPECT_FALSE(result.exited) << "status " << result.status;
        EXPECT_EQ(result.signal, signal_number);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
        if (existed) {
            EXPECT_EQ(fs::file_size(destination), 0U);
            EXPECT_EQ(inode_of(destination), existing_inode);
        } else if (fs::is_symlink(destination)) {
            // Made through a link: the link is left, and what it leads to holds nothing.
            EXPECT_EQ(fs::file_size(destination), 0U);
        } else {
            EXPECT_FALSE(fs::exists(destination));
        }
    }
}

// SIGQUIT and the signals of a fault keep their default action, a core dump for debugging:
// nothing is cleaned up, and the run ends by the signal. (The shell asks for no core file.)
TEST_F(Destination, CoreDumpingSignalsKeepTheirDefaultAction) {
    for (const int signal_number : {SIGQUIT, SIGABRT}) {
        SCOPED_TRACE(strsignal(signal_number));
        fs::remove("in.fifo");
        fs::remove("out.nib");
        fed_fifo source("in.fifo");
        const auto [process, in_the_middle] = start_in_the_middle(
            after("ulimit -c 0", {"in.fifo", "out.nib"}), source, "out.nib", root_ / "capture");
        ASSERT_GT(process.pid, 0);
        kill(process.pid, signal_number);
        const auto result = test::finish_process(process);
        ASSERT_TRUE(in_the_middle) << "the run did not get to the middle";
        EXPECT_FALSE(result.exited) << "status " << result.status;
        EXPECT_EQ(result.signal, signal_number);
        EXPECT_EQ(read_file("out.nib"), reference_expand(first_block));
    }
}

// One run at a time on a destination: a second run that opens it, by its name or another,
// while the first is writing it is refused with status 2 and touches nothing, and the first
// ends with its whole result.
TEST_F(Destination, SecondRunOnADestinationInUseIsRefused) {
    const std::string rest = test::random_bytes(1000, 2);
    write_file("small.bin", "\x12\xAB\xF0");
    struct first_run_case {
        const char* what;
        bool existed;
        std::vector<std::string> command;
    };
    const first_run_case cases[] = {
        {"a new destination", false, command_for({"in.fifo", "shared.nib"})},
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
        const auto [first, in_the_middle] =
            start_in_the_middle(command, source, "shared.nib", root_ / "first");
        ASSERT_GT(first.pid, 0);
        fs::create_hard_link("shared.nib", "other-name.nib");
        for (const auto& [name, shown] : {std::pair{"shared.nib", "SHARED.NIB"},
                                          std::pair{"other-name.nib", "OTHER-NAME.NIB"}}) {
            expect_outcome(run({"small.bin", name}), 2,
                           line(std::string("Error: Unable to overwrite file ") + shown + " !"));
        }
        const bool fed = source.feed(rest);
        source.close_writing();
        const auto result = test::finish_process(first);
        ASSERT_TRUE(in_the_middle && fed) << "the first run did not take its source";
        expect_outcome(result, 0, "");
        EXPECT_TRUE(same_bytes(read_file("shared.nib"), reference_expand(first_block + rest)));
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
    const bool fed = source.feed(rest);
    source.close_writing();
    const auto result = test::finish_process(process);
    ASSERT_TRUE(in_the_middle && fed) << "the run did not take its source";
    expect_outcome(result, 0, "");
    EXPECT_TRUE(same_bytes(read_file("out.nib"), reference_expand(first_block + rest)));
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
        write_file("upper/src.bin", packed);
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
        EXPECT_TRUE(same_bytes(read_file("left.bin"), packed));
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

bool append_a_byte() {
    std::ofstream appending("in.bin", std::ios::binary | std::ios::app);
    appending << 'x';
    return appending.good();
}

// A source that changes under the run, as it does when the destination is the source in a
// disguise that no identity shows, was not read whole: status 1 and its line, never 0. Here
// the test changes it while the run waits to write into a FIFO that the test drains.
TEST_F(Destination, SourceChangedDuringTheRunIsAReadFailure) {
    const std::string packed = test::random_bytes(4 * expand_block_bytes);
    struct change_case {
        const char* what;
        bool (*make)();
    };
    const change_case changes[] = {{"its mode", change_mode}, {"its size", append_a_byte}};
    for (const auto& [what, make_change] : changes) {
        SCOPED_TRACE(std::string("changing ") + what);
        fs::remove("out.fifo");
        write_file("in.bin", packed);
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
            same_bytes(drained, reference_expand(read_file("in.bin")).substr(0, drained.size())));
    }
}

// A destination that is standard output itself (/dev/stdout, /dev/fd/1) is standard
// output as the shell set it up: appended to under >>, after what came before in a { }
// group, and never cut.
TEST_F(Destination, StandardOutputIsWrittenAsTheShellSetItUp) {
    write_file("a.bin", "\x12");
    write_file("b.bin", "\xAB");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\"$@\" a.bin /dev/stdout >>all.nib && \"$@\" b.bin /dev/fd/1 >>all.nib",
         "\x02\x01\x0B\x0A"},
        {"{ printf HEADER; \"$@\" a.bin /dev/stdout; printf TRAILER; } >all.nib",
         "HEADER\x02\x01TRAILER"},
        {"printf OLD >all.nib; \"$@\" a.bin all.nib >>all.nib", "OLD\x02\x01"},
        // Started with standard input and output closed, the destination takes standard
        // output's number, and is a file like any other.
        {"\"$@\" a.bin all.nib <&- >&-", "\x02\x01"},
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
    write_file("in.bin", packed);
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
        EXPECT_TRUE(same_bytes(data, reference_expand(packed).substr(0, data.size())))
            << "not data only";
        EXPECT_TRUE(same_bytes(read_file("in.bin"), packed)) << "the source changed";
    }
}

} // namespace
} // namespace nybblex
