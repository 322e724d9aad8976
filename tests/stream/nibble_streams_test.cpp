// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// The stream layer, both ways: every test that holds for either direction runs over
// both, through what each takes and gives for the same packed data.

#include "file_bytes.hpp"
#include "nibble_streams.hpp"
#include "reference.hpp"
#include "same_bytes.hpp"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <stdexcept>
#include <string>

namespace nybblex {
namespace {

using test::file_ptr;
using test::reference_expand;
using test::same_bytes;

constexpr std::size_t block = packed_block_bytes;

// A direction as these tests see it: the conversion, and what it takes and gives for
// packed data.
struct way {
    const char* name;
    stream_result (*convert)(std::FILE*, std::FILE*, std::size_t);
    bool packing;

    std::string source_of(std::string_view packed) const {
        return test::source_for(packing, packed);
    }
    std::string result_of(std::string_view packed) const {
        return test::result_for(packing, packed);
    }
    std::string converted(std::string_view source) const {
        return test::converted_for(packing, source);
    }
    // How many source bytes one block of packed_block_bytes is.
    std::size_t source_block() const { return packing ? 2 * block : block; }
    std::size_t result_block() const { return packing ? block : 2 * block; }
};
const way both_ways[] = {
    {"expand_nibbles", expand_nibbles, false},
    {"pack_nibbles", pack_nibbles, true},
};

// A real file holding bytes, positioned at its start, gone when closed. Made in the
// temporary folder under a name of its own: tmpfile() makes Windows' C library try names
// in the root of the drive, where under Wine, with tests running in parallel, it now and
// then fails.
file_ptr temporary_file(const std::string& bytes) {
    static std::mt19937 names{std::random_device{}()};
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("nybblex-unit-" + std::to_string(names()));
#if defined(_WIN32)
    file_ptr file(_wfopen(path.c_str(), L"w+bD")); // D: deleted when closed
#else
    file_ptr file(std::fopen(path.c_str(), "w+b"));
    std::filesystem::remove(path); // the open file stays, nameless
#endif
    if (file == nullptr) {
        throw std::runtime_error("cannot make " + path.string());
    }
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file.get()), bytes.size());
    EXPECT_EQ(std::fseek(file.get(), 0, SEEK_SET), 0);
    return file;
}

std::string contents(std::FILE* file) {
    EXPECT_EQ(std::fflush(file), 0);
    EXPECT_EQ(std::fseek(file, 0, SEEK_SET), 0);
    std::string bytes;
    char chunk[4096];
    for (std::size_t got = 0; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
        bytes.append(chunk, got);
    }
    return bytes;
}

// A whole conversion from a temporary file into another, in blocks of block_bytes: it
// succeeds and writes the way's result of packed.
void expect_whole_conversion(const way& way, const std::string& packed, std::size_t block_bytes) {
    const file_ptr source = temporary_file(way.source_of(packed));
    const file_ptr destination = temporary_file("");
    EXPECT_EQ(way.convert(source.get(), destination.get(), block_bytes).status, stream_status::ok);
    EXPECT_TRUE(same_bytes(contents(destination.get()), way.result_of(packed)));
}

TEST(NibbleStreams, ConvertWholeFilesOfAnySize) {
    const std::size_t sizes[] = {0, 1, 255, block - 1, block, block + 1, 3 * block + 17};
    for (const way& way : both_ways) {
        for (const std::size_t size : sizes) {
            SCOPED_TRACE(std::string(way.name) + ", size " + std::to_string(size));
            expect_whole_conversion(way, test::random_bytes(size, static_cast<std::uint32_t>(size)),
                                    block);
        }
    }
}

// Short blocks put the end of the source at every place within a block.
TEST(NibbleStreams, AnyBlockSizeGivesTheSameBytes) {
    const std::string packed = test::random_bytes(1000);
    for (const way& way : both_ways) {
        // The two largest cannot be allocated and fall back to a small block on the stack.
        for (const std::size_t block_bytes :
             {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7},
              std::size_t{64}, std::size_t{999}, std::size_t{1000}, std::size_t{1001}, SIZE_MAX / 4,
              SIZE_MAX}) {
            SCOPED_TRACE(std::string(way.name) + ", block " + std::to_string(block_bytes));
            expect_whole_conversion(way, packed, block_bytes);
        }
    }
}

