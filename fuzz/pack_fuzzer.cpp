// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// Packing, between memory streams and with an arbitrary block size, both ways round:
// - arbitrary bytes, expanded and packed back, come back the same;
// - the same bytes taken as a source to pack: valid nibbles of even length pack into what
//   expands back to them; any other source is refused, at the first byte above 0x0F with
//   its offset and value, or else for its odd length.
//
// The input's first bytes choose the block size; the rest is data.

#include "check.hpp"
#include "nibble_streams.hpp"
#include "reference.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <vector>

namespace {

using nybblex::stream_result;
using nybblex::stream_status;
using nybblex::fuzz::check;

// Runs a conversion from bytes to a memory stream: its result and what it wrote.
template <typename Convert>
stream_result convert(std::string bytes, std::string& written, Convert convert_streams) {
    // A memory stream over no bytes at all is not allowed everywhere: one byte more,
    // skipped before the conversion starts.
    bytes.insert(bytes.begin(), '\0');
    std::FILE* source = fmemopen(bytes.data(), bytes.size(), "rb");
    char* output = nullptr;
    std::size_t output_size = 0;
    std::FILE* destination = open_memstream(&output, &output_size);
    check(source != nullptr && destination != nullptr && std::fgetc(source) == 0);
    const stream_result result = convert_streams(source, destination);
    const bool closed = std::fclose(destination) == 0;
    check(closed);
    std::fclose(source);
    written.assign(output, output_size);
    std::free(output);
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const std::size_t block_bytes = provider.ConsumeIntegralInRange<std::size_t>(1, 300);
    const std::string bytes = provider.ConsumeRemainingBytesAsString();
    const auto expand = [&](std::FILE* in, std::FILE* out) {
        return nybblex::expand_nibbles(in, out, block_bytes);
    };
    const auto pack = [&](std::FILE* in, std::FILE* out) {
        return nybblex::pack_nibbles(in, out, block_bytes);
    };

    // Expanded and packed back: the same bytes.
    std::string unpacked;
    check(convert(bytes, unpacked, expand).status == stream_status::ok);
    check(unpacked == nybblex::test::reference_expand(bytes));
    std::string packed;
    check(convert(unpacked, packed, pack).status == stream_status::ok);
    check(packed == bytes);

    // The bytes as a source to pack.
    const stream_result result = convert(bytes, packed, pack);
    const auto bad = std::find_if(bytes.begin(), bytes.end(),
                                  [](char c) { return static_cast<unsigned char>(c) > 0x0F; });
    if (bad != bytes.end()) {
        check(result.status == stream_status::not_a_nibble);
        check(result.offset == static_cast<std::uint64_t>(bad - bytes.begin()));
        check(result.value == static_cast<unsigned char>(*bad));
    } else if (bytes.size() % 2 != 0) {
        check(result.status == stream_status::odd_length);
        check(result.offset == bytes.size());
        check(packed == nybblex::test::reference_pack(bytes));
    } else {
        check(result.status == stream_status::ok);
        check(convert(packed, unpacked, expand).status == stream_status::ok);
        check(unpacked == bytes);
    }
    return 0;
}
