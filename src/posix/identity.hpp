// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// What makes two names or descriptors one file on POSIX.
#pragma once

#include <sys/stat.h>

namespace nybblex::platform {

inline bool same_identity(const struct stat& a, const struct stat& b) noexcept {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace nybblex::platform
