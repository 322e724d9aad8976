// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// Names that only Windows allows, given as UTF-16 arguments.

#include "command_line.hpp"
#include "file_bytes.hpp"
#include "reference.hpp"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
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

// Paths past the classic limit of 260 units open as any other, on a Windows whose long
// paths are not enabled too (Wine, which has no such limit, shows only that they open):
// a file in a folder whose name alone is 250 units, a path of 300 units, both as source and
// destination. A line shows the path as it was typed.
TEST_F(CommandLine, LongPathsOpen) {
    const std::string folder(250, 'f');
    const std::string deep =
        std::string(100, 'a') + "\\" + std::string(100, 'b') + "\\" + std::string(91, 'c');
    fs::create_directories(folder);
    fs::create_directories(deep);
    const std::string packed = "\x12\xAB";
    struct long_case {
        std::string source;
        std::string destination;
    };
    const long_case cases[] = {
        {folder + "\\in.bin", folder + "\\out.nib"},
        {deep + "\\in.bin", deep + "\\out.nib"},
        {fs::absolute(deep).string() + "\\in.bin", fs::absolute(deep).string() + "\\abs.nib"},
    };
    for (const auto& [source, destination] : cases) {
        SCOPED_TRACE(destination.substr(destination.size() - 40));
        write_file(source, test::source_of(packed));
        expect_outcome(run({source, destination}), 0, "");
        EXPECT_EQ(read_file(destination), test::result_of(packed));
    }
    std::string shown = "NODIR\\" + deep + "\\OUT.NIB";
    std::transform(shown.begin(), shown.end(), shown.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    expect_outcome(run({deep + "\\in.bin", "nodir\\" + deep + "\\out.nib"}), 2,
                   line("Error: Unable to overwrite file " + shown + " !"));
}

} // namespace
} // namespace nybblex
