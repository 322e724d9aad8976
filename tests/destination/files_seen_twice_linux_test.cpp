// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// One file seen twice, under two devices, through the mounts that show it so on Linux: an
// overlay once its file is changed through it (copied up, in whole or its metadata alone),
// and a FUSE mirror, whose attributes the kernel keeps for a while. Whichever name is the
// source's, the destination's or standard output's, the run is refused with nothing cut,
// and its line keeps out of the file. Two files on one device are two files. Each mount is
// made in a mount namespace of the test's own, which ends with it.

#include "command_line.hpp"
#include "destination_posix.hpp"
#include "file_bytes.hpp"
#include "reference.hpp"
#include "same_bytes.hpp"

#include <cstdint>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace nybblex {
namespace {

namespace fs = std::filesystem;
using test::Destination;
using test::read_file;
using test::same_bytes;
using test::source_of;
using test::write_file;

struct seen_twice_case {
    const char* what;
    const char* setup;   // run in the mount namespace: makes the mount and the files
    const char* command; // the run's own arguments and redirections, after "$@"
    const char* kept;    // the file that must keep what it held, copied out before the end
    std::string out;     // the run's line, on standard output where that is none of its files
    std::string err;     // or on standard error
};

// Runs each case in a mount namespace of its own: its setup, with the test's files beside
// it, the run, and a copy of the kept file as the run left it, which must hold what it held
// before. Skips where the setup cannot be made here (exit 99).
class SeenTwice : public Destination {
protected:
    void run_cases(const std::vector<seen_twice_case>& cases, const std::string& held) {
        if (geteuid() != 0) {
            GTEST_SKIP() << "mounting in a private mount namespace needs root";
        }
        for (const auto& [what, setup, command, kept, out, err] : cases) {
            SCOPED_TRACE(what);
            for (const char* folder : {"lower", "upper", "work", "merged", "t", "m"}) {
                fs::remove_all(folder);
                fs::create_directory(folder);
            }
            fs::remove("kept");
            std::string script = setup;
            script.append("\n")
                .append(command)
                .append("; status=$?\ncp ")
                .append(kept)
                .append(" kept\n");
            script.append("umount -l merged m 2>/dev/null; exit $status");
            const auto result = run_command(wrapped(
                {"unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh"}, {}));
            if (!result.exited || result.status == 99) {
                GTEST_SKIP() << "cannot make this mount here: " << result.err;
            }
            EXPECT_EQ(result.status, 2);
            EXPECT_EQ(result.out, out);
            EXPECT_EQ(result.err, err);
            EXPECT_TRUE(same_bytes(read_file("kept"), held));
        }
    }
};

// The same size and modification time on two devices, one of them an overlay, is one
// file: its merged name and its upper layer's once it was changed through the overlay
// (each with a number of its own), or its lower layer's when only its metadata was copied
// up (with the upper copy's change time).
TEST_F(SeenTwice, OverlayFileChangedThroughTheOverlayIsRefused) {
    const std::string packed = test::random_bytes(1000);
    write_file("src.bin", source_of(packed));
    write_file("a.bin", source_of("\x5A"));
    const char* const copied_up =
        "cp src.bin lower/f && cp src.bin lower/cu &&\n"
        "mount -t overlay overlay -o lowerdir=lower,upperdir=upper,workdir=work merged &&\n"
        "chmod 600 merged/f merged/cu || exit 99";
    const char* const metadata_copied_up =
        "cp src.bin lower/f && mount -t overlay overlay -o "
        "lowerdir=lower,upperdir=upper,workdir=work,metacopy=on,redirect_dir=on merged &&\n"
        "chmod 600 merged/f || exit 99";
    run_cases(
        {
            {"the merged name into the upper one", copied_up, "\"$@\" merged/f upper/f", "upper/f",
             "Error: Unable to overwrite file UPPER/F !\n", ""},
            {"the upper name into the merged one", copied_up, "\"$@\" upper/f merged/f", "upper/f",
             "Error: Unable to overwrite file MERGED/F !\n", ""},
            {"the merged name into standard output appending to the upper one", copied_up,
             "\"$@\" merged/f /dev/stdout >>upper/f", "upper/f", "",
             "Error: Unable to overwrite file /DEV/STDOUT !\n"},
            {"the lower name, its metadata copied up", metadata_copied_up,
             "\"$@\" merged/f lower/f", "lower/f", "Error: Unable to overwrite file LOWER/F !\n",
             ""},
        },
        source_of(packed));
}

// Standard output appending to a file's merged name, and the destination its upper name:
// neither certainly one file, to write through, nor certainly two, to cut.
TEST_F(SeenTwice, DestinationThatStandardOutputMayBeIsRefused) {
    write_file("src.bin", "OLD CONTENT");
    write_file("a.bin", source_of("\x5A"));
    run_cases({{"the upper name, standard output appending to the merged one",
                "cp src.bin lower/cu &&\n"
                "mount -t overlay overlay -o lowerdir=lower,upperdir=upper,workdir=work merged &&\n"
                "chmod 600 merged/cu || exit 99",
                "\"$@\" a.bin upper/cu >>merged/cu", "upper/cu", "",
                "Error: Unable to overwrite file UPPER/CU !\n"}},
              "OLD CONTENT");
}

// A FUSE mirror's name and the folder's own, however the mirror reports the file: freshly
// looked at, while the kernel still keeps its attributes from before a change through the
// real name, and with the modification time as the change time (as sshfs does).
TEST_F(SeenTwice, FuseMirrorOfTheSourceIsRefused) {
    if (run_command({"sh", "-c", "command -v bindfs"}).status != 0) {
        GTEST_SKIP() << "bindfs is not installed";
    }
    const std::string packed = test::random_bytes(1000);
    write_file("src.bin", source_of(packed));
    write_file("a.bin", source_of("\x5A"));
    const char* const mirror = "cp src.bin t/a.bin && bindfs t m || exit 99";
    // The kernel's attributes of the mirror's file, from before a change through the
    // folder's name: opened, a file's are asked for afresh, but standard output's file was
    // opened by the shell before.
    const char* const stale = "cp src.bin t/a.bin && bindfs t m || exit 99\n"
                              "exec 5>>m/a.bin; stat m/a.bin >/dev/null\n"
                              "printf '\\001\\002' >>t/a.bin";
    const char* const ctime_from_mtime =
        "cp src.bin t/a.bin && bindfs --ctime-from-mtime t m || exit 99\nchmod 600 t/a.bin";
    run_cases(
        {
            {"the folder's name into the mirror's", mirror, "\"$@\" t/a.bin m/a.bin", "t/a.bin",
             "Error: Unable to overwrite file M/A.BIN !\n", ""},
            {"the mirror's name into the folder's", mirror, "\"$@\" m/a.bin t/a.bin", "t/a.bin",
             "Error: Unable to overwrite file T/A.BIN !\n", ""},
            {"into the folder's name, standard output appending to the mirror's", mirror,
             "\"$@\" t/a.bin /dev/stdout >>m/a.bin", "t/a.bin", "",
             "Error: Unable to overwrite file /DEV/STDOUT !\n"},
            {"a mirror whose change time is the modification time", ctime_from_mtime,
             "\"$@\" m/a.bin t/a.bin", "t/a.bin", "Error: Unable to overwrite file T/A.BIN !\n",
             ""},
        },
        source_of(packed));
    // Changed through the folder's name a moment ago: the mirror's cached size is stale.
    run_cases(
        {{"the folder's name into the mirror's, the mirror's attributes stale", stale,
          "\"$@\" t/a.bin m/a.bin", "t/a.bin", "Error: Unable to overwrite file M/A.BIN !\n", ""},
         {"into the folder's name, standard output the mirror's, its attributes stale", stale,
          "\"$@\" a.bin t/a.bin >&5", "t/a.bin", "",
          "Error: Unable to overwrite file T/A.BIN !\n"}},
        source_of(packed) + "\x01\x02");
}

// On one device the ids tell the files apart: two files of one overlay, whose inode numbers
// agree below the bits in which xino puts the layer (each the fourth file of a fresh tmpfs,
// one the lower layer's, one the upper's), are two files, converted as any two, however
// alike their sizes and times.
TEST_F(Destination, TwoFilesOfOneOverlayAreTwoFiles) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting in a private mount namespace needs root";
    }
    const std::string packed = "\x12\xAB";
    write_file("in.bin", source_of(packed));
    for (const char* folder : {"lower", "upper", "merged"}) {
        fs::remove_all(folder);
        fs::create_directory(folder);
    }
    const char* const script =
        "mount -t tmpfs nybblex-test lower && mount -t tmpfs nybblex-test upper || exit 99\n"
        "mkdir lower/x lower/y upper/u upper/w && cp in.bin lower/l && cp in.bin upper/u/f || "
        "exit 99\n"
        // Alike in size and both times too, as the files of two mounts would have to be.
        "for try in 1 2 3 4 5 6 7 8 9 10; do\n"
        "    touch -d @1700000000 lower/l upper/u/f\n"
        "    [ \"$(stat -c '%s %Y %Z %z' lower/l upper/u/f | uniq | wc -l)\" = 1 ] && break\n"
        "done\n"
        "mount -t overlay overlay -o lowerdir=lower,upperdir=upper/u,workdir=upper/w,xino=on "
        "merged || exit 99\n"
        "stat -c %i merged/l merged/f >inodes\n"
        "\"$@\" merged/l merged/f; status=$?\ncp merged/f left.nib; exit $status";
    const auto result = run_command(
        wrapped({"unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh"}, {}));
    if (!result.exited || result.status == 99) {
        GTEST_SKIP() << "cannot mount such an overlay here: " << result.err;
    }
    std::uint64_t lower_number = 0;
    std::uint64_t upper_number = 0;
    std::istringstream(read_file("inodes")) >> lower_number >> upper_number;
    if (lower_number == upper_number || ((lower_number ^ upper_number) << 16) != 0) {
        GTEST_SKIP() << "the overlay numbers its files otherwise here: " << lower_number << " "
                     << upper_number;
    }
    test::expect_outcome(result, 0, "");
    EXPECT_EQ(read_file("left.nib"), test::result_of(packed));
}

} // namespace
} // namespace nybblex
