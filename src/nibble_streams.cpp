// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers

#include "nibble_streams.hpp"

#include "nibble_kernel.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace nybblex {

namespace {

// One step of a conversion: converts the bytes just read into out and says how many of
// out to write, and where in the bytes read the first byte that is no nibble is, or their
// count when every byte is good (as first_non_nibble tells it).
struct step_result {
    std::size_t produced;
    std::size_t bad_at;
};
using block_step = step_result (*)(std::span<const unsigned char> in, unsigned char* out);

step_result expand_step(std::span<const unsigned char> in, unsigned char* out) {
    expand_block(in, {out, 2 * in.size()});
    return {2 * in.size(), in.size()};
}

// A last byte without its pair, which only the end of the source can leave, is checked
// but not packed: the caller tells an odd length by the count.
step_result pack_step(std::span<const unsigned char> in, unsigned char* out) {
    const std::size_t pairs = in.size() / 2;
    const bool last_is_nibble = in.size() % 2 == 0 || in.back() <= 0x0F;
    if (pack_block(in.first(2 * pairs), {out, pairs}) && last_is_nibble) {
        return {pairs, in.size()};
    }
    return {0, first_non_nibble(in)};
}

// Runs step over the whole source with block_bytes packed bytes per step, whose unpacked
// form is twice as long: three times block_bytes of buffer, whichever way it goes. The
// loop sits in the function that allocates the buffer, so that the C library's checked
// fread (_FORTIFY_SOURCE) sees how large the buffer is.
stream_result convert(std::FILE* source, std::FILE* destination, std::size_t block_bytes,
                      std::size_t in_bytes_per_block_byte, block_step step) {
    // An empty block would never reach the end of the source.
    block_bytes = std::max<std::size_t>(block_bytes, 1);

    // One allocation per call, sized by the block and not by the file: malloc and a plain
    // free, for the programs load no C++ runtime library (src/CMakeLists.txt). The buffer
    // starts on a cache line, which malloc does not promise (a block-sized allocation lands
    // 16 bytes past a page): the AVX2 kernels' 32-byte loads and stores that straddle two
    // lines cost more than AVX2 saves (bench/kernel.cpp shows both).
    constexpr std::size_t buffer_bytes_per_block_byte = 3;
    constexpr std::size_t cache_line = 64;
    // Should the allocation fail, a small block on the stack still does the conversion; a
    // block too large to count its buffer in bytes, which could never be allocated, is
    // taken as that one at once.
    constexpr std::size_t fallback_block_bytes = 4096;
    alignas(cache_line) unsigned char fallback[buffer_bytes_per_block_byte * fallback_block_bytes];
    if (block_bytes > (SIZE_MAX - cache_line) / buffer_bytes_per_block_byte) {
        block_bytes = fallback_block_bytes;
    }
    auto* const allocated = static_cast<unsigned char*>(
        std::malloc(buffer_bytes_per_block_byte * block_bytes + cache_line));
    if (allocated == nullptr) {
        block_bytes = std::min(block_bytes, fallback_block_bytes);
    }
    // The way to the next cache line, added to the pointer that malloc gave, from which the
    // checked fread still sees how large the rest is (std::align's would hide it).
    const std::size_t to_line =
        (cache_line - reinterpret_cast<std::uintptr_t>(allocated) % cache_line) % cache_line;

    // The buffer holds in_bytes bytes read, followed by room for what a step makes of them.
    unsigned char* const in = allocated != nullptr ? allocated + to_line : fallback;
    const std::size_t in_bytes = in_bytes_per_block_byte * block_bytes;
    unsigned char* const out = in + in_bytes;
    stream_result result;
    for (;;) {
        // fread only returns short at the end of the data or on an error, and the bytes
        // it did return are good either way, so they are converted before deciding.
        const std::size_t got = std::fread(in, 1, in_bytes, source);
        if (got > 0) {
            const step_result made = step({in, got}, out);
            if (made.bad_at < got) {
                result = {stream_status::not_a_nibble, result.offset + made.bad_at,
                          in[made.bad_at]};
                break;
            }
            result.offset += got;
            if (std::fwrite(out, 1, made.produced, destination) != made.produced) {
                result.status = stream_status::write_failed;
                break;
            }
        }
        if (got < in_bytes) {
            result.status =
                std::ferror(source) != 0 ? stream_status::read_failed : stream_status::ok;
            break;
        }
    }
    std::free(allocated);
    return result;
}

} // namespace

stream_result expand_nibbles(std::FILE* source, std::FILE* destination) {
    return expand_nibbles(source, destination, packed_block_bytes);
}

stream_result pack_nibbles(std::FILE* source, std::FILE* destination) {
    return pack_nibbles(source, destination, packed_block_bytes);
}

stream_result expand_nibbles(std::FILE* source, std::FILE* destination, std::size_t block_bytes) {
    return convert(source, destination, block_bytes, 1, expand_step);
}

stream_result pack_nibbles(std::FILE* source, std::FILE* destination, std::size_t block_bytes) {
    stream_result result = convert(source, destination, block_bytes, 2, pack_step);
    if (result.status == stream_status::ok && result.offset % 2 != 0) {
        result.status = stream_status::odd_length;
    }
    return result;
}

} // namespace nybblex
