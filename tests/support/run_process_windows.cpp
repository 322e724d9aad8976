// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers

#include "file_bytes.hpp"
#include "run_process.hpp"
#include "wtf8.hpp"

#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <windows.h>

namespace nybblex::test {

namespace {

// Quotes one argument so that the C runtime's command-line parser gives it back whole:
// backslashes are literal except in front of a quote, where they must be doubled. A word
// that needs no quotes gets none, as a user types it: cmd.exe, which parses its command
// line by rules of its own, then sees what it would see from a prompt. A word that holds
// one of cmd's own characters gets them, as a user quotes it there ("a&b", "par2)").
std::wstring quote(const std::wstring& argument) {
    if (!argument.empty() &&
        argument.find_first_of(L" \t\n\v\"&|<>()^%!,;=") == std::wstring::npos) {
        return argument;
    }
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, L'\\');
    return quoted + L"\"";
}

HANDLE open_inheritable(const std::filesystem::path& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

bool wait_for_end(void* process, const std::string& command, std::chrono::seconds deadline) {
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(deadline);
    if (WaitForSingleObject(process, static_cast<DWORD>(milliseconds.count())) == WAIT_OBJECT_0) {
        return true;
    }
    ADD_FAILURE() << "waited " << deadline.count()
                  << " s for this to end, and ended it: " << command;
    TerminateProcess(process, 1);
    WaitForSingleObject(process, INFINITE); // ending a process takes no time of its own
    return false;
}

std::wstring widen(const std::string& wtf8) {
    std::wstring wide(wtf8.size(), L'\0');
    wide.resize(utf16_from_wtf8(wtf8.data(), wtf8.size(), wide.data()));
    return wide;
}

std::wstring windows_command_line(const std::vector<std::string>& command) {
    std::wstring line;
    for (const auto& word : command) {
        line += (line.empty() ? L"" : L" ") + quote(widen(word));
    }
    return line;
}

bool create_process(const std::vector<std::string>& command, STARTUPINFOW& startup,
                    PROCESS_INFORMATION& process, DWORD& error) {
    constexpr int attempts = 3;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        std::wstring line = windows_command_line(command);
        if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                           &startup, &process) != 0) {
            return true;
        }
        error = GetLastError();
        // Said, so that a run where it happens shows it, though it passes.
        std::fprintf(stderr, "note: Windows could not start %s: error %lu\n",
                     command.empty() ? "" : command.front().c_str(), error);
    }
    return false;
}

started_process start_process(const std::vector<std::string>& command,
                              const std::filesystem::path& capture_dir) {
    const auto out_path = capture_dir / "stdout";
    const auto err_path = capture_dir / "stderr";

    const HANDLE in = open_inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
    const HANDLE out = open_inheritable(out_path, GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE err = open_inheritable(err_path, GENERIC_WRITE, CREATE_ALWAYS);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    DWORD error = 0;
    const bool started = create_process(command, startup, process, error);
    for (const HANDLE handle : {in, out, err}) {
        CloseHandle(handle);
    }
    if (!started) {
        // Said where a test shows what went wrong: on standard error, which nybblex never uses.
        write_file(err_path, "could not start the program: error " + std::to_string(error));
        return {nullptr, capture_dir, described(command)};
    }
    CloseHandle(process.hThread);
    return {process.hProcess, capture_dir, described(command)};
}

process_result finish_process(const started_process& process, std::chrono::seconds deadline) {
    process_result result;
    if (process.handle == nullptr) {
        result.err = read_file(process.capture_dir / "stderr");
        return result;
    }
    wait_for_end(process.handle, process.command, deadline);
    DWORD exit_code = 0;
    result.exited = GetExitCodeProcess(process.handle, &exit_code) != 0;
    result.status = static_cast<int>(exit_code);
    CloseHandle(process.handle);
    result.out = read_file(process.capture_dir / "stdout");
    result.err = read_file(process.capture_dir / "stderr");
    return result;
}

} // namespace nybblex::test
