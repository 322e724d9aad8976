// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// Runs a program as a separate process and captures what it tells the outside world.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cstdio>
#include <sys/types.h>
#endif

namespace nybblex::test {

struct process_result {
    bool exited = false; // false when the process died from a signal or could not start
    int status = -1;     // the exit status, when exited
    int signal = 0;      // on POSIX, the signal that ended it, when one did
    std::string out;     // everything written to standard output, byte for byte
    std::string err;     // everything written to standard error, byte for byte
};

// How long a test waits for a process it started to end, unless it says otherwise. Every
// run that a test starts ends within a second or two, under an emulator, Wine or a
// sanitizer too: one that takes this long hangs. It is killed then, and the test fails
// saying what it waited for, long before the time of the whole test program runs out.
inline constexpr std::chrono::seconds process_deadline{10};

// A started process, for the caller to act on (interrupt it) before it waits for it.
struct started_process {
#if defined(_WIN32)
    void* handle = nullptr; // the process's HANDLE; null when it could not start
#else
    pid_t pid = -1; // -1 when it could not start; also its process group's number
#endif
    std::filesystem::path capture_dir;
    std::string command; // what was started, for a failure to name
};
// Starts command[0] with the remaining words as its arguments, in the current working
// directory, with standard input empty. The standard streams are captured through files
// in capture_dir.
started_process start_process(const std::vector<std::string>& command,
                              const std::filesystem::path& capture_dir);

// Waits for a started process to end, at most deadline, and tells how it ended and what it
// wrote. One that has not ended by then is killed, and the test fails.
process_result finish_process(const started_process& process,
                              std::chrono::seconds deadline = process_deadline);

inline process_result run_process(const std::vector<std::string>& command,
                                  const std::filesystem::path& capture_dir,
                                  std::chrono::seconds deadline = process_deadline) {
    return finish_process(start_process(command, capture_dir), deadline);
}

// The words of a command as one line, for a failure to name it.
inline std::string described(const std::vector<std::string>& command) {
    std::string words;
    for (const auto& word : command) {
        words += (words.empty() ? "" : " ") + word;
    }
    constexpr std::size_t longest = 300;
    return words.size() > longest ? words.substr(0, longest) + "..." : words;
}

#if defined(_WIN32)
// Waits for process, which command started, to end, at most deadline: false when it has not
// ended by then, when it is ended, and the test fails saying what it waited for.
bool wait_for_end(void* process, const std::string& command,
                  std::chrono::seconds deadline = process_deadline);

// A test's words, which are WTF-8, so that they can hold any UTF-16 argument, an unpaired
// surrogate too, as UTF-16.
std::wstring widen(const std::string& wtf8);

// The command line of a Windows process that gets the words as its arguments, as the C
// runtime's parser splits them. A word that needs no quotes gets none, as a user types it.
std::wstring windows_command_line(const std::vector<std::string>& command);

// Starts the command with CreateProcessW, the started process inheriting handles. Under
// Wine, on a busy machine, a process start now and then fails before the program's first
// instruction, which says nothing of the program: it is tried again, three times in all.
// error is the last attempt's error code when none started.
bool create_process(const std::vector<std::string>& command, STARTUPINFOW& startup,
                    PROCESS_INFORMATION& process, DWORD& error);
#else
// A started process whose standard output the caller reads through a pipe while it runs,
// for output too large to keep.
struct piped_process {
    pid_t pid = -1;
    std::FILE* out = nullptr; // null when the process could not be started
    std::string command;
};

// Starts command as run_process does, but with standard output a pipe to read from.
piped_process start_with_output_pipe(const std::vector<std::string>& command);

// Waits for a started process, at most deadline: its exit status, or -1 when it did not end
// normally. One that has not ended by then is killed, and the test fails.
int wait_for_exit(const piped_process& process, std::chrono::seconds deadline = process_deadline);
#endif

} // namespace nybblex::test
