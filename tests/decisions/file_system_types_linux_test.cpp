// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// Which Linux file systems may show one file twice, by the type numbers that statfs gives,
// checked against the kernel's own header where it names them.

#include "posix/file_system_types.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <linux/magic.h>

namespace nybblex {
namespace {

// `storage_of_linux_type` sorts a file-system type number into stacked, remote or ordinary. Rows
// use the constants from `<linux/magic.h>` where that header defines them, and write the others as
// literal numbers. Local disk file systems, tmpfs and proc are expected as ordinary.
TEST(StorageOfLinuxType, StackedAndNetworkFileSystems) {
    const struct {
        const char* what;
        std::uint32_t type;
        storage kept_on;
    } cases[] = {
        {"overlay", OVERLAYFS_SUPER_MAGIC, storage::stacked},
        {"eCryptfs", ECRYPTFS_SUPER_MAGIC, storage::stacked},
        {"aufs", 0x61756673, storage::stacked},
        {"shiftfs", 0x6A656A62, storage::stacked},
        {"NFS", NFS_SUPER_MAGIC, storage::remote},
        {"SMB", SMB_SUPER_MAGIC, storage::remote},
        {"CIFS", CIFS_SUPER_MAGIC, storage::remote},
        {"SMB2", SMB2_SUPER_MAGIC, storage::remote},
        {"FUSE: bindfs, sshfs, virtiofs", FUSE_SUPER_MAGIC, storage::remote},
        {"9p", V9FS_MAGIC, storage::remote},
        {"Ceph", CEPH_SUPER_MAGIC, storage::remote},
        {"AFS", AFS_SUPER_MAGIC, storage::remote},
        {"kAFS", AFS_FS_MAGIC, storage::remote},
        {"Coda", CODA_SUPER_MAGIC, storage::remote},
        {"OCFS2", OCFS2_SUPER_MAGIC, storage::remote},
        {"Lustre", 0x0BD00BD0, storage::remote},
        {"GFS2", 0x01161970, storage::remote},
        {"VirtualBox shared folders", 0x786F4256, storage::remote},
        {"Parallels shared folders", 0x7C7C6673, storage::remote},
        {"tmpfs", TMPFS_MAGIC, storage::ordinary},
        {"ext4", EXT4_SUPER_MAGIC, storage::ordinary},
        {"XFS", XFS_SUPER_MAGIC, storage::ordinary},
        {"Btrfs", BTRFS_SUPER_MAGIC, storage::ordinary},
        {"proc", PROC_SUPER_MAGIC, storage::ordinary},
    };
    // Each type is checked alone, with the row's name traced, so one wrong mapping reports which
    // file system it was.
    for (const auto& [what, type, kept_on] : cases) {
        SCOPED_TRACE(what);
        EXPECT_EQ(platform::storage_of_linux_type(type), kept_on);
    }
}

} // namespace
} // namespace nybblex
