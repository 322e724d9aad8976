// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// Each kernel against its plain byte loop and against memcpy of as many bytes as the
// kernel writes (the floor: no conversion can write its output faster than a copy of
// it), over block sizes from 4 KiB to 1 MiB of packed data. The kernels run on buffers
// that start on a cache line, as the stream layer's do, and 16 bytes past one, where
// malloc puts a block-sized buffer: there the AVX2 kernels' 32-byte loads and stores
// straddle two lines, which measured a third slower at 128 KiB, slower than without AVX2.
//
// Every counter is in packed bytes per second, so that all are directly comparable.

#include "nibble_kernel.hpp"
#include "scalar_loop.hpp"

#include <benchmark/benchmark.h>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace {

constexpr std::size_t cache_line = 64;

// The three buffers one after another, as the stream layer lays its buffer out, the first
// offset bytes past a cache line.
struct buffers {
    buffers(std::size_t source_bytes, std::size_t offset)
        : storage(5 * source_bytes + 2 * cache_line) {
        const auto address = reinterpret_cast<std::uintptr_t>(storage.data());
        unsigned char* const start =
            storage.data() + (cache_line - address % cache_line) % cache_line + offset;
        packed = {start, source_bytes};
        unpacked = {start + source_bytes, 2 * source_bytes};
        nibbles = {start + 3 * source_bytes, 2 * source_bytes};
        for (std::size_t i = 0; i < packed.size(); ++i) {
            packed[i] = static_cast<unsigned char>(i * 167 + 13);
        }
        nybblex::expand_block(packed, nibbles);
    }
    std::vector<unsigned char> storage;
    std::span<unsigned char> packed;
    std::span<unsigned char> unpacked;
    std::span<unsigned char> nibbles; // the expansion of packed, for the pack kernel
};

template <typename Expand>
void measure(benchmark::State& state, Expand expand) {
    buffers data(static_cast<std::size_t>(state.range(0)),
                 static_cast<std::size_t>(state.range(1)));
    for (auto _ : state) {
        expand(data);
        benchmark::DoNotOptimize(data.unpacked.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void kernel(benchmark::State& state) {
    measure(state, [](buffers& data) { nybblex::expand_block(data.packed, data.unpacked); });
}

void byte_loop(benchmark::State& state) {
    measure(state, [](buffers& data) {
        nybblex::bench::expand_one_byte_at_a_time(data.packed.data(), data.packed.size(),
                                                  data.unpacked.data());
    });
}

void pack_kernel(benchmark::State& state) {
    measure(state, [](buffers& data) {
        benchmark::DoNotOptimize(nybblex::pack_block(data.nibbles, data.packed));
    });
}

void pack_byte_loop(benchmark::State& state) {
    measure(state, [](buffers& data) {
        benchmark::DoNotOptimize(nybblex::bench::pack_one_pair_at_a_time(
            data.nibbles.data(), data.packed.size(), data.packed.data()));
    });
}

void memcpy_of_pack_output(benchmark::State& state) {
    const std::vector<unsigned char> copy_source(static_cast<std::size_t>(state.range(0)));
    measure(state, [&copy_source](buffers& data) {
        std::memcpy(data.packed.data(), copy_source.data(), copy_source.size());
    });
}

void memcpy_of_output(benchmark::State& state) {
    // As many bytes as the kernel writes, read from a buffer just as large.
    const std::vector<unsigned char> copy_source(2 * static_cast<std::size_t>(state.range(0)));
    measure(state, [&copy_source](buffers& data) {
        std::memcpy(data.unpacked.data(), copy_source.data(), copy_source.size());
    });
}

constexpr long smallest_block = 4 << 10;
constexpr long largest_block = 1 << 20;
const std::vector<long> block_sizes = benchmark::CreateRange(smallest_block, largest_block, 2);

BENCHMARK(kernel)->ArgsProduct({block_sizes, {0, 16}})->ArgNames({"bytes", "offset"});
BENCHMARK(byte_loop)->ArgsProduct({block_sizes, {0}})->ArgNames({"bytes", "offset"});
BENCHMARK(memcpy_of_output)->ArgsProduct({block_sizes, {0}})->ArgNames({"bytes", "offset"});
BENCHMARK(pack_kernel)->ArgsProduct({block_sizes, {0, 16}})->ArgNames({"bytes", "offset"});
BENCHMARK(pack_byte_loop)->ArgsProduct({block_sizes, {0}})->ArgNames({"bytes", "offset"});
BENCHMARK(memcpy_of_pack_output)->ArgsProduct({block_sizes, {0}})->ArgNames({"bytes", "offset"});

} // namespace

BENCHMARK_MAIN();
