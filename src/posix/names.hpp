// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// What a POSIX name means before anything is opened: whether it is the system's own name
// for a descriptor the run was given. Pure, so that every system's tests run it.
#pragma once

namespace nybblex::platform {

// The descriptor that path names by the system's own names for them (/dev/stdin,
// /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N), or -1. N is written as the
// system writes it: decimal digits, with no leading zero, and no larger than an int.
[[nodiscard]] int descriptor_named(const char* path) noexcept;

} // namespace nybblex::platform
