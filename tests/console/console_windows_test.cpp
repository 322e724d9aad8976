// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// nybblex.exe in a Windows console, as a user at a prompt meets it: the line it shows, and
// what it writes into a pipe instead. The test shares its console with nybblex.exe, so it
// needs one (windows_console.hpp). What nybblex.exe shows is read back from a screen buffer of
// the console's that it is given as standard output: WriteConsoleW has filled it before
// it returns, so nothing depends on how fast a terminal draws.

#include "command_line.hpp"
#include "file_bytes.hpp"
#include "nibble_streams.hpp"
#include "reference.hpp"
#include "same_bytes.hpp"
#include "windows_console.hpp"
#include "wtf8.hpp"

#include <chrono>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

namespace nybblex {
namespace {

namespace fs = std::filesystem;
using test::command_for;
using test::Console;
using test::write_file;

std::string utf8(const std::wstring& wide) {
    std::string bytes(wtf8_bytes_per_unit * wide.size(), '\0');
    bytes.resize(wtf8_from_utf16(wide.data(), wide.size(), bytes.data(), lone_surrogates::replace));
    return bytes;
}

// Starts the command with output as its standard output and error, in this console.
bool start_writing_to(const std::vector<std::string>& command, HANDLE output,
                      PROCESS_INFORMATION& process) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output;
    startup.hStdError = output;
    DWORD error = 0;
    const bool started = test::create_process(command, startup, process, error);
    EXPECT_TRUE(started) << "cannot start the program: error " << error;
    return started;
}

// Waits for a started process and gives its exit status.
DWORD wait_for(const PROCESS_INFORMATION& process, const std::vector<std::string>& command) {
    test::wait_for_end(process.hProcess, test::described(command));
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return status;
}

struct shown_run {
    DWORD status = 0;
    std::wstring screen; // its rows, without trailing blanks: a line that wraps is whole again
};

// Runs the command with a new screen buffer of this console as its standard output, and
// reads back what it shows there.
shown_run run_in_console(const std::vector<std::string>& command) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE screen =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inherit, CONSOLE_TEXTMODE_BUFFER, nullptr);
    EXPECT_NE(screen, INVALID_HANDLE_VALUE);
    PROCESS_INFORMATION process{};
    shown_run result;
    if (!start_writing_to(command, screen, process)) {
        CloseHandle(screen);
        return result;
    }
    result.status = wait_for(process, command);

    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(screen, &info);
    for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
        std::wstring cells(static_cast<std::size_t>(info.dwSize.X), L' ');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(screen, cells.data(), static_cast<DWORD>(cells.size()),
                                    COORD{0, row}, &read);
        cells.resize(read);
        cells.erase(cells.find_last_not_of(L' ') + 1);
        result.screen += cells;
    }
    CloseHandle(screen);
    return result;
}

// A line names a file as it was typed, whatever the console's own code page, on every
// Windows: the program as Windows before 10 version 1903 runs it, without the manifest's
// UTF-8 code page, shows the same. The code page is left as it was.
TEST_F(Console, LinesShowNamesAsTyped) {
    struct shown_case {
        std::vector<std::string> arguments;
        DWORD status;
        std::wstring line;
    };
    write_file(test::utf8_path("\xD0\x96in.bin"), "\x12");
    std::vector<shown_case> cases = {
        {{"\xD0\x96missing.bin", "out.bin"}, 1, L"Error: Unable to open file \x0416MISSING.BIN !"},
        {{"caf\xC3\xA9.bin", "out.bin"}, 1, L"Error: Unable to open file CAF\x00E9.BIN !"},
        {{"\xEF\xBD\x81.bin", "out.bin"}, 1, L"Error: Unable to open file \xFF41.BIN !"},
        {{"100%done.bin", "out.bin"}, 1, L"Error: Unable to open file 100%DONE.BIN !"},
        // A 4-byte character that would straddle two of the pieces the line goes out in.
        {{std::string(124, 'a') + "\xF0\x9F\x98\x80.bin", "out.bin"},
         1,
         L"Error: Unable to open file " + std::wstring(124, L'A') + L"\xD83D\xDE00.BIN !"},
        {{},
         4,
         test::packing() ? L"Syntax: nybblepack sourcefile destinationfile"
                         : L"Syntax: nybblex sourcefile destinationfile"},
        {{"\xD0\x96in.bin", "\xD0\x96in.bin"},
         2,
         L"Error: Unable to overwrite file \x0416IN.BIN !"},
    };
    if (test::packing()) {
        // The line of data that is no nibbles names the file as typed as well.
        cases.push_back({{"\xD0\x96in.bin", "out.bin"},
                         1,
                         L"Error: Unable to pack file \x0416IN.BIN: offset 0 holds 0x12, not a "
                         L"nibble !"});
    }
    const UINT code_page = GetConsoleOutputCP();
    for (const auto& program : test::every_program_under_test()) {
        for (const auto& [arguments, status, expected] : cases) {
            SCOPED_TRACE(program.filename().string() + " " +
                         (arguments.empty() ? "" : arguments.front()));
            const shown_run run = run_in_console(command_for(arguments, program));
            EXPECT_EQ(run.status, status);
            EXPECT_TRUE(run.screen == expected)
                << "it showed: " << utf8(run.screen) << "\nrather than: " << utf8(expected);
        }
    }
    EXPECT_EQ(GetConsoleOutputCP(), code_page);
    EXPECT_FALSE(fs::exists("out.bin"));
}

// Through a pipe the same line is UTF-8 bytes ending in CR LF, on every Windows.
TEST_F(Console, LinesThroughAPipeAreUtf8) {
    for (const auto& program : test::every_program_under_test()) {
        SCOPED_TRACE(program.filename().string());
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE reading = nullptr;
        HANDLE writing = nullptr;
        ASSERT_TRUE(CreatePipe(&reading, &writing, &inherit, 0));
        SetHandleInformation(reading, HANDLE_FLAG_INHERIT, 0);
        PROCESS_INFORMATION process{};
        const auto command = command_for({"\xD0\x96missing.bin", "out.bin"}, program);
        const bool started = start_writing_to(command, writing, process);
        CloseHandle(writing); // the pipe ends when the program's copy of it closes
        // The line is far smaller than the pipe holds: the program never waits for a reader.
        const DWORD status = started ? wait_for(process, command) : 0;
        std::string bytes;
        char chunk[256];
        for (DWORD got = 0;
             ReadFile(reading, chunk, sizeof chunk, &got, nullptr) != 0 && got > 0;) {
            bytes.append(chunk, got);
        }
        CloseHandle(reading);
        ASSERT_TRUE(started);
        EXPECT_EQ(status, 1U);
        EXPECT_EQ(bytes, "Error: Unable to open file \xD0\x96MISSING.BIN !\r\n");
    }
}

} // namespace
} // namespace nybblex
