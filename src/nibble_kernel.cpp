// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers

#include "nibble_kernel.hpp"

#include <cassert>

// On x86-64 Linux, GCC and Clang build each loop twice, for AVX2 and for the baseline
// SSE2 that every x86-64 processor has, and the C library picks one when the program
// starts: AVX2 handles twice the bytes per instruction, which packing needs to keep up
// with the copies that reading and writing the files cost anyway (bench/compare-pack).
// The loops are functions of their own, whose first declaration carries the attribute:
// Clang 14 takes target_clones on a function declared before without it for
// target("avx2") alone, and the program then dies on a processor without AVX2
// (tests/kernel/cpu_levels_test.sh).
#if defined(__x86_64__) && defined(__linux__) && (defined(__GNUC__) || defined(__clang__))
#define NYBBLEX_FOR_EACH_X86_LEVEL __attribute__((target_clones("avx2", "default")))
#else
#define NYBBLEX_FOR_EACH_X86_LEVEL
#endif

namespace nybblex {

namespace {

// Kept as plain indexed loops with no early exits so that the optimiser turns them into
// vector masks, shifts and byte interleaves.

NYBBLEX_FOR_EACH_X86_LEVEL
void expand_each(const unsigned char* in, std::size_t count, unsigned char* out) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned int byte = in[i];
        out[2 * i] = static_cast<unsigned char>(byte & 0x0FU);
        out[2 * i + 1] = static_cast<unsigned char>(byte >> 4);
    }
}

// Packs count pairs and gives every byte of them ORed together. No branch per byte, so
// that the optimiser vectorises it: the caller tests what was seen once, after the loop.
// Byte-wide throughout, and an addition rather than an OR (the same for nibbles): so GCC
// and Clang both keep the vectors byte-wide, which measured twice as fast (bench/) as
// with the values widened.
NYBBLEX_FOR_EACH_X86_LEVEL
unsigned char pack_each(const unsigned char* in, std::size_t count, unsigned char* out) noexcept {
    unsigned char seen = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char low = in[2 * i];
        const unsigned char high = in[2 * i + 1];
        seen |= low;
        seen |= high;
        out[i] = static_cast<unsigned char>(low + high * 16);
    }
    return seen;
}

} // namespace

void expand_block(std::span<const unsigned char> packed,
                  std::span<unsigned char> unpacked) noexcept {
    assert(unpacked.size() / 2 >= packed.size());
    expand_each(packed.data(), packed.size(), unpacked.data());
}

bool pack_block(std::span<const unsigned char> unpacked, std::span<unsigned char> packed) noexcept {
    assert(unpacked.size() % 2 == 0 && packed.size() >= unpacked.size() / 2);
    return (pack_each(unpacked.data(), unpacked.size() / 2, packed.data()) & 0xF0U) == 0;
}

std::size_t first_non_nibble(std::span<const unsigned char> bytes) noexcept {
    // Only a block that failed pack_block is searched, so this need not be fast. A plain
    // loop: std::find_if, which is not noexcept, would cost Clang an exception table here.
    std::size_t offset = 0;
    while (offset < bytes.size() && bytes[offset] <= 0x0F) {
        ++offset;
    }
    return offset;
}

} // namespace nybblex
