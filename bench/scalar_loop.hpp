// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// The conversions written the plainest way, one byte or pair per step, as the baselines
// the vectorised kernels are measured against.
#pragma once

#include <cstddef>

namespace nybblex::bench {

void expand_one_byte_at_a_time(const unsigned char* packed, std::size_t count,
                               unsigned char* unpacked) noexcept;

// Packs count pairs, and tells whether each byte was a nibble, checking them one at a time.
bool pack_one_pair_at_a_time(const unsigned char* unpacked, std::size_t count,
                             unsigned char* packed) noexcept;

} // namespace nybblex::bench
