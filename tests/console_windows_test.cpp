// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// Ctrl+C in a Windows console in the middle of a run. The source is a named pipe that the
// test feeds part of the data and keeps open, so that the run waits in the middle; then
// the console gets Ctrl+C, as when the user presses it. It needs a console to share with
// nybblex.exe: CTest runs it in one (under Wine, through a pseudo-terminal).

#include "command_line.hpp"
#include "expand_nibbles.hpp"
#include "file_bytes.hpp"
#include "reference.hpp"

#include <chrono>
#include <string>
#include <thread>
#include <windows.h>

namespace nybblex {
namespace {

namespace fs = std::filesystem;
using test::command_for;
using test::write_file;

using clock_type = std::chrono::steady_clock;
// Long enough for any machine under any load; a run that gets there has failed anyway.
constexpr auto patience = std::chrono::seconds(60);

// Waits until path holds size bytes: the run is then in the middle of its work.
bool grows_to(const fs::path& path, std::uintmax_t size) {
    const auto deadline = clock_type::now() + patience;
    std::error_code error;
    while (fs::file_size(path, error) < size || error) {
        if (clock_type::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Ctrl+C reaches every process of the console, this test's too, which lets it pass.
BOOL WINAPI let_pass(DWORD /*event*/) {
    return TRUE;
}

class Interruption : public test::CommandLine {
protected:
    void SetUp() override {
        CommandLine::SetUp();
        if (GetConsoleWindow() == nullptr) {
            GTEST_SKIP() << "no console to press Ctrl+C in; CTest runs this test in one";
        }
        ASSERT_TRUE(SetConsoleCtrlHandler(let_pass, TRUE));
    }
    void TearDown() override {
        SetConsoleCtrlHandler(let_pass, FALSE);
        CommandLine::TearDown();
    }
};

// Interrupted in the middle, the run leaves no part of its result: a destination it
// created is gone, an existing one is empty, and it ends with STATUS_CONTROL_C_EXIT, as a
// console program does on Ctrl+C, printing nothing.
TEST_F(Interruption, CtrlCLeavesNoPartOfTheResult) {
    const std::string first_block = test::random_bytes(expand_block_bytes);
    for (const bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "an existing destination" : "a new destination");
        fs::remove("out.nib");
        if (existed) {
            write_file("out.nib", "earlier content");
        }
        const std::string pipe_name =
            "\\\\.\\pipe\\nybblex-test-" + std::to_string(GetCurrentProcessId());
        const HANDLE pipe =
            CreateNamedPipeA(pipe_name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                             1 << 20, 1 << 20, 0, nullptr);
        ASSERT_NE(pipe, INVALID_HANDLE_VALUE);

        const auto process =
            test::start_process(command_for({pipe_name, "out.nib"}), root_ / "capture");
        ASSERT_NE(process.handle, nullptr);
        const bool connected =
            ConnectNamedPipe(pipe, nullptr) != 0 || GetLastError() == ERROR_PIPE_CONNECTED;
        DWORD written = 0;
        const bool fed = connected &&
                         WriteFile(pipe, first_block.data(), static_cast<DWORD>(first_block.size()),
                                   &written, nullptr) != 0 &&
                         written == first_block.size();
        const bool in_the_middle = fed && grows_to("out.nib", 2 * expand_block_bytes);
        EXPECT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
        // A run that missed the event would wait for the pipe forever.
        const bool ended = WaitForSingleObject(process.handle, 60'000) == WAIT_OBJECT_0;
        if (!ended) {
            TerminateProcess(process.handle, 1);
        }
        const auto result = test::finish_process(process);
        CloseHandle(pipe);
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
