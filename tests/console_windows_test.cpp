// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// nybblex.exe in a Windows console, as a user at a prompt meets it: the line it shows,
// what it writes into a pipe instead, and Ctrl+C in the middle of a run. The test shares
// its console with nybblex.exe, so it needs one: CTest runs it in a pseudo-terminal, of
// which Wine makes a console. What nybblex.exe shows is read back from a screen buffer of
// the console's that it is given as standard output: WriteConsoleW has filled it before
// it returns, so nothing depends on how fast a terminal draws.

#include "command_line.hpp"
#include "expand_nibbles.hpp"
#include "file_bytes.hpp"
#include "reference.hpp"
#include "same_bytes.hpp"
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
DWORD wait_for(const PROCESS_INFORMATION& process) {
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return status;
}

struct shown_run {
    DWORD status = 0;
    std::wstring screen; // each row that holds something, without trailing blanks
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
    result.status = wait_for(process);

    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(screen, &info);
    for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
        std::wstring cells(static_cast<std::size_t>(info.dwSize.X), L' ');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(screen, cells.data(), static_cast<DWORD>(cells.size()),
                                    COORD{0, row}, &read);
        cells.resize(read);
        cells.erase(cells.find_last_not_of(L' ') + 1);
        if (!cells.empty()) {
            result.screen += (result.screen.empty() ? L"" : L"\n") + cells;
        }
    }
    CloseHandle(screen);
    return result;
}

class Console : public test::CommandLine {
protected:
    void SetUp() override {
        CommandLine::SetUp();
        if (GetConsoleWindow() == nullptr) {
            GTEST_SKIP() << "no console to share; CTest runs this test in one";
        }
    }
};

// A line names a file as it was typed, whatever the console's own code page, on every
// Windows: the program as Windows before 10 version 1903 runs it, without the manifest's
// UTF-8 code page, shows the same. The code page is left as it was.
TEST_F(Console, LinesShowNamesAsTyped) {
    struct shown_case {
        std::vector<std::string> arguments;
        DWORD status;
        const wchar_t* line;
    };
    write_file(test::utf8_path("\xD0\x96in.bin"), "\x12");
    const shown_case cases[] = {
        {{"\xD0\x96missing.bin", "out.bin"}, 1, L"Error: Unable to open file \x0416MISSING.BIN !"},
        {{"caf\xC3\xA9.bin", "out.bin"}, 1, L"Error: Unable to open file CAF\x00E9.BIN !"},
        {{"\xEF\xBD\x81.bin", "out.bin"}, 1, L"Error: Unable to open file \xFF41.BIN !"},
        {{"100%done.bin", "out.bin"}, 1, L"Error: Unable to open file 100%DONE.BIN !"},
        {{}, 4, L"Syntax: nybblex sourcefile destinationfile"},
        {{"\xD0\x96in.bin", "\xD0\x96in.bin"},
         2,
         L"Error: Unable to overwrite file \x0416IN.BIN !"},
    };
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
        const bool started = start_writing_to(
            command_for({"\xD0\x96missing.bin", "out.bin"}, program), writing, process);
        CloseHandle(writing); // the pipe ends when the program's copy of it closes
        std::string bytes;
        char chunk[256];
        for (DWORD got = 0;
             ReadFile(reading, chunk, sizeof chunk, &got, nullptr) != 0 && got > 0;) {
            bytes.append(chunk, got);
        }
        CloseHandle(reading);
        ASSERT_TRUE(started);
        EXPECT_EQ(wait_for(process), 1U);
        EXPECT_EQ(bytes, "Error: Unable to open file \xD0\x96MISSING.BIN !\r\n");
    }
}

using test::grows_to;

// A named pipe that the program under test reads its source from, fed by the test.
class fed_pipe {
public:
    fed_pipe()
        : name_("\\\\.\\pipe\\nybblex-test-" + std::to_string(GetCurrentProcessId())),
          pipe_(CreateNamedPipeA(name_.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                 1 << 20, 1 << 20, 0, nullptr)) {
        EXPECT_NE(pipe_, INVALID_HANDLE_VALUE);
    }
    fed_pipe(const fed_pipe&) = delete;
    fed_pipe& operator=(const fed_pipe&) = delete;
    ~fed_pipe() { close_writing(); }

    const std::string& name() const { return name_; }

