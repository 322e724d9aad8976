// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// The batch file of the Windows zip run from a console with its lines going to a log, as
// `convert-all images > log.txt` does: cmd writes a redirected line in the console's code
// page, so the batch file runs in one (windows_console.hpp).

#include "command_line.hpp"
#include "file_bytes.hpp"
#include "reference.hpp"
#include "windows_console.hpp"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>
#include <windows.h>

namespace nybblex {
namespace {

namespace fs = std::filesystem;
using test::Console;
using test::read_file;
using test::utf8_path;
using test::write_file;

// Every line names its file as it is, in UTF-8 as nybblex's own lines: in the console's
// own code page (437 here) a Cyrillic letter would be "?", and a fullwidth f an f, so
// that the line of ｆull.bin would name another file, full.bin, which is there too. The
// console's code page is as it was afterwards, however the batch file ends.
TEST_F(Console, ConvertAllBatchFileWritesItsLinesInUtf8) {
    if (test::packing()) {
        GTEST_SKIP() << "the batch file runs nybblex";
    }
    fs::copy_file(fs::absolute(NYBBLEX_CONVERT_ALL_BAT), "convert-all.bat");
    fs::copy_file(test::program_under_test(), "nybblex.exe");
    fs::create_directory("images");
    const std::vector<std::string> stems = {"\xD0\x96x", "\xEF\xBD\x86ull", "full"};
    for (std::size_t i = 0; i < stems.size(); ++i) {
        write_file(utf8_path("images/" + stems[i] + ".bin"), std::string(1, static_cast<char>(i)));
    }
    const UINT code_page = GetConsoleOutputCP();

    const auto result = run_command({"cmd", "/c", "convert-all.bat", "images"});
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    // In the order the folder lists them, which is its own.
    std::vector<std::string> lines;
    std::istringstream log(result.out);
    for (std::string text; std::getline(log, text);) {
        lines.push_back(text);
    }
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "full.bin: converted into full.nib\r",
                         "\xD0\x96x.bin: converted into \xD0\x96x.nib\r",
                         "\xEF\xBD\x86ull.bin: converted into \xEF\xBD\x86ull.nib\r",
                     }));
    for (std::size_t i = 0; i < stems.size(); ++i) {
        EXPECT_EQ(read_file(utf8_path("images/" + stems[i] + ".nib")),
                  test::reference_expand(std::string(1, static_cast<char>(i))))
            << stems[i];
    }
    EXPECT_EQ(GetConsoleOutputCP(), code_page);

    // So it is on the batch file's other ways out.
    EXPECT_EQ(run_command({"cmd", "/c", "convert-all.bat", "missing"}).status, 4);
    EXPECT_EQ(GetConsoleOutputCP(), code_page);
}

} // namespace
} // namespace nybblex
