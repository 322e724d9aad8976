// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// How the destination is opened and cut, as a user or a script meets it on POSIX: the
// permissions of a new file, what happens to an existing file and its links, devices and
// pipes, a name that comes to mean the source between the check and the open, and a
// file-size limit.

#include "command_line.hpp"
#include "destination_posix.hpp"
#include "file_bytes.hpp"
#include "nibble_streams.hpp"
#include "reference.hpp"
#include "same_bytes.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace nybblex {
namespace {

namespace fs = std::filesystem;
using test::command_for;
using test::Destination;
using test::expect_outcome;
using test::inode_of;
using test::line;
using test::mode_of;
using test::read_file;
using test::result_of;
using test::same_bytes;
using test::source_of;
using test::write_file;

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
        write_file("in.bin", source_of(packed));
        ASSERT_EQ(chmod("in.bin", source_mode), 0);
        expect_outcome(run_command(after(std::string("umask ") + umask, {"in.bin", "out.nib"})), 0,
                       "");
        EXPECT_EQ(mode_of("out.nib"), expected);
        EXPECT_EQ(read_file("out.nib"), result_of(packed));
    }

    write_file("in.bin", source_of(packed));
    ASSERT_EQ(chmod("in.bin", 0600), 0);
    for (const auto& [umask, expected] : {std::pair{"022", 0644U}, std::pair{"002", 0664U}}) {
        SCOPED_TRACE(std::string("a pipe under umask ") + umask);
        fs::remove("out.nib");
        const std::string script = std::string("umask ") + umask + "; cat in.bin | \"$@\"";
        expect_outcome(run_command(wrapped({"sh", "-c", script, "sh"}, {"/dev/stdin", "out.nib"})),
                       0, "");
        EXPECT_EQ(mode_of("out.nib"), expected);
        EXPECT_EQ(read_file("out.nib"), result_of(packed));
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
    write_file("in.bin", source_of("\x12\xAB\xF0"));
    ASSERT_EQ(chmod("in.bin", 0600), 0);
    write_file("out.nib", std::string(100, 'x'));
    ASSERT_EQ(chmod("out.nib", 0664), 0);
    fs::create_hard_link("out.nib", "link.nib");
    const ino_t inode = inode_of("out.nib");

    expect_outcome(run({"in.bin", "out.nib"}), 0, "");
    EXPECT_EQ(mode_of("out.nib"), 0664U);
    EXPECT_EQ(inode_of("out.nib"), inode);
    EXPECT_EQ(fs::hard_link_count("out.nib"), 2U);
    EXPECT_EQ(read_file("link.nib"), result_of("\x12\xAB\xF0"));
}

// A destination reached through a symbolic link is written through it, and the link stays.
TEST_F(Destination, SymbolicLinkIsWrittenThrough) {
    write_file("in.bin", source_of("\x5A"));
    write_file("target.nib", "old content");
    fs::create_symlink("target.nib", "to-existing.nib");
    fs::create_symlink("made-here.nib", "to-new.nib");
    for (const char* link : {"to-existing.nib", "to-new.nib"}) {
        SCOPED_TRACE(link);
        expect_outcome(run({"in.bin", link}), 0, "");
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(read_file(link), result_of("\x5A"));
    }
    EXPECT_EQ(read_file("target.nib"), result_of("\x5A"));
    EXPECT_EQ(read_file("made-here.nib"), result_of("\x5A"));
}

// Devices and pipes are written to, never cut: cutting them fails, and means nothing.
TEST_F(Destination, DevicesAndPipesAreNotCut) {
    write_file("in.bin", source_of("\x12\xAB\xF0"));
    expect_outcome(run({"in.bin", "/dev/null"}), 0, "");

    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    const std::string script = "\"$@\" & cat pipe >out.nib; wait $!";
    expect_outcome(run_command(wrapped({"sh", "-c", script, "sh"}, {"in.bin", "pipe"})), 0, "");
    EXPECT_EQ(read_file("out.nib"), result_of("\x12\xAB\xF0"));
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
    write_file("in.bin", source_of(packed));
    fs::create_symlink("in.bin", "swapped-in");
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "an existing destination" : "a new destination");
        if (existing) {
            write_file("out.nib", "earlier");
            fs::create_symlink("in.bin", "swapped-in");
        }
        // A new destination is opened by its name only where no file without one can be
        // made (a file made with no name is named at the end, and never replaces another):
        // the shim makes it so.
        const auto result = run_command(
            wrapped(test::with_shim({"NYBBLEX_SWAP_PATH=out.nib", "NYBBLEX_SWAP_LINK=swapped-in",
                                     "NYBBLEX_NO_UNNAMED=1"}),
                    {"in.bin", "out.nib"}));
        EXPECT_TRUE(fs::is_symlink("out.nib")) << "the shim did not swap the name";
        expect_outcome(result, 2, line("Error: Unable to overwrite file OUT.NIB !"));
        EXPECT_EQ(read_file("in.bin"), source_of(packed));
        fs::remove("out.nib");
    }
}

// A file-size limit (ulimit -f) is a failed write like a full disk: status 2 and its line,
// never the end by SIGXFSZ. Like every failure after the open, it leaves nothing of the
// result: a new destination is gone, an existing one is empty, the same file as before. A
// file made where a symbolic link that led to no file leads is the run's own, as a new
// file is: gone, and the links left.
TEST_F(Destination, FileSizeLimitIsAWriteFailureAndLeavesNoResult) {
    const std::string packed = test::random_bytes(100'000);
    write_file("in.bin", source_of(packed));
    struct destination_case {
        const char* what;
        const char* made; // what a link leads to, or null
        bool existed;
    };
    const destination_case cases[] = {
        {"a new destination", nullptr, false},
        {"an existing destination", nullptr, true},
        {"a link that leads to no file", "made.nib", false},
        {"a link to a link that leads to no file", "other-link", false},
        {"a link into another folder", "folder/made.nib", false},
        // The second link's target is relative to its own folder: folder/made.nib.
        {"a link to a link in another folder", "folder/inner-link", false},
    };
    fs::create_directory("folder");
    for (const auto& [what, made, existed] : cases) {
        SCOPED_TRACE(what);
        for (const char* name :
             {"lim.nib", "other-link", "folder/inner-link", "made.nib", "folder/made.nib"}) {
            fs::remove(name);
        }
        ino_t inode = 0;
        if (existed) {
            write_file("lim.nib", "earlier content");
            inode = inode_of("lim.nib");
        }
        if (made != nullptr) {
            fs::create_symlink(made, "lim.nib");
            fs::create_symlink("made.nib", "other-link");
            fs::create_symlink("made.nib", "folder/inner-link");
        }
        expect_outcome(run_command(after("ulimit -f 16", {"in.bin", "lim.nib"})), 2,
                       line("Error: Unable to write file LIM.NIB !"));
        if (existed) {
            EXPECT_EQ(read_file("lim.nib"), "");
            EXPECT_EQ(inode_of("lim.nib"), inode);
        } else {
            EXPECT_FALSE(fs::exists("lim.nib"));
            EXPECT_FALSE(fs::exists("made.nib"));
            EXPECT_FALSE(fs::exists("folder/made.nib"));
        }
        EXPECT_EQ(fs::is_symlink("lim.nib"), made != nullptr) << "the link must stay";
        EXPECT_TRUE(same_bytes(read_file("in.bin"), source_of(packed)));
    }
}

} // namespace
} // namespace nybblex
