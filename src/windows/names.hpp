// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// What a Windows name means before anything is opened. Pure, so that every system's tests
// run it.
#pragma once

namespace nybblex::platform {

// Whether full_path, a full path as GetFullPathNameW makes it, names a named pipe:
// \\.\pipe\NAME, \\?\pipe\NAME, or one on another host, \\HOST\pipe\NAME, in any case.
// Opened, even with no access rights asked for, such a name connects to the pipe as its
// one client, which the program's own open then cannot be: it must never be looked at.
[[nodiscard]] bool names_a_pipe(const wchar_t* full_path) noexcept;

} // namespace nybblex::platform
