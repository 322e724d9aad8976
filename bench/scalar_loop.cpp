// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers

#include "scalar_loop.hpp"

#include "reference.hpp"

namespace nybblex::bench {

// The tests' reference, compiled here without auto-vectorisation (see CMakeLists.txt), so
// that it stays what it says.
void expand_one_byte_at_a_time(const unsigned char* packed, std::size_t count,
                               unsigned char* unpacked) noexcept {
    test::reference_expand(packed, count, unpacked);
}

bool pack_one_pair_at_a_time(const unsigned char* unpacked, std::size_t count,
                             unsigned char* packed) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        if (unpacked[2 * i] > 0x0F || unpacked[2 * i + 1] > 0x0F) {
            return false;
        }
    }
    test::reference_pack(unpacked, count, packed);
    return true;
}

} // namespace nybblex::bench
