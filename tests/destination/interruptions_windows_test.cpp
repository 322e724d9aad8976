// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// What ends a Windows run in its middle, and what it leaves: Ctrl+C, and a second run on a
// destination in use. Each run reads a named pipe that the test feeds part of the source
// and then keeps open, so that the run waits in the middle. Ctrl+C reaches every process
// of a console, so these tests run in one (windows_console.hpp).

#include "command_line.hpp"
#include "file_bytes.hpp"
#include "nibble_streams.hpp"
#include "reference.hpp"
#include "same_bytes.hpp"
#include "windows_console.hpp"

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

const std::string first_block = test::random_bytes(packed_block_bytes);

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
        const bool in_the_middle = source.feed(test::source_of(first_block)) &&
                                   grows_to("shared.nib", test::result_of(first_block).size());
        test::expect_outcome(run({"small.bin", "shared.nib"}), 2,
                             test::line("Error: Unable to overwrite file SHARED.NIB !"));
        const bool fed = source.feed(test::source_of(rest));
        source.close_writing();
        const auto result = test::finish_process(first);
        ASSERT_TRUE(in_the_middle && fed) << "the first run did not take its source";
        test::expect_outcome(result, 0, "");
        EXPECT_TRUE(
            test::same_bytes(test::read_file("shared.nib"), test::result_of(first_block + rest)));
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
        const bool in_the_middle = source.feed(test::source_of(first_block)) &&
                                   grows_to("out.nib", test::result_of(first_block).size());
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
