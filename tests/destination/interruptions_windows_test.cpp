// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// What ends a Windows run in its middle, and what it leaves: Ctrl+C and Ctrl+Break, and a
// second run on a destination in use. Each run reads a named pipe that the test feeds part
// of the source and then keeps open, so that the run waits in the middle. Ctrl+C reaches
// every process of a console, so these tests run in one (windows_console.hpp).

#include "command_line.hpp"
#include "file_bytes.hpp"
#include "nibble_streams.hpp"
#include "reference.hpp"
#include "same_bytes.hpp"
#include "windows_console.hpp"
#include "windows_pipe.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <windows.h>

namespace nybblex {
namespace {

namespace fs = std::filesystem;
using test::command_for;
using test::Console;
using test::grows_to;
using test::write_file;

const std::string first_block = test::random_bytes(packed_block_bytes);

struct first_run {
    test::started_process process;
    bool in_the_middle; // it wrote the first block's result and waits for more
};

// Starts a run that writes destination from the pipe source, and feeds it the first block.
first_run start_writing(test::test_pipe& source, const char* destination,
                        const fs::path& capture_dir) {
    fs::create_directories(capture_dir);
    const auto process =
        test::start_process(command_for({source.name(), destination}), capture_dir);
    const bool in_the_middle = process.handle != nullptr &&
                               source.feed(test::source_of(first_block)) &&
                               grows_to(destination, test::result_of(first_block).size());
    return {process, in_the_middle};
}

// Feeds the rest of the source to the run, which ends as it would have alone.
void expect_ends_whole(const first_run& run, test::test_pipe& source, const std::string& rest,
                       const char* destination) {
    const bool fed = source.feed(test::source_of(rest));
    source.close();
    const auto result = test::finish_process(run.process);
    ASSERT_TRUE(run.in_the_middle && fed) << "the first run did not take its source";
    test::expect_outcome(result, 0, "");
    EXPECT_TRUE(
        test::same_bytes(test::read_file(destination), test::result_of(first_block + rest)));
}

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
        test::test_pipe source(test::test_pipe::direction::to_program, "source");
        // Its output goes apart from the second run's.
        const first_run first = start_writing(source, "shared.nib", root_ / "first");
        test::expect_outcome(run({"small.bin", "shared.nib"}), 2,
                             test::line("Error: Unable to overwrite file SHARED.NIB !"));
        expect_ends_whole(first, source, rest, "shared.nib");
    }
}

// A run reads its source under a shared lock and writes its destination under an exclusive
// one: a file that another run is writing in the middle is no source (status 1, nothing
// made), and a file that another run is reading in the middle is no destination (status 2,
// nothing cut). The first run ends as it would have alone.
TEST_F(Console, RunsReadingAndWritingOneFileExcludeEachOther) {
    const std::string rest = test::random_bytes(1000, 2);
    write_file("small.bin", test::source_of("\x12\xAB\xF0"));
    fs::create_directories(root_ / "first");
    {
        SCOPED_TRACE("a source that another run writes");
        test::test_pipe source(test::test_pipe::direction::to_program, "source");
        const first_run first = start_writing(source, "shared.nib", root_ / "first");
        test::expect_outcome(run({"shared.nib", "back.bin"}), 1,
                             test::line("Error: Unable to open file SHARED.NIB !"));
        EXPECT_FALSE(fs::exists("back.bin"));
        expect_ends_whole(first, source, rest, "shared.nib");
    }
    {
        SCOPED_TRACE("a destination that another run reads");
        // Many times what the pipe holds, so that the first run waits for the test to take it.
        const std::string packed = test::random_bytes(16 * packed_block_bytes);
        write_file("big.bin", test::source_of(packed));
        test::test_pipe destination(test::test_pipe::direction::from_program, "destination");
        const auto first =
            test::start_process(command_for({"big.bin", destination.name()}), root_ / "first");
        ASSERT_NE(first.handle, nullptr);
        std::string drained;
        const bool reading = destination.drain(drained, 65536);
        test::expect_outcome(run({"small.bin", "big.bin"}), 2,
                             test::line("Error: Unable to overwrite file BIG.BIN !"));
        EXPECT_TRUE(test::same_bytes(test::read_file("big.bin"), test::source_of(packed)));
        while (destination.drain(drained, 65536)) {
        }
        const auto result = test::finish_process(first);
        ASSERT_TRUE(reading) << "the first run did not get to the middle";
        test::expect_outcome(result, 0, "");
        EXPECT_TRUE(test::same_bytes(drained, test::result_of(packed)));
    }
}

