// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// What a Windows name means before anything is opened. Pure, so that every system's tests
// run it.
#pragma once

#include <cstddef>

namespace nybblex::platform {

// Whether full_path, a full path as GetFullPathNameW makes it, names a named pipe:
// \\.\pipe\NAME, \\?\pipe\NAME, or one on another host, \\HOST\pipe\NAME, in any case.
// Opened, even with no access rights asked for, such a name connects to the pipe as its
// one client, which the program's own open then cannot be: it must never be looked at.
[[nodiscard]] bool names_a_pipe(const wchar_t* full_path) noexcept;

// The classic limit of a path's length, its ending NUL included, which Windows lifts only
// where the LongPathsEnabled registry value is set (off by default on Windows 10 and 11)
// and a path's own extended form (\\?\) lifts everywhere.
inline constexpr std::size_t classic_path_limit = 260;

// The most units path_for_windows writes beyond the full path's, its ending NUL included.
inline constexpr std::size_t extended_form_extra = 8;

// The path that Windows is given for typed, whose full path GetFullPathNameW made (the
// current folder, . and .., / as \, a drive-relative C:name all resolved): typed itself
// where its full path fits the classic limit (there trailing dots and spaces keep their
// usual meaning) or where it is in a namespace of its own already (\\?\, \\.\: a device's
// or a pipe's name); else the full path's extended form, \\?\C:\... or
// \\?\UNC\server\share\..., which names exactly the file that typed would name where long
// paths are enabled. Writes it, NUL-ended, to out, which holds the larger of typed_length + 1
// and full_length + extended_form_extra units, and returns its length.
std::size_t path_for_windows(const wchar_t* typed, std::size_t typed_length, const wchar_t* full,
                             std::size_t full_length, wchar_t* out) noexcept;

} // namespace nybblex::platform
