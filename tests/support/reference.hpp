// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// The obvious byte-at-a-time expansion that the tests, the fuzz targets and the
// benchmarks' baseline all check the tool against, and test data that covers every byte
// value.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace nybblex::test {

// Each of count bytes becomes two: its low nibble, then its high one.
inline void reference_expand(const unsigned char* packed, std::size_t count,
                             unsigned char* unpacked) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        unpacked[2 * i] = static_cast<unsigned char>(packed[i] % 16);
        unpacked[2 * i + 1] = static_cast<unsigned char>(packed[i] / 16);
    }
}

// The inverse, for each of count pairs of nibbles: the first as the low nibble, the
// second as the high one.
inline void reference_pack(const unsigned char* unpacked, std::size_t count,
                           unsigned char* packed) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        packed[i] =
            static_cast<unsigned char>(unpacked[2 * i] % 16 + 16 * (unpacked[2 * i + 1] % 16));
    }
}

// The same for text; a last byte without its pair is left out.
inline std::string reference_pack(std::string_view unpacked) {
    std::string packed(unpacked.size() / 2, '\0');
    reference_pack(reinterpret_cast<const unsigned char*>(unpacked.data()), packed.size(),
                   reinterpret_cast<unsigned char*>(packed.data()));
    return packed;
}

inline std::string reference_expand(std::string_view packed) {
    std::string unpacked(2 * packed.size(), '\0');
    reference_expand(reinterpret_cast<const unsigned char*>(packed.data()), packed.size(),
                     reinterpret_cast<unsigned char*>(unpacked.data()));
    return unpacked;
}

// Deterministic pseudo-random bytes; any seed gives every byte value within a few KiB.
inline std::string random_bytes(std::size_t count, std::uint32_t seed = 1) {
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    std::generate(bytes.begin(), bytes.end(), [&] { return static_cast<char>(generator() >> 24); });
    return bytes;
}

// Deterministic pseudo-random nibbles, one a byte: an unpacked file of count bytes,
// whatever its length.
inline std::string random_nibbles(std::size_t count, std::uint32_t seed = 1) {
    return reference_expand(random_bytes((count + 1) / 2, seed)).substr(0, count);
}

// What either conversion takes and gives for the same packed data: expanding takes it and
// gives its expansion; packing takes the expansion and gives the data back.
inline std::string source_for(bool packing, std::string_view packed) {
    return packing ? reference_expand(packed) : std::string(packed);
}
inline std::string result_for(bool packing, std::string_view packed) {
    return packing ? std::string(packed) : reference_expand(packed);
}
// What either conversion makes of any valid source, a partial one included.
inline std::string converted_for(bool packing, std::string_view source) {
    return packing ? reference_pack(source) : reference_expand(source);
}

// Every byte value once, in order: 0x00, 0x01, ..., 0xFF.
inline std::string every_byte_value() {
    std::string bytes(256, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i);
    }
    return bytes;
}

} // namespace nybblex::test