// Ctrl+C and Ctrl+Break reach every process of the console, this test's too, which lets
// them pass.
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

// Sends event to the console's processes as the console does. Wine 8 refuses to send
// CTRL_BREAK_EVENT (error 6); where it is refused, the event reaches the run the way the
// console itself delivers either event on Windows: a thread started in the process at
// kernelbase's CtrlRoutine, with the event as its argument, which calls the process's
// handlers in turn.
bool send(DWORD event, HANDLE process) {
    if (GenerateConsoleCtrlEvent(event, 0) != 0) {
        return true;
    }
    // FARPROC stands for any function: through void*, the cast says which.
    const auto ctrl_routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine")));
    // System libraries sit at the same address in every process.
    const HANDLE thread =
        ctrl_routine == nullptr
            ? nullptr
            : CreateRemoteThread(process, nullptr, 0, ctrl_routine,
                                 reinterpret_cast<void*>(static_cast<std::uintptr_t>(event)), 0,
                                 nullptr);
    if (thread != nullptr) {
        CloseHandle(thread);
    }
    return thread != nullptr;
}

// Interrupted in the middle, the run leaves no part of its result: a destination it
// created is gone, an existing one is empty, and it ends with STATUS_CONTROL_C_EXIT, as a
// console program does on Ctrl+C or Ctrl+Break, printing nothing.
TEST_F(Interruption, CtrlCAndCtrlBreakLeaveNoPartOfTheResult) {
    for (const DWORD event : {DWORD{CTRL_C_EVENT}, DWORD{CTRL_BREAK_EVENT}}) {
        for (const bool existed : {false, true}) {
            SCOPED_TRACE(std::string(event == CTRL_C_EVENT ? "Ctrl+C" : "Ctrl+Break") +
                         (existed ? " over an existing destination" : " over a new destination"));
            fs::remove("out.nib");
            if (existed) {
                write_file("out.nib", "earlier content");
            }
            test::test_pipe source(test::test_pipe::direction::to_program, "source");
            const auto process =
                test::start_process(command_for({source.name(), "out.nib"}), root_ / "capture");
            ASSERT_NE(process.handle, nullptr);
            const bool in_the_middle = source.feed(test::source_of(first_block)) &&
                                       grows_to("out.nib", test::result_of(first_block).size());
            EXPECT_TRUE(send(event, process.handle)) << "error " << GetLastError();
            // A run that missed the event would wait for the pipe until the deadline.
            const auto result = test::finish_process(process);
            source.close();
            ASSERT_TRUE(in_the_middle) << "the run did not get to the middle";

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
}

// Interrupted while it writes through standard output, the file of which it was given as
// its destination (prog.exe in out.nib >out.nib), the run takes that file back to where it
// began writing, and ends as a console program ends on Ctrl+C.
TEST_F(Interruption, CtrlCTakesStandardOutputsFileBack) {
    test::test_pipe source(test::test_pipe::direction::to_program, "source");
    // The test captures the run's standard output in this file, which it names as the
    // destination.
    const fs::path output = root_ / "capture" / "stdout";
    const auto process =
        test::start_process(command_for({source.name(), output.string()}), root_ / "capture");
    ASSERT_NE(process.handle, nullptr);
    const bool in_the_middle = source.feed(test::source_of(first_block)) &&
                               grows_to(output, test::result_of(first_block).size());
    EXPECT_TRUE(send(CTRL_C_EVENT, process.handle)) << "error " << GetLastError();
    const auto result = test::finish_process(process);
    source.close();
    ASSERT_TRUE(in_the_middle) << "the run did not get to the middle";
    EXPECT_EQ(static_cast<DWORD>(result.status), static_cast<DWORD>(STATUS_CONTROL_C_EXIT));
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
}

} // namespace
} // namespace nybblex
