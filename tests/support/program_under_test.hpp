// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// The program that the command-line tests run, taken from the environment, so that the
// same tests can run any build of either program:
//   NYBBLEX_UNDER_TEST  path of nybblex or nybblepack (required); beside it, in a Windows
//                       build, the same program as Windows before 10 version 1903 runs it
//                       (NAME_legacy_code_page.exe)
//   NYBBLEX_LAUNCHER    words to put before it, such as an emulator (optional)
#pragma once

#include "reference.hpp"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace nybblex::test {

// Made absolute once, before any test changes the working directory (under Wine this
// also pins the drive letter of a Unix path).
inline const std::filesystem::path& program_under_test() {
    static const std::filesystem::path program = [] {
        const char* path = std::getenv("NYBBLEX_UNDER_TEST");
        return path != nullptr ? std::filesystem::absolute(path) : std::filesystem::path();
    }();
    return program;
}

// The program under test, and in a Windows build also its copy as Windows before 10
// version 1903 runs it, whose manifest has no UTF-8 code page for such a Windows to ignore.
inline std::vector<std::filesystem::path> every_program_under_test() {
    const std::filesystem::path& program = program_under_test();
    std::vector<std::filesystem::path> programs = {program};
    const std::filesystem::path legacy =
        program.parent_path() /
        (program.stem().string() + "_legacy_code_page" + program.extension().string());
    if (program.extension() == ".exe" && std::filesystem::exists(legacy)) {
        programs.push_back(legacy);
    }
    return programs;
}

// Whether the program under test is nybblepack, which the tests tell by its name (the
// program itself never reads its own).
inline bool packing() {
    return program_under_test().stem() == "nybblepack";
}

// The tests speak of packed data, the bytes of a packed file, and ask what the program
// under test takes and gives for them: nybblex takes them and gives their expansion;
// nybblepack takes the expansion and gives them back.
inline std::string source_of(std::string_view packed) {
    return source_for(packing(), packed);
}
inline std::string result_of(std::string_view packed) {
    return result_for(packing(), packed);
}
// What the program under test makes of any source of valid data, a partial one included.
inline std::string converted(std::string_view source) {
    return converted_for(packing(), source);
}

inline std::vector<std::string> launcher_words() {
    std::vector<std::string> words;
    if (const char* launcher = std::getenv("NYBBLEX_LAUNCHER")) {
        std::istringstream split(launcher);
        for (std::string word; split >> word;) {
            words.push_back(word);
        }
    }
    return words;
}

// The program with its arguments, after the words of the launcher if there is one.
inline std::vector<std::string>
command_for(const std::vector<std::string>& arguments,
            const std::filesystem::path& program = program_under_test()) {
    std::vector<std::string> command = launcher_words();
    command.push_back(program.string());
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

} // namespace nybblex::test
