// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// Streams a source into its destination one fixed-size block at a time, either way:
// expand_nibbles unpacks, pack_nibbles packs back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace nybblex {

// How many packed bytes each step handles: expand_nibbles reads this many and writes
// twice as many, pack_nibbles reads twice as many and writes this many. The memory used
// does not depend on the size of the source. Chosen from bench/: larger blocks save
// system calls (128 KiB streams a fifth faster than 64 KiB) but cost resident memory,
// three times the block, and beyond 128 KiB they gain little.
inline constexpr std::size_t packed_block_bytes = std::size_t{128} * 1024;

enum class stream_status : std::uint8_t {
    ok,           // the source was read to its end and every byte was handed on
    read_failed,  // reading the source failed; everything read before it was handed on
    write_failed, // the destination refused a write; nothing more was read
    not_a_nibble, // pack_nibbles: a source byte is above 0x0F; nothing more was read
    odd_length,   // pack_nibbles: the source, all of nibbles, has an odd length
};

struct stream_result {
    stream_status status = stream_status::ok;
    // not_a_nibble: the offset in the source of the first byte above 0x0F; odd_length:
    // the source's length. Counted from where the source stood at the start.
    std::uint64_t offset = 0;
    unsigned char value = 0; // not_a_nibble: that byte
};

// Reads source from its current position to its end and appends the unpacked nibbles
// to destination. Neither stream is opened, positioned, flushed or closed here: the
// caller still has to flush or close destination and check that as well.
[[nodiscard]] stream_result expand_nibbles(std::FILE* source, std::FILE* destination);

// The inverse, the same way: every two source bytes, low nibble first, become one. A
// block that holds a byte above 0x0F is not written; a last nibble without its pair is not
// written either.
[[nodiscard]] stream_result pack_nibbles(std::FILE* source, std::FILE* destination);

// The same with block_bytes packed bytes per step (0 counts as 1), for tests and
// measurements.
[[nodiscard]] stream_result expand_nibbles(std::FILE* source, std::FILE* destination,
                                           std::size_t block_bytes);
[[nodiscard]] stream_result pack_nibbles(std::FILE* source, std::FILE* destination,
                                         std::size_t block_bytes);

} // namespace nybblex
