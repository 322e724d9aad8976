// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// Pure in-memory conversions between packed bytes and one nibble per byte, both ways.
#pragma once

#include <cstddef>
#include <span>

namespace nybblex {

// Writes 2 * packed.size() bytes to the start of unpacked: for each packed byte b,
// first b & 0x0F, then b >> 4. unpacked must hold at least 2 * packed.size() bytes
// and must not overlap packed.
void expand_block(std::span<const unsigned char> packed,
                  std::span<unsigned char> unpacked) noexcept;

// The inverse: writes unpacked.size() / 2 bytes to the start of packed, byte k being
// unpacked[2k] | unpacked[2k + 1] << 4, and tells whether every byte of unpacked was a
// nibble (0x00 to 0x0F). unpacked.size() must be even, packed must hold at least half of
// it and must not overlap it. When a byte was not a nibble, what packed holds is of no use.
[[nodiscard]] bool pack_block(std::span<const unsigned char> unpacked,
                              std::span<unsigned char> packed) noexcept;

// The offset of the first byte of bytes above 0x0F, or bytes.size() when there is none.
[[nodiscard]] std::size_t first_non_nibble(std::span<const unsigned char> bytes) noexcept;

} // namespace nybblex
