// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// Files on Windows: their identity, and the destination, opened through a handle and
// guarded against Ctrl+C, Ctrl+Break and a closed console window.

#include "platform.hpp"
#include "windows/wide.hpp"

#include <atomic>
#include <cstdint>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace nybblex::platform {

namespace {

HANDLE handle_of(std::FILE* stream) noexcept {
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

bool describe(HANDLE file, BY_HANDLE_FILE_INFORMATION& info) noexcept {
    return file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &info) != 0;
}

bool same_identity(const BY_HANDLE_FILE_INFORMATION& a,
                   const BY_HANDLE_FILE_INFORMATION& b) noexcept {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

// Marks a file this run created for deletion, through its handle: it goes when the handle
// is closed, at the latest when the process ends, under whatever name it has by then.
bool mark_for_deletion(HANDLE file) noexcept {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

// The destination while it is being written, for the console control handler, which
// Windows runs on a thread of its own. The main thread holds the lock while it opens the
// destination; the handler takes it for good, so it never sees a destination half opened.
SRWLOCK destination_lock = SRWLOCK_INIT;
HANDLE main_thread = nullptr;
HANDLE guarded_file = INVALID_HANDLE_VALUE;
bool guarded_deletable = false; // created by this run, with the right to delete it
bool guarded_disk_file = false; // a file on a disk, which can be cut; no device or pipe
std::atomic<bool> armed{false};

BOOL WINAPI on_console_event(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
        return FALSE;
    }
    AcquireSRWLockExclusive(&destination_lock);
    // The main thread is stopped first, so that none of its writes can land after the
    // clean-up. SuspendThread only asks; GetThreadContext returns once it has stopped.
    if (main_thread != nullptr && SuspendThread(main_thread) != static_cast<DWORD>(-1)) {
        CONTEXT context{};
        context.ContextFlags = CONTEXT_CONTROL;
        GetThreadContext(main_thread, &context);
    }
    if (armed) {
        if (!guarded_deletable || !mark_for_deletion(guarded_file)) {
            if (guarded_disk_file) {
                FILE_END_OF_FILE_INFO end{};
                SetFileInformationByHandle(guarded_file, FileEndOfFileInfo, &end, sizeof end);
            }
        }
    }
    // The status a console program ends with on Ctrl+C. TerminateProcess, not ExitProcess:
    // the C library's buffers of the destination must not be flushed now.
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

void guard_against_interruptions() noexcept {
    if (main_thread == nullptr &&
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &main_thread,
                        THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, 0) != 0) {
        SetConsoleCtrlHandler(on_console_event, TRUE);
    }
}

// Opens path for writing without cutting it. A file this run makes is opened with the right
// to delete it where the folder grants that; *deletable tells whether it was, and so also
// whether this run made the file: only then may an interruption delete it.
HANDLE open_uncut(const wchar_t* path, bool* deletable) noexcept {
    constexpr DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE; // as fopen shares it
    *deletable = true;
    HANDLE file = CreateFileW(path, GENERIC_WRITE | DELETE, share, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
        *deletable = false;
        file = CreateFileW(path, GENERIC_WRITE, share, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    }
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
        // An existing file is only ever written, so the right to write it is enough.
        *deletable = false;
        file = CreateFileW(path, GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    return file;
}

// open_destination with the lock held.
std::FILE* open_locked(std::FILE* source, const wchar_t* path) noexcept {
    BY_HANDLE_FILE_INFORMATION source_info{};
    const bool source_known = describe(handle_of(source), source_info);
    bool deletable = false;
    const HANDLE file = open_uncut(path, &deletable);
    if (file == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    const bool disk_file = GetFileType(file) == FILE_TYPE_DISK;
    deletable = deletable && disk_file;
    // The name was compared with the source before; it may mean another file by now.
    BY_HANDLE_FILE_INFORMATION opened{};
    const bool is_source =
        source_known && describe(file, opened) && same_identity(opened, source_info);
    std::FILE* stream = nullptr;
    int descriptor = -1;
    if (!is_source && (!disk_file || SetEndOfFile(file) != 0)) {
        descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_WRONLY | _O_BINARY);
        stream = descriptor >= 0 ? _fdopen(descriptor, "wb") : nullptr;
    }
    if (stream == nullptr) {
        if (deletable) {
            mark_for_deletion(file);
        }
        if (descriptor >= 0) {
            _close(descriptor); // and the handle with it
        } else {
            CloseHandle(file);
        }
        return nullptr;
    }
    guarded_file = file;
    guarded_deletable = deletable;
    guarded_disk_file = disk_file;
    armed = true;
    return stream;
}

} // namespace

std::FILE* open_source(const char* path) {
    const wide_text wide = widen(path);
    return wide != nullptr ? _wfopen(wide.get(), L"rb") : nullptr;
}

bool is_directory(std::FILE* stream) noexcept {
    BY_HANDLE_FILE_INFORMATION info{};
    return describe(handle_of(stream), info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool is_same_file(std::FILE* stream, const char* path) noexcept {
    BY_HANDLE_FILE_INFORMATION open_file{};
    if (!describe(handle_of(stream), open_file)) {
        return false;
    }
    const wide_text wide = widen(path);
    if (wide == nullptr) {
        return false;
    }
    // No access rights are asked for: enough to read the file's identity, without
    // conflicting with how the source is shared, and without ever opening it for writing.
    const HANDLE named =
        CreateFileW(wide.get(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION named_file{};
    const bool same = describe(named, named_file) && same_identity(open_file, named_file);
    if (named != INVALID_HANDLE_VALUE) {
        CloseHandle(named);
    }
    return same;
}

std::FILE* open_destination(std::FILE* source, const char* path) {
    const wide_text wide = widen(path);
    if (wide == nullptr) {
        return nullptr;
    }
    guard_against_interruptions();
    AcquireSRWLockExclusive(&destination_lock);
    std::FILE* const stream = open_locked(source, wide.get());
    ReleaseSRWLockExclusive(&destination_lock);
    return stream;
}

void keep_destination() noexcept {
    armed = false;
}

} // namespace nybblex::platform
