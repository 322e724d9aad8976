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

} // namespace nybblex::bench