    // Waits for the reader, the first time, and writes bytes; false when it cannot.
    bool feed(const std::string& bytes) {
        connected_ = connected_ || ConnectNamedPipe(pipe_, nullptr) != 0 ||
                     GetLastError() == ERROR_PIPE_CONNECTED;
        DWORD written = 0;
        return connected_ &&
               WriteFile(pipe_, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                         nullptr) != 0 &&
               written == bytes.size();
    }

    // The end of the source, for the reader.
    void close_writing() {
        if (pipe_ != INVALID_HANDLE_VALUE) {
            CloseHandle(pipe_);
            pipe_ = INVALID_HANDLE_VALUE;
        }
    }

private:
    std::string name_;
    HANDLE pipe_;
    bool connected_ = false;
};

const std::string first_block = test::random_bytes(expand_block_bytes);

// One run at a time on a destination: a second run that opens it while the first is
// writing it is refused with status 2 and touches nothing, and the first ends with its
// whole result.
TEST_F(Console, SecondRunOnADestinationInUseIsRefused) {
    const std::string rest = test::random_bytes(1000, 2);
    write_file("small.bin", "\x12\xAB\xF0");
    for (const bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "an existing destination" : "a new destination");
        fs::remove("shared.nib");
        if (existed) {
            write_file("shared.nib", "earlier content");
        }
        fed_pipe source;
        // Its output goes apart from the second run's.
        fs::create_directories(root_ / "first");
        const auto first =
            test::start_process(command_for({source.name(), "shared.nib"}), root_ / "first");
        ASSERT_NE(first.handle, nullptr);
        const bool in_the_middle =
            source.feed(first_block) && grows_to("shared.nib", 2 * expand_block_bytes);
        test::expect_outcome(run({"small.bin", "shared.nib"}), 2,
                             test::line("Error: Unable to overwrite file SHARED.NIB !"));
        const bool fed = source.feed(rest);
        source.close_writing();
        const auto result = test::finish_process(first);
        ASSERT_TRUE(in_the_middle && fed) << "the first run did not take its source";
        test::expect_outcome(result, 0, "");
        EXPECT_TRUE(test::same_bytes(test::read_file("shared.nib"),
                                     test::reference_expand(first_block + rest)));
    }
}

// Ctrl+C reaches every process of the console, this test's too, which lets it pass.
BOOL WINAPI let_pass(DWORD /*event*/) {
    return TRUE;
}

class Interruption : public Console {
protected:
    void SetUp() override {
        Console::SetUp();
        if (!IsSkipped()) {
            ASSERT_TRUE(SetConsoleCtrlHandler(let_pass, TRUE));
        }
    }
    void TearDown() override {
        SetConsoleCtrlHandler(let_pass, FALSE);
        Console::TearDown();
    }
};

// Interrupted in the middle, the run leaves no part of its result: a destination it
// created is gone, an existing one is empty, and it ends with STATUS_CONTROL_C_EXIT, as a
// console program does on Ctrl+C, printing nothing.
TEST_F(Interruption, CtrlCLeavesNoPartOfTheResult) {
    for (const bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "an existing destination" : "a new destination");
        fs::remove("out.nib");
        if (existed) {
            write_file("out.nib", "earlier content");
        }
        fed_pipe source;
        const auto process =
            test::start_process(command_for({source.name(), "out.nib"}), root_ / "capture");
        ASSERT_NE(process.handle, nullptr);
        const bool in_the_middle =
            source.feed(first_block) && grows_to("out.nib", 2 * expand_block_bytes);
        EXPECT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
        // A run that missed the event would wait for the pipe forever.
        const bool ended = WaitForSingleObject(process.handle, 60'000) == WAIT_OBJECT_0;
        if (!ended) {
            TerminateProcess(process.handle, 1);
        }
        const auto result = test::finish_process(process);
        source.close_writing();
        ASSERT_TRUE(in_the_middle) << "the run did not get to the middle";
        ASSERT_TRUE(ended) << "Ctrl+C did not end the run";

        EXPECT_EQ(static_cast<DWORD>(result.status), static_cast<DWORD>(STATUS_CONTROL_C_EXIT));
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
        if (existed) {
            EXPECT_EQ(fs::file_size("out.nib"), 0U);
        } else {
            EXPECT_FALSE(fs::exists("out.nib"));
        }
    }
}

} // namespace
} // namespace nybblex
