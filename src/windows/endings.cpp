// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers

#include "windows/endings.hpp"

#include <atomic>
#include <initializer_list>

namespace nybblex::platform {

namespace {

// The main thread holds this lock while it opens the destination and while it lets go of
// it; the handler takes it for good.
SRWLOCK handler_lock = SRWLOCK_INIT;
HANDLE main_thread = nullptr; // set once the handler is installed
clean_up_target guarded;
std::atomic<bool> armed{false};

bool cut_to(HANDLE file, LONGLONG size) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = size;
    return SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end) != 0;
}

// The one clean-up, for every ending but success: a file this run created is deleted,
// or, where it cannot be, cut like an existing one; one written through a standard stream
// is taken back to where the run began, where nothing but the run wrote there since.
void clean_up() {
    if (!(guarded.remove && mark_for_deletion(guarded.file)) && guarded.cut) {
        cut_to(guarded.file, 0);
    }
    LARGE_INTEGER left_at{};
    LARGE_INTEGER size{};
    if (guarded.cut_back && SetFilePointerEx(guarded.file, {}, &left_at, FILE_CURRENT) != 0 &&
        GetFileSizeEx(guarded.file, &size) != 0 && size.QuadPart == left_at.QuadPart &&
        left_at.QuadPart >= guarded.back_to) {
        cut_to(guarded.file, guarded.back_to);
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
    AcquireSRWLockExclusive(&handler_lock);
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

bool mark_for_deletion(HANDLE file, bool marked) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = marked ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

void install_ending_handlers() {
    if (main_thread == nullptr &&
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &main_thread,
                        THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, 0) != 0) {
        SetConsoleCtrlHandler(on_console_event, TRUE);
    }
}

held_off_endings hold_off_endings() {
    AcquireSRWLockExclusive(&handler_lock);
    return {};
}

void let_endings_through(const held_off_endings& /*held_off*/) {
    ReleaseSRWLockExclusive(&handler_lock);
}

void guard(const clean_up_target& target) {
    guarded = target;
    armed = guarded.cut || guarded.remove || guarded.cut_back;
}

bool let_go_of_destination(bool keep) {
    const held_off_endings held_off = hold_off_endings();
    if (!keep && armed) {
        clean_up();
    }
    const bool kept =
        keep && (!guarded.unmark_at_success || mark_for_deletion(guarded.file, false));
    armed = false;
    for (const HANDLE handle : {guarded.file, guarded.holder}) {
        if (handle != nullptr) {
            CloseHandle(handle);
        }
    }
    guarded = {};
    let_endings_through(held_off);
    return kept;
}

} // namespace nybblex::platform