// The caller owns positioning: reading starts where the source stands and writing
// goes on where the destination stands.
TEST(NibbleStreams, StartAtCurrentPositionsAndAppend) {
    const std::string packed = test::random_bytes(block + 100);
    for (const way& way : both_ways) {
        SCOPED_TRACE(way.name);
        const file_ptr source = temporary_file("skipped" + way.source_of(packed));
        ASSERT_EQ(std::fseek(source.get(), 7, SEEK_SET), 0);
        const file_ptr destination = temporary_file("kept");
        ASSERT_EQ(std::fseek(destination.get(), 0, SEEK_END), 0);

        EXPECT_EQ(way.convert(source.get(), destination.get(), block).status, stream_status::ok);
        EXPECT_TRUE(same_bytes(contents(destination.get()), "kept" + way.result_of(packed)));
    }
}

// A byte above 0x0F is told with its offset and value, wherever it falls in a block, and
// nothing of its block or after it is written, while every block before it is. The
// first bad byte is told, even when the length is odd too.
TEST(NibbleStreams, PackTellsTheFirstByteThatIsNoNibble) {
    constexpr std::size_t source_block = 2 * block;
    const std::string valid = test::random_nibbles(4 * block);
    struct bad_case {
        std::size_t offset;
        unsigned char value;
        std::size_t length;
    };
    const bad_case cases[] = {
        {0, 0x10, 2},
        {1, 0xFF, 2},
        {2, 0x80, 3},
        {1, 0x20, 3},
        {source_block - 1, 0x11, 2 * source_block},
        {source_block, 0xF0, 2 * source_block},
        {source_block + 1, 0x1F, source_block + 2},
        {source_block, 0x7F, source_block + 1},
        {2 * source_block - 1, 0x10, 2 * source_block},
    };
    for (const auto& [offset, value, length] : cases) {
        SCOPED_TRACE("offset " + std::to_string(offset) + " of " + std::to_string(length));
        std::string unpacked = valid.substr(0, length);
        unpacked[offset] = static_cast<char>(value);
        if (offset + 3 < length) {
            unpacked[offset + 3] = '\x12'; // a later bad byte, not the one told
        }
        const file_ptr source = temporary_file(unpacked);
        const file_ptr destination = temporary_file("");
        const stream_result result = pack_nibbles(source.get(), destination.get());
        EXPECT_EQ(result.status, stream_status::not_a_nibble);
        EXPECT_EQ(result.offset, offset);
        EXPECT_EQ(result.value, value);
        const std::size_t whole_blocks = offset / source_block;
        EXPECT_TRUE(same_bytes(contents(destination.get()),
                               test::reference_pack(valid.substr(0, whole_blocks * source_block))));
    }
}

// Nibbles of an odd length are told with the length, after every pair is written.
TEST(NibbleStreams, PackTellsAnOddLength) {
    for (const std::size_t length :
         {std::size_t{1}, std::size_t{3}, 2 * block + 1, 4 * block + 3}) {
        SCOPED_TRACE(length);
        const std::string unpacked = test::random_nibbles(length);
        const file_ptr source = temporary_file(unpacked);
        const file_ptr destination = temporary_file("");
        const stream_result result = pack_nibbles(source.get(), destination.get());
        EXPECT_EQ(result.status, stream_status::odd_length);
        EXPECT_EQ(result.offset, length);
        EXPECT_TRUE(same_bytes(contents(destination.get()), test::reference_pack(unpacked)));
    }
}

} // namespace
} // namespace nybblex

