// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers

#include "posix/file_system_types.hpp"

namespace nybblex::platform {

storage storage_of_linux_type(std::uint32_t type) noexcept {
    switch (type) {
    case 0x794C7630: // overlay
    case 0x61756673: // aufs
    case 0x0000F15F: // eCryptfs
    case 0x6A656A62: // shiftfs
        return storage::stacked;
    case 0x00006969: // NFS
    case 0x0000517B: // SMB
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x65735546: // FUSE (sshfs, virtiofs, mirrors, ...)
    case 0x01021997: // 9p (WSL's and virtual machines' shared folders)
    case 0x00C36400: // Ceph
    case 0x5346414F: // AFS
    case 0x6B414653: // kAFS
    case 0x73757245: // Coda
    case 0x0BD00BD0: // Lustre
    case 0x01161970: // GFS2
    case 0x7461636F: // OCFS2
    case 0x786F4256: // VirtualBox shared folders
    case 0x7C7C6673: // Parallels shared folders
        return storage::remote;
    default:
        return storage::ordinary;
    }
}

} // namespace nybblex::platform
