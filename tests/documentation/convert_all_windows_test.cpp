// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// The batch file of the Windows zip, convert-all.bat, run by cmd as a user runs it.

#include "command_line.hpp"
#include "file_bytes.hpp"
#include "reference.hpp"

#include <cstddef>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

namespace nybblex {
namespace {

namespace fs = std::filesystem;
using test::CommandLine;
using test::program_under_test;
using test::read_file;
using test::write_file;

// The batch file of the Windows zip, run by cmd as a user runs it: every .bin file of a
// folder converted into a .nib beside it, names with blanks included, and a line for
// each that says whether it was converted or which of its files was at fault.
TEST_F(CommandLine, ConvertAllBatchFileConvertsAFolderAndTellsEachOutcome) {
    // Beside each other, as in the zip: the batch file runs the nybblex.exe next to it.
    fs::copy_file(fs::absolute(NYBBLEX_CONVERT_ALL_BAT), "convert-all.bat");
    fs::copy_file(program_under_test(), "nybblex.exe");
    fs::create_directories("images/locked.nib"); // a folder: no file can be written there
    write_file("images/good.bin", "\x12\xAB");
    write_file("images/with blanks.bin", "\xF0\x0A");
    write_file("images/locked.bin", "\x5A");
    write_file("images/other.txt", "not a .bin file");
    // Held open by another program that shares it with nobody: it cannot be read.
    write_file("images/busy.bin", "\x01");
    const HANDLE busy = CreateFileW(L"images\\busy.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(busy, INVALID_HANDLE_VALUE);

    const auto result = run_command({"cmd", "/c", "convert-all.bat", "images"});
    CloseHandle(busy);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1) << "a file failed, so the batch file must end with 1";
    const std::string out = result.out;
    for (const char* reported : {"good.bin: converted into good.nib\r\n",
                                 "with blanks.bin: converted into with blanks.nib\r\n",
                                 "locked.bin: not converted, the destination locked.nib "
                                 "cannot be written\r\n",
                                 "busy.bin: not converted, the source cannot be read\r\n"}) {
        EXPECT_NE(out.find(reported), std::string::npos) << "missing: " << reported << out;
    }
    EXPECT_NE(out.find("Error: Unable to overwrite file "), std::string::npos) << out;
    EXPECT_EQ(read_file("images/good.nib"), test::reference_expand("\x12\xAB"));
    EXPECT_EQ(read_file("images/with blanks.nib"), test::reference_expand("\xF0\x0A"));
    EXPECT_TRUE(fs::is_directory("images/locked.nib"));
    EXPECT_FALSE(fs::exists("images/other.nib"));
    EXPECT_FALSE(fs::exists("images/busy.nib"));

    // A folder where every file converts: status 0. No such folder: wrong use, status 4.
    fs::remove_all("images/locked.nib");
    const auto again = run_command({"cmd", "/c", "convert-all.bat", "images"});
    EXPECT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(read_file("images/locked.nib"), test::reference_expand("\x5A"));
    EXPECT_EQ(run_command({"cmd", "/c", "convert-all.bat", "missing"}).status, 4);
}

// No file name becomes a command, a variable or an argument split in the batch file: each
// converts and is reported as it is, a file the names speak of survives, and only an
// extension of exactly .bin is taken (*.bin also matches foo.binary through its short
// name). Windows allows no | in a name.
TEST_F(CommandLine, ConvertAllBatchFileTakesEveryNameAsItIs) {
    fs::copy_file(fs::absolute(NYBBLEX_CONVERT_ALL_BAT), "convert-all.bat");
    fs::copy_file(program_under_test(), "nybblex.exe");
    fs::create_directory("images");
    write_file("images/victim.txt", "must survive");
    const std::vector<std::string> stems = {"a & del victim.txt & echo ",
                                            "100%done",
                                            "x%PATH%y",
                                            "Tom & Jerry",
                                            "sprite (1)",
                                            "caret^x",
                                            "bang!x",
                                            "semi;comma,x"};
    for (std::size_t i = 0; i < stems.size(); ++i) {
        write_file("images/" + stems[i] + ".bin", std::string(1, static_cast<char>(i + 1)));
    }
    write_file("images/UPPER.BIN", "\x5A");
    write_file("images/foo.bin", "\x12");
    write_file("images/foo.binary", "\xAB");

    const auto result = run_command({"cmd", "/c", "convert-all.bat", "images"});
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(read_file("images/victim.txt"), "must survive");
    for (std::size_t i = 0; i < stems.size(); ++i) {
        const std::string& stem = stems[i];
        const std::string reported = stem + ".bin: converted into " + stem + ".nib\r\n";
        EXPECT_NE(result.out.find(reported), std::string::npos)
            << "missing: " << reported << result.out;
        EXPECT_EQ(read_file("images/" + stem + ".nib"),
                  test::reference_expand(std::string(1, static_cast<char>(i + 1))))
            << stem;
    }
    EXPECT_NE(result.out.find("UPPER.BIN: converted into UPPER.nib\r\n"), std::string::npos)
        << result.out;
    EXPECT_EQ(read_file("images/UPPER.nib"), test::reference_expand("\x5A"));
    EXPECT_EQ(read_file("images/foo.nib"), test::reference_expand("\x12"));
    EXPECT_EQ(result.out.find("foo.binary"), std::string::npos) << result.out;
}

// A folder's name is a name, whatever it holds: quoted as a user quotes it at a prompt, it
// never becomes a command, nor ends the batch file's blocks, and its files convert. One
// that does not exist is said to be missing, as it is. (Not "100%": Wine's cmd, unlike
// Windows', reads a batch file's argument again for variables, and loses the %.)
TEST_F(CommandLine, ConvertAllBatchFileTakesAnyFolderName) {
    fs::copy_file(fs::absolute(NYBBLEX_CONVERT_ALL_BAT), "convert-all.bat");
    fs::copy_file(program_under_test(), "nybblex.exe");
    for (const std::string folder : {"par2)", "Old (2)", "a&b", "x^y", "bang!x", "semi;x"}) {
        SCOPED_TRACE(folder);
        fs::create_directory(folder);
        write_file(folder + "/in.bin", "\x12\xAB");
        const auto result = run_command({"cmd", "/c", "convert-all.bat", folder});
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, "in.bin: converted into in.nib\r\n");
        EXPECT_EQ(read_file(folder + "/in.nib"), test::reference_expand("\x12\xAB"));
    }
    for (const std::string missing :
         {"nothere&echo INJECTED", "nothere)&echo INJECTED", "nothere!x&echo INJECTED"}) {
        SCOPED_TRACE(missing);
        const auto result = run_command({"cmd", "/c", "convert-all.bat", missing});
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.status, 4);
        EXPECT_EQ(result.out, "convert-all: there is no folder \"" + missing + "\"\r\n");
    }
}

} // namespace
} // namespace nybblex
