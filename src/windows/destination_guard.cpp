// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers

#include "windows/destination_guard.hpp"

#include "platform.hpp"

#include <atomic>

namespace nybblex::platform {

namespace {

// Marks a file this run created for deletion, through its handle: it goes when the last
// handle to it is closed, at the latest when the process ends, under whatever name it has
// by then.
bool mark_for_deletion(HANDLE file) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

// The destination while it is being written, for the console control handler, which
// Windows runs on a thread of its own. The main thread holds the lock while it opens the
// destination and while it lets go of it; the handler takes it for good.
SRWLOCK destination_lock = SRWLOCK_INIT;
HANDLE main_thread = nullptr;
HANDLE guarded_file = nullptr; // the guard's own handle, null while it has none
bool guarded_deletable = false;
bool guarded_disk_file = false;
std::atomic<bool> armed{false};

// The one clean-up, for every ending but success.
void clean_up() {
    if (!guarded_deletable || !mark_for_deletion(guarded_file)) {
        if (guarded_disk_file) {
            FILE_END_OF_FILE_INFO end{};
            SetFileInformationByHandle(guarded_file, FileEndOfFileInfo, &end, sizeof end);
        }
    }
}

// Closing the guard's handle deletes a file marked for deletion, once the stream's handle
// is closed too.
void let_go() {
    armed = false;
    if (guarded_file != nullptr) {
        CloseHandle(guarded_file);
        guarded_file = nullptr;
    }
}

// Every event that ends a console program: Ctrl+C, Ctrl+Break, its window closed, and the
// user logging off or the system shutting down, which a program that loads no user32
// receives here too.
bool ends_the_run(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        return true;
    default:
        return false;
    }
}

BOOL WINAPI on_console_event(DWORD event) {
    if (!ends_the_run(event)) {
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
        clean_up();
    }
    // The status a console program ends with on Ctrl+C. TerminateProcess, not ExitProcess:
    // the C library's buffers of the destination must not be flushed now.
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

} // namespace

void begin_open() {
    if (main_thread == nullptr &&
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &main_thread,
                        THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, 0) != 0) {
        SetConsoleCtrlHandler(on_console_event, TRUE);
    }
    AcquireSRWLockExclusive(&destination_lock);
}

void end_open() {
    ReleaseSRWLockExclusive(&destination_lock);
}

bool take_hold(HANDLE file, bool deletable, bool disk_file) {
    HANDLE own = nullptr;
    if (DuplicateHandle(GetCurrentProcess(), file, GetCurrentProcess(), &own, 0, FALSE,
                        DUPLICATE_SAME_ACCESS) == 0) {
        return false;
    }
    guarded_file = own;
    guarded_deletable = deletable;
    guarded_disk_file = disk_file;
    return true;
}

void arm() {
    armed = true;
}

void give_up_destination(HANDLE file, bool deletable) {
    if (deletable) {
        mark_for_deletion(file);
    }
    let_go();
}

void keep_destination() {
    AcquireSRWLockExclusive(&destination_lock);
    let_go();
    ReleaseSRWLockExclusive(&destination_lock);
}

void discard_destination() {
    AcquireSRWLockExclusive(&destination_lock);
    if (armed) {
        clean_up();
    }
    let_go();
    ReleaseSRWLockExclusive(&destination_lock);
}

} // namespace nybblex::platform
