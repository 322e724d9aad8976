// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// Names that only Windows allows, given as UTF-16 arguments.

#include "command_line.hpp"
#include "file_bytes.hpp"
#include "reference.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <windows.h>

namespace nybblex {
namespace {

namespace fs = std::filesystem;
using test::CommandLine;
using test::expect_outcome;
using test::line;
using test::read_file;
using test::write_file;

// Windows allows an unpaired surrogate in a file name, which no UTF-8 can hold: the name
// reaches the file system as it was given, and an error line shows U+FFFD in its place.
// The arguments are written in WTF-8, which the test's process start turns into the same
// UTF-16.
TEST_F(CommandLine, UnpairedSurrogateShowsAsReplacementCharacter) {
    expect_outcome(run({"\xED\xA0\x80missing.bin", "out.bin"}), 1,
                   line("Error: Unable to open file \xEF\xBF\xBDMISSING.BIN !"));
    EXPECT_FALSE(fs::exists("out.bin"));
}

TEST_F(CommandLine, NameWithAnUnpairedSurrogateOpens) {
    const HANDLE made = CreateFileW(L"x\xD800y.bin", GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (made == INVALID_HANDLE_VALUE) {
        GTEST_SKIP() << "this file system holds no name with an unpaired surrogate (Wine's "
                        "does not), error "
                     << GetLastError();
    }
    CloseHandle(made);
    write_file(fs::path(L"x\xD800y.bin"), test::source_of("\x12\xAB"));
    expect_outcome(run({"x\xED\xA0\x80y.bin", "x\xED\xB0\x80y.out"}), 0, "");
    EXPECT_EQ(read_file(fs::path(L"x\xDC00y.out")), test::result_of("\x12\xAB"));
}

} // namespace
} // namespace nybblex
