// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// nybblepack's own failure: a source that is not all nibbles, or of odd length, is
// refused with its line and status 1, and leaves nothing that could pass for a result.
// (nybblex takes every byte, as the conversions of command_line_test.cpp show.)

#include "command_line.hpp"
#include "file_bytes.hpp"
#include "nibble_streams.hpp"
#include "reference.hpp"
#include "same_bytes.hpp"

#include <cstddef>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace nybblex {
namespace {

namespace fs = std::filesystem;
using test::CommandLine;
using test::expect_outcome;
using test::line;
using test::read_file;
using test::same_bytes;
using test::write_file;

std::string with_byte(std::string source, std::size_t offset, char value) {
    source[offset] = value;
    return source;
}

TEST_F(CommandLine, SourceThatIsNotNibblesLeavesNoResult) {
    if (!test::packing()) {
        GTEST_SKIP() << "nybblex takes every byte";
    }
    // nybblepack reads two packed blocks' worth of nibbles per step.
    constexpr std::size_t block = 2 * packed_block_bytes;
    struct bad_case {
        const char* what;
        std::string source;
        std::string line;
    };
    const std::string two_blocks = test::random_nibbles(2 * block);
    const bad_case cases[] = {
        {"the first byte", "\x10\x01", "offset 0 holds 0x10, not a nibble"},
        {"a high nibble", std::string("\x00\x80", 2), "offset 1 holds 0x80, not a nibble"},
        {"the highest byte", "\x01\x02\x03\xFF", "offset 3 holds 0xFF, not a nibble"},
        {"a letter", "\x01\x02\x0A\x0B\xAB\x0C", "offset 4 holds 0xAB, not a nibble"},
        {"the first of two", "\x01\x20\x0F\x30", "offset 1 holds 0x20, not a nibble"},
        {"a block's last byte", with_byte(two_blocks, block - 1, '\x11'),
         "offset 262143 holds 0x11, not a nibble"},
        {"the next block's first byte", with_byte(two_blocks, block, '\x7F'),
         "offset 262144 holds 0x7F, not a nibble"},
        {"the last byte of many blocks", with_byte(two_blocks, 2 * block - 1, '\x10'),
         "offset 524287 holds 0x10, not a nibble"},
        {"an odd length", "\x01\x02\x03", "odd length 3"},
        {"one byte", "\x0F", "odd length 1"},
        {"a block and one byte", test::random_nibbles(block + 1), "odd length 262145"},
        // The first bad byte is told, even when the length is odd too.
        {"a bad byte in an odd length", "\x01\xF0\x03", "offset 1 holds 0xF0, not a nibble"},
        {"a bad last byte of an odd length", "\x01\x02\x1F", "offset 2 holds 0x1F, not a nibble"},
    };
    for (const auto& [what, source, detail] : cases) {
        SCOPED_TRACE(what);
        for (const bool existed : {false, true}) {
            SCOPED_TRACE(existed ? "an existing destination" : "a new destination");
            write_file("in.bin", source);
            fs::remove("out.bin");
            if (existed) {
                write_file("out.bin", "earlier content");
            }
            expect_outcome(run({"in.bin", "out.bin"}), 1,
                           line("Error: Unable to pack file IN.BIN: " + detail + " !"));
            EXPECT_TRUE(same_bytes(read_file("in.bin"), source));
            if (existed) {
                EXPECT_EQ(read_file("out.bin"), "");
            } else {
                EXPECT_FALSE(fs::exists("out.bin"));
            }
        }
    }
}

} // namespace
} // namespace nybblex
