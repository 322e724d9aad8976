// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// Runs a program as a separate process and captures what it tells the outside world.
#pragma once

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

// A started process, for the caller to act on (interrupt it) before it waits for it.
struct started_process {
#if defined(_WIN32)
    void* handle = nullptr; // the process's HANDLE; null when it could not start
#else
    pid_t pid = -1; // -1 when it could not start
#endif
    std::filesystem::path capture_dir;
};
// Starts command[0] with the remaining words as its arguments, in the current working
// directory, with standard input empty. The standard streams are captured through files
// in capture_dir.
started_process start_process(const std::vector<std::string>& command,
                              const std::filesystem::path& capture_dir);

// Waits for a started process to end, and tells how it ended and what it wrote.
process_result finish_process(const started_process& process);

inline process_result run_process(const std::vector<std::string>& command,
                                  const std::filesystem::path& capture_dir) {
    return finish_process(start_process(command, capture_dir));
}

#if defined(_WIN32)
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
};

// Starts command as run_process does, but with standard output a pipe to read from.
piped_process start_with_output_pipe(const std::vector<std::string>& command);

// Waits for a started process: its exit status, or -1 when it did not end normally.
int wait_for_exit(pid_t pid);
#endif

} // namespace nybblex::test
