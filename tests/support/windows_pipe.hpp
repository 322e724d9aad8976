// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// A named pipe of a Windows test's own, which the program under test opens by its name as
// its source, fed by the test, or as its destination, drained by the test at its own pace.
// Every wait on it has a deadline, so that a program that never comes fails the test.
#pragma once

#include "run_process.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <windows.h>

namespace nybblex::test {

class test_pipe {
public:
    enum class direction : unsigned char { to_program, from_program };

    // What the pipe holds: more than one block of a source, which the program then reads
    // without waiting; far less than a few blocks of a result, for which it waits.
    static constexpr DWORD buffer_bytes = 1 << 19;

    test_pipe(direction way, const std::string& tag)
        : name_("\\\\.\\pipe\\nybblex-test-" + tag + "-" + std::to_string(GetCurrentProcessId())),
          pipe_(CreateNamedPipeA(
              name_.c_str(),
              (way == direction::to_program ? PIPE_ACCESS_OUTBOUND : PIPE_ACCESS_INBOUND) |
                  FILE_FLAG_OVERLAPPED,
              PIPE_TYPE_BYTE | PIPE_WAIT, 1, buffer_bytes, buffer_bytes, 0, nullptr)),
          event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
        EXPECT_NE(pipe_, INVALID_HANDLE_VALUE);
    }
    test_pipe(const test_pipe&) = delete;
    test_pipe& operator=(const test_pipe&) = delete;
    ~test_pipe() {
        close();
        CloseHandle(event_);
    }

    const std::string& name() const { return name_; }

    // Writes bytes for the program to read, once it has opened the pipe; false when it
    // does not take them in time.
    bool feed(const std::string& bytes) {
        DWORD written = 0;
        return connect() &&
               finish(WriteFile(pipe_, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr,
                                start()),
                      written) &&
               written == bytes.size();
    }

    // Reads what the program has written, up to size bytes, and appends it to into; false
    // at the end of its writing, or when it writes nothing in time.
    bool drain(std::string& into, DWORD size) {
        std::string chunk(size, '\0');
        DWORD got = 0;
        if (!connect() || !finish(ReadFile(pipe_, chunk.data(), size, nullptr, start()), got) ||
            got == 0) {
            return false;
        }
        into.append(chunk, 0, got);
        return true;
    }

    // The end of the source, for the program.
    void close() {
        if (pipe_ != INVALID_HANDLE_VALUE) {
            CloseHandle(pipe_);
            pipe_ = INVALID_HANDLE_VALUE;
        }
    }

private:
    // Waits, the first time, for the program to open the pipe.
    bool connect() {
        if (!connected_) {
            DWORD ignored = 0;
            const BOOL done = ConnectNamedPipe(pipe_, start());
            connected_ = GetLastError() == ERROR_PIPE_CONNECTED || finish(done, ignored);
        }
        return connected_;
    }

    OVERLAPPED* start() {
        overlapped_ = {};
        overlapped_.hEvent = event_;
        ResetEvent(event_);
        return &overlapped_;
    }

    // Waits for the operation that started with done, at most process_deadline; one that
    // has not ended by then is cancelled.
    bool finish(BOOL done, DWORD& transferred) {
        if (done == 0 && GetLastError() != ERROR_IO_PENDING) {
            return false;
        }
        const auto deadline =
            std::chrono::duration_cast<std::chrono::milliseconds>(process_deadline);
        if (WaitForSingleObject(event_, static_cast<DWORD>(deadline.count())) != WAIT_OBJECT_0) {
            CancelIoEx(pipe_, &overlapped_);
            GetOverlappedResult(pipe_, &overlapped_, &transferred, TRUE);
            return false;
        }
        return GetOverlappedResult(pipe_, &overlapped_, &transferred, FALSE) != 0;
    }

    std::string name_;
    HANDLE pipe_;
    HANDLE event_;
    OVERLAPPED overlapped_{};
    bool connected_ = false;
};

} // namespace nybblex::test
