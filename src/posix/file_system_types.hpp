// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// What Linux's file system type numbers (statfs's f_type, linux/magic.h) say of identity.
// Pure, so that every system's tests run it.
#pragma once

#include "run_record.hpp"

#include <cstdint>

namespace nybblex::platform {

// Stacked for a file system that may show a file of another mount under its own device,
// remote for one that may mount one file twice, ordinary for the rest.
[[nodiscard]] storage storage_of_linux_type(std::uint32_t type) noexcept;

} // namespace nybblex::platform
