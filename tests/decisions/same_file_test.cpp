// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// One file or two: certainly, by the system's own identity, which alone decides where data
// and lines go; and likely, one file shown twice by a stacked or network mount, which only
// ever refuses.

#include "decisions.hpp"
#include "seen_files.hpp"

#include <cstdint>
#include <gtest/gtest.h>

namespace nybblex {
namespace {

using test::posix_file;
using test::windows_file;

seen_file unidentified(seen_file file) {
    file.identified = false;
    return file;
}

seen_file with_size(seen_file file, std::int64_t size) {
    file.size = size;
    return file;
}

seen_file modified_at(seen_file file, std::int64_t nanoseconds) {
    file.modified.nanoseconds = nanoseconds;
    return file;
}

seen_file changed_at(seen_file file, std::int64_t seconds) {
    file.changed.seconds = seconds;
    return file;
}

// What a look at a name on Windows shows: its identity alone.
seen_file identity_alone(seen_file file) {
    file.measured = false;
    return file;
}

struct identity_case {
    const char* what;
    seen_file a;
    seen_file b;
    bool certainly;
    bool likely;
};

constexpr std::uint64_t xino_layer = std::uint64_t{1} << 63;

const identity_case identity_cases[] = {
    {"one device and inode", posix_file(8, 3), posix_file(8, 3), true, true},
    {"the same inode number on another device", posix_file(8, 3), posix_file(9, 3), false, false},
    {"another inode on the same device", posix_file(8, 3), posix_file(8, 4), false, false},
    {"either not identified", unidentified(posix_file(8, 3)), posix_file(8, 3), false, false},
    {"neither identified", unidentified(posix_file(8, 3)), unidentified(posix_file(8, 3)), false,
     false},
    // Two fresh tmpfs mounts number their first files alike; copies of a disk image keep
    // every number, size and time: on ordinary file systems they are two files.
    {"alike on two ordinary file systems", posix_file(40, 2), posix_file(41, 2), false, false},
    // One export through two NFS mounts, a FUSE mirror and the folder it mirrors.
    {"alike, one on a network mount", posix_file(40, 2, storage::remote), posix_file(41, 2), false,
     true},
    {"alike, the other on a network mount", posix_file(40, 2), posix_file(41, 2, storage::remote),
     false, true},
    {"on a network mount, another size", with_size(posix_file(40, 2, storage::remote), 3),
     posix_file(41, 2), false, false},
    {"on a network mount, another modification time",
     modified_at(posix_file(40, 2, storage::remote), 999), posix_file(41, 2), false, false},
    // A mirror that reports the modification time as the change time (sshfs, bindfs
    // --ctime-from-mtime), after a chmod; an overlay's metadata copied up alone.
    {"on a network mount, another change time",
     changed_at(posix_file(40, 2, storage::remote), 1700000001), posix_file(41, 2), false, true},
    // An overlay's file once changed through it (copied up): the merged name keeps the
    // lower file's number, the upper layer's file has its own.
    {"through an overlay, another inode number", posix_file(50, 7, storage::stacked),
     posix_file(51, 9), false, true},
    {"through an overlay", posix_file(50, 7, storage::stacked), posix_file(51, 7), false, true},
    {"through an overlay with xino", posix_file(50, xino_layer | 7, storage::stacked),
     posix_file(51, 7), false, true},
    // On one device the ids tell the files apart, whatever the numbers' high bits.
    {"one overlay device, numbers alike below xino's bits",
     posix_file(50, xino_layer | 7, storage::stacked), posix_file(50, 7, storage::stacked), false,
     false},
    {"one network device, alike in all but the inode", posix_file(40, 2, storage::remote),
     posix_file(40, 3, storage::remote), false, false},
    {"on a network mount, size and times unknown",
     identity_alone(posix_file(40, 2, storage::remote)), posix_file(41, 2), false, false},
    // Windows: the id and where the file is must both agree; an id alone only refuses.
    {"one volume, 128-bit id and final path", windows_file(0xABCD, 1, 2),
     windows_file(0xABCD, 1, 2), true, true},
    // Wine: two tmpfs behind Z: give their first files one serial number and one id.
    {"one id at two final paths", windows_file(0xABCD, 1, 2, 77), windows_file(0xABCD, 1, 2, 78),
     false, true},
    {"one id, where unknown", windows_file(0xABCD, 1, 2, 0), windows_file(0xABCD, 1, 2, 0), false,
     true},
    {"one id, where one of them is unknown", windows_file(0xABCD, 1, 2, 77),
     windows_file(0xABCD, 1, 2, 0), false, true},
    // ReFS ids whose low 64 bits agree are two files unless all 128 bits do.
    {"128-bit ids that differ in their high half", windows_file(0xABCD, 1, 2),
     windows_file(0xABCD, 1, 3), false, false},
    {"128-bit ids that differ in their low half", windows_file(0xABCD, 1, 2),
     windows_file(0xABCD, 4, 2), false, false},
    {"one id on two volumes", windows_file(0xABCD, 1, 2), windows_file(0xABCE, 1, 2), false, false},
    {"a 128-bit id and a 64-bit index alike", windows_file(0xABCD, 1, 0),
     windows_file(0xABCD, 1, 0, 77, id_scheme::windows_index), false, false},
    {"a POSIX and a Windows id alike", posix_file(0xABCD, 1),
     windows_file(0xABCD, 1, 0, 77, id_scheme::windows_index), false, false},
};

TEST(SameFile, CertainlyAndLikely) {
    for (const auto& [what, a, b, certainly, likely] : identity_cases) {
        SCOPED_TRACE(what);
        EXPECT_EQ(certainly_same(a, b), certainly);
        EXPECT_EQ(certainly_same(b, a), certainly);
        EXPECT_EQ(likely_same(a, b), likely);
        EXPECT_EQ(likely_same(b, a), likely);
    }
}

} // namespace
} // namespace nybblex