#if defined(__GLIBC__)
// glibc can build a stream on top of callbacks, which lets a test make reads or writes
// fail at an exact byte, in the middle of a block or right on its boundary.
namespace nybblex {
namespace {

struct faulty_device {
    std::string data;         // what reads return, or what writes stored
    std::size_t fail_at = 0;  // the first byte offset that cannot be read or written
    std::size_t position = 0; // how far reads or writes have got
};

ssize_t faulty_read(void* cookie, char* buffer, std::size_t size) {
    auto& device = *static_cast<faulty_device*>(cookie);
    if (device.position >= device.fail_at && device.position < device.data.size()) {
        return -1;
    }
    const std::size_t count =
        std::min(size, std::min(device.data.size(), device.fail_at) - device.position);
    device.data.copy(buffer, count, device.position);
    device.position += count;
    return static_cast<ssize_t>(count);
}

ssize_t faulty_write(void* cookie, const char* buffer, std::size_t size) {
    auto& device = *static_cast<faulty_device*>(cookie);
    // A short count is how a write failure is told to stdio here.
    const std::size_t count = std::min(size, device.fail_at - device.position);
    device.data.append(buffer, count);
    device.position += count;
    return static_cast<ssize_t>(count);
}

file_ptr open_faulty(faulty_device& device, const char* mode) {
    const cookie_io_functions_t functions{faulty_read, faulty_write, nullptr, nullptr};
    return file_ptr(fopencookie(&device, mode, functions));
}

TEST(NibbleStreams, ReadFailureKeepsEverythingReadBeforeIt) {
    for (const way& way : both_ways) {
        const std::size_t b = way.source_block();
        for (const std::size_t fail_at :
             {std::size_t{0}, std::size_t{1000}, b - 1, b, b + 1, 2 * b}) {
            SCOPED_TRACE(std::string(way.name) + ", failing at " + std::to_string(fail_at));
            faulty_device device{way.source_of(test::random_bytes(3 * block)), fail_at};
            const file_ptr source = open_faulty(device, "r");
            const file_ptr destination = temporary_file("");

            EXPECT_EQ(way.convert(source.get(), destination.get(), block).status,
                      stream_status::read_failed);
            // A nibble read without its pair is not written.
            const std::string read = device.data.substr(0, fail_at);
            EXPECT_TRUE(same_bytes(contents(destination.get()), way.converted(read)));
        }
    }
}

TEST(NibbleStreams, WriteFailureStopsReadingAndIsReported) {
    for (const way& way : both_ways) {
        const std::size_t b = way.result_block();
        for (const std::size_t fail_at : {std::size_t{0}, std::size_t{1000}, b - 1, b, b + 1}) {
            SCOPED_TRACE(std::string(way.name) + ", failing at " + std::to_string(fail_at));
            const file_ptr source = temporary_file(way.source_of(test::random_bytes(5 * block)));
            faulty_device device{{}, fail_at};
            const file_ptr destination = open_faulty(device, "w");
            // Unbuffered, so the failure reaches the write that caused it.
            ASSERT_EQ(std::setvbuf(destination.get(), nullptr, _IONBF, 0), 0);

            EXPECT_EQ(way.convert(source.get(), destination.get(), block).status,
                      stream_status::write_failed);
            // The failing block is the last one read.
            const std::size_t failing_block = fail_at / b;
            EXPECT_EQ(std::ftell(source.get()),
                      static_cast<long>((failing_block + 1) * way.source_block()));
        }
    }
}

// With the stream's own buffer in between, a failure may surface at the write or only
// at the final flush; it must surface at one of them. Every result here is larger than
// the stream's buffer, so that the failing write goes to the device at once and leaves
// nothing for the flush to fail on: only the conversion's own check of its writes sees it.
TEST(NibbleStreams, BufferedWriteFailureIsSeenByTheWriteOrTheFlush) {
    const std::size_t fail_offsets[] = {0, 10, 4095, 4096, 2 * block + 1};
    for (const way& way : both_ways) {
        for (const std::size_t fail_at : fail_offsets) {
            for (const std::size_t size : {block / 2, 2 * block, 5 * block}) {
                const std::string packed = test::random_bytes(size);
                if (way.result_of(packed).size() <= fail_at) {
                    continue;
                }
                SCOPED_TRACE(std::string(way.name) + ", failing at " + std::to_string(fail_at) +
                             ", size " + std::to_string(size));
                const file_ptr source = temporary_file(way.source_of(packed));
                faulty_device device{{}, fail_at};
                const file_ptr destination = open_faulty(device, "w");

                const bool failed = way.convert(source.get(), destination.get(), block).status ==
                                        stream_status::write_failed ||
                                    std::fflush(destination.get()) != 0;
                EXPECT_TRUE(failed);
            }
        }
    }
}

} // namespace
} // namespace nybblex
#endif
