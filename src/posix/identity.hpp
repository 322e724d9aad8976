// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// What makes two names or descriptors one file on POSIX.
#pragma once

#include <sys/stat.h>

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

// The same file, or one file seen twice: a stacked or network file system (an overlay's
// upper and merged names, one export through two mounts) shows one file under two device
// numbers, with the same inode number, size, and modification and change times. A copy on
// another file system cannot have the same change time, which only the system sets.
inline bool same_file(const struct stat& a, const struct stat& b) noexcept {
    return same_identity(a, b) ||
           (a.st_ino == b.st_ino && a.st_size == b.st_size && same_time(modified(a), modified(b)) &&
            same_time(changed(a), changed(b)));
}

} // namespace nybblex::platform
