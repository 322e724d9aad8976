// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// What makes two names or descriptors one file on POSIX, in two strengths, each named for
// what it may decide:
// - certain: one device and one inode. Only this decides what sends data or a line
//   somewhere, what locks and what removes.
// - likely: a stacked or network file system showing one file twice. It may only stop a
//   cut, never redirect one: two files that merely look alike are still two files.
#pragma once

#include <cstdint>
#include <sys/stat.h>

#if defined(__linux__)
#include <sys/vfs.h>
#elif defined(__APPLE__) || defined(__FreeBSD__)
#include <sys/mount.h>
#include <sys/param.h>
#endif

namespace nybblex::platform {

// One device and one inode: the very same file, as the system names it.
inline bool same_identity(const struct stat& a, const struct stat& b) noexcept {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

#if defined(__APPLE__)
inline const struct timespec& modified(const struct stat& s) noexcept {
    return s.st_mtimespec;
}
inline const struct timespec& changed(const struct stat& s) noexcept {
    return s.st_ctimespec;
}
#else
inline const struct timespec& modified(const struct stat& s) noexcept {
    return s.st_mtim;
}
inline const struct timespec& changed(const struct stat& s) noexcept {
    return s.st_ctim;
}
#endif

inline bool same_time(const struct timespec& a, const struct timespec& b) noexcept {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Where a file is kept, as far as identity cares.
enum class file_system_kind : std::uint8_t {
    ordinary, // device and inode tell every file apart
    stacked,  // an overlay, which may show a file of another mount under its own device
    remote,   // network, FUSE or shared folders: one file may be mounted twice
};

#if defined(__linux__)
// The file system types (statfs's f_type, linux/magic.h) that show a file of another
// mount, or one file under two mounts.
inline file_system_kind kind_of_type(unsigned long type) noexcept {
    switch (type) {
    case 0x794C7630: // overlay
    case 0x61756673: // aufs
    case 0x0000F15F: // eCryptfs
    case 0x6A656A62: // shiftfs
        return file_system_kind::stacked;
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
        return file_system_kind::remote;
    default:
        return file_system_kind::ordinary;
    }
}

inline file_system_kind kind_of_file_system(int descriptor) noexcept {
    struct statfs info = {};
    return fstatfs(descriptor, &info) == 0
               ? kind_of_type(static_cast<unsigned long>(info.f_type) & 0xFFFFFFFFUL)
               : file_system_kind::ordinary;
}
inline file_system_kind kind_of_file_system(const char* path) noexcept {
    struct statfs info = {};
    return statfs(path, &info) == 0
               ? kind_of_type(static_cast<unsigned long>(info.f_type) & 0xFFFFFFFFUL)
               : file_system_kind::ordinary;
}
#elif defined(__APPLE__) || defined(__FreeBSD__)
// These systems tell only whether a mount is local.
inline file_system_kind kind_of_flags(std::uint64_t flags) noexcept {
    return (flags & MNT_LOCAL) != 0 ? file_system_kind::ordinary : file_system_kind::remote;
}
inline file_system_kind kind_of_file_system(int descriptor) noexcept {
    struct statfs info = {};
    return fstatfs(descriptor, &info) == 0 ? kind_of_flags(info.f_flags)
                                           : file_system_kind::ordinary;
}
inline file_system_kind kind_of_file_system(const char* path) noexcept {
    struct statfs info = {};
    return statfs(path, &info) == 0 ? kind_of_flags(info.f_flags) : file_system_kind::ordinary;
}
#else
inline file_system_kind kind_of_file_system(int /*descriptor*/) noexcept {
    return file_system_kind::ordinary;
}
inline file_system_kind kind_of_file_system(const char* /*path*/) noexcept {
    return file_system_kind::ordinary;
}
#endif

// A file as identity sees it: what stat tells, and where it is kept.
struct seen_file {
    struct stat info;
    file_system_kind kind;
};

inline bool see(int descriptor, seen_file& file) noexcept {
    file.kind = kind_of_file_system(descriptor);
    return fstat(descriptor, &file.info) == 0;
}
// Through symbolic links, as an open would reach the file.
inline bool see(const char* path, seen_file& file) noexcept {
    file.kind = kind_of_file_system(path);
    return stat(path, &file.info) == 0;
}

// An overlay with xino puts the number of the layer a file comes from in the highest bits
// of its inode number, so that it differs from the number the layer's own file system
// gives the file: below those bits the two are the same. An overlay of its most layers
// (500) takes 10 bits; 16 leave room.
inline bool same_inode_number_below_layer(ino_t a, ino_t b) noexcept {
    constexpr unsigned layer_bits = 16;
    const auto difference = static_cast<std::uint64_t>(a ^ b);
    return (difference << layer_bits) == 0;
}

// The same file, certainly; or, where either is on a stacked or network file system, one
// file seen twice: the same inode number (below an overlay's layer bits), size, and
// modification and change times, under another device number. Only ever a reason to
// refuse to cut: two ordinary file systems may well hold two files alike in all of that
// (two fresh tmpfs number their first files alike; copies of a disk image keep it all).
inline bool likely_same_file(const seen_file& a, const seen_file& b) noexcept {
    if (same_identity(a.info, b.info)) {
        return true;
    }
    if (a.kind == file_system_kind::ordinary && b.kind == file_system_kind::ordinary) {
        return false;
    }
    const bool stacked = a.kind == file_system_kind::stacked || b.kind == file_system_kind::stacked;
    const bool same_number = stacked ? same_inode_number_below_layer(a.info.st_ino, b.info.st_ino)
                                     : a.info.st_ino == b.info.st_ino;
    return same_number && a.info.st_size == b.info.st_size &&
           same_time(modified(a.info), modified(b.info)) &&
           same_time(changed(a.info), changed(b.info));
}

} // namespace nybblex::platform
