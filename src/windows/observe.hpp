// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// One look at a file on Windows, as the run's record keeps it: what it is (GetFileType),
// its size and change time where it is a file on a disk, and its identity.
#pragma once

#include "run_record.hpp"
#include "windows/wide.hpp"

#include <windows.h>

namespace nybblex::platform {

// A path as Windows is to be given it (path_for_windows): in its extended form where it is
// too long for the classic limit, so that it opens on every Windows, however long; and
// whether it names a pipe, which must not be looked at. Null text where memory runs out.
struct system_path {
    wide_text text;
    bool pipe = false;
};
[[nodiscard]] system_path system_path_of(const char* path) noexcept;

// The file open as handle: seen when Windows tells what it is; measured when it also tells
// a disk file's size and times; identified when it tells its id, as a pipe may not.
[[nodiscard]] seen_file observed(HANDLE file) noexcept;

// The identity of the file that path names now, through links, as an open would reach it,
// and nothing else of it: its type stays other.
// No access rights are asked for: enough to read the file's identity, without conflicting
// with how anyone shares it, and without ever opening it for writing. A pipe's name is
// never opened (names_a_pipe): it is left unseen.
[[nodiscard]] seen_file observed(const char* path) noexcept;

} // namespace nybblex::platform
