// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// One look at a file on POSIX, as the run's record keeps it: what stat tells, and where
// the file is kept (statfs).
#pragma once

#include "run_record.hpp"

namespace nybblex::platform {

// The file open as descriptor. Unseen when fstat fails.
[[nodiscard]] seen_file observed(int descriptor) noexcept;

// The file path names now, through symbolic links, as an open would reach it. Unseen when
// stat fails, as it does for a name that names nothing.
[[nodiscard]] seen_file observed(const char* path) noexcept;

} // namespace nybblex::platform
