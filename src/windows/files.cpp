// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// The run's files on Windows: each step observes into the run's record, and goes on as the
// decisions say. The destination is opened through a handle, for its sharing and its
// deletion.

#include "decisions.hpp"
#include "platform.hpp"
#include "windows/endings.hpp"
#include "windows/observe.hpp"
#include "windows/wide.hpp"

#include <cstdint>
#include <fcntl.h>
#include <initializer_list>
#include <io.h>
#include <windows.h>

namespace nybblex::platform {

namespace {

HANDLE handle_of(std::FILE* stream) noexcept {
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

// A standard stream as given; looked at only where it is a file on a disk, which a file of
// the run's could be. Windows tells no handle's access, so it is taken as writable.
given_stream given(DWORD which) noexcept {
    given_stream stream;
    const HANDLE handle = GetStdHandle(which);
    DWORD mode = 0;
    stream.given = handle != nullptr && handle != INVALID_HANDLE_VALUE;
    stream.terminal = stream.given && GetConsoleMode(handle, &mode) != 0;
    if (stream.given && GetFileType(handle) == FILE_TYPE_DISK) {
        stream.file = observed(handle);
    }
    return stream;
}

enum class lock_kind : unsigned char { reading, writing };

// A lock between runs of nybblex: a run reads its source under a shared lock and writes its
// destination under an exclusive one, so that no run reads what another is writing, nor
// writes what another is reading. Windows' locks of a file's bytes are mandatory, so the
// lock is of a byte that no one reads or writes, the last a file could have: it stops no
// other program. It lasts until the last handle of the file object is closed. Any failure
// but a lock held by another says that the file keeps no locks: it goes unheld.
hold lock_between_runs(HANDLE file, lock_kind kind) noexcept {
    OVERLAPPED last_byte{};
    last_byte.Offset = 0xFFFFFFFE;
    last_byte.OffsetHigh = 0xFFFFFFFF;
    const DWORD flags =
        LOCKFILE_FAIL_IMMEDIATELY | (kind == lock_kind::writing ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (LockFileEx(file, flags, 0, 1, 0, &last_byte) != 0) {
        return hold::held;
    }
    return GetLastError() == ERROR_LOCK_VIOLATION ? hold::held_by_another : hold::none;
}

HANDLE duplicate_of(HANDLE handle) noexcept {
    HANDLE duplicate = nullptr;
    return DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &duplicate, 0, FALSE,
                           DUPLICATE_SAME_ACCESS) != 0
               ? duplicate
               : nullptr;
}

// The destination as an open by its name got it, not cut yet.
struct opened_by_name {
    HANDLE file = INVALID_HANDLE_VALUE;
    bool made = false;      // this run created it
    bool deletable = false; // with the right to delete it, which the folder may not grant
};

// Opens path for writing without cutting it. No one else may write the file while it is
// open, another run of nybblex included, which is refused.
opened_by_name open_uncut(const wchar_t* path) noexcept {
    constexpr DWORD share = FILE_SHARE_READ;
    opened_by_name opened;
    opened.file = CreateFileW(path, GENERIC_WRITE | DELETE, share, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    opened.deletable = opened.file != INVALID_HANDLE_VALUE;
    if (opened.file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
        opened.file = CreateFileW(path, GENERIC_WRITE, share, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    opened.made = opened.file != INVALID_HANDLE_VALUE;
    if (opened.file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
        // An existing file is only ever written, so the right to write it is enough.
        opened.file = CreateFileW(path, GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    return opened;
}

// A destination that is the file a standard stream is, as the shell set it up (nybblex a.bin
// out.nib >out.nib): written through that stream, after what came before and appended to
// under >>. Opened anew, it could not be: the shell's handle may write it, which is what a
// destination shares with no one. In binary mode, as every destination is written. The
// guard keeps a handle of its own of the stream, and holder, which holds the file, if any.
bool write_through(run_files& run, int descriptor, HANDLE holder) noexcept {
    destination_record& destination = run.seen.destination;
    destination.reached = reach::through_stream;
    const HANDLE stream = GetStdHandle(descriptor == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    LARGE_INTEGER from{};
    destination.written_from = destination.opened.type == file_type::regular &&
                                       SetFilePointerEx(stream, {}, &from, FILE_CURRENT) != 0
                                   ? from.QuadPart
                                   : -1;
    const int duplicate = _dup(_fileno(descriptor == 1 ? stdout : stderr));
    const HANDLE guards = duplicate >= 0 ? duplicate_of(stream) : nullptr;
    if (guards != nullptr && destination.opened.type == file_type::regular) {
        destination.held = lock_between_runs(guards, lock_kind::writing);
    }
    run.destination = guards != nullptr && destination.held != hold::held_by_another &&
                              _setmode(duplicate, _O_BINARY) != -1
                          ? _fdopen(duplicate, "wb")
                          : nullptr;
    if (run.destination == nullptr) {
        if (duplicate >= 0) {
            _close(duplicate);
        }
        for (const HANDLE handle : {guards, holder}) {
            if (handle != nullptr) {
                CloseHandle(handle);
            }
        }
        return false;
    }
    const clean_up plan = plan_clean_up(destination, clean_up_moment::ending);
    guard({guards, holder, false, false, plan.cut_back, destination.written_from, false});
    return true;
}

// The destination opened by its name, with the endings held off. Everything that can fail
// is done before the cut, which comes last: a run that cannot write cuts nothing.
bool open_by_name(run_files& run, const wchar_t* path) noexcept {
    destination_record& destination = run.seen.destination;
    const opened_by_name opened = open_uncut(path);
    if (opened.file == INVALID_HANDLE_VALUE) {
        return false;
    }
    // A file this run made goes with the run unless it succeeds, however the run ends: it is
    // marked for deletion at once, where the folder grants the right to delete it.
    const bool marked = opened.made && opened.deletable && mark_for_deletion(opened.file);
    // The name was looked at before; it may mean another file by now.
    destination.opened = observed(opened.file);
    const bool disk_file = destination.opened.type == file_type::regular;
    destination.reached = marked && disk_file        ? reach::made_until_success
                          : opened.made && disk_file ? reach::made
                                                     : reach::found;
    const destination_route way = route_destination(run.seen, destination.opened);
    if (way.how != route::refuse && disk_file) {
        destination.held = lock_between_runs(opened.file, lock_kind::writing);
    }
    const HANDLE own = way.how != route::refuse && destination.held != hold::held_by_another
                           ? duplicate_of(opened.file)
                           : nullptr;
    if (own != nullptr) {
        if (way.how == route::through_descriptor) {
            CloseHandle(opened.file);
            return write_through(run, way.descriptor, own);
        }
        const int descriptor =
            _open_osfhandle(reinterpret_cast<std::intptr_t>(opened.file), _O_WRONLY | _O_BINARY);
        std::FILE* const stream = descriptor >= 0 ? _fdopen(descriptor, "wb") : nullptr;
        if (stream != nullptr && (!disk_file || SetEndOfFile(opened.file) != 0)) {
            run.destination = stream;
            const clean_up plan = plan_clean_up(destination, clean_up_moment::ending);
            guard({own, nullptr, plan.cut, plan.remove && opened.deletable, false, 0,
                   kept_only_at_success(destination)});
            return true;
        }
        if (plan_clean_up(destination, clean_up_moment::open_failed).remove && opened.deletable) {
            mark_for_deletion(opened.file);
        }
        CloseHandle(own);
        if (stream != nullptr) {
            std::fclose(stream); // and the descriptor and handle with it
        } else if (descriptor >= 0) {
            _close(descriptor); // and the handle with it
        } else {
            CloseHandle(opened.file);
        }
        return false;
    }
    if (plan_clean_up(destination, clean_up_moment::open_failed).remove && opened.deletable) {
        mark_for_deletion(opened.file);
    }
    CloseHandle(opened.file);
    return false;
}

} // namespace

// Only the destination's name is looked at: opened, even with no access rights asked for,
// a source that is a named pipe would take the writer's one connection, and the source is
// looked at once it is open. The destination's name is looked at only where a standard
// stream is a file on a disk, which it could be.
run_files survey(const char* /*source_path*/, const char* destination_path) {
    // From the start: a console event that ends the run before the destination is open
    // ends it as it ends any console program, and one after cleans up first.
    install_ending_handlers();
    run_files run;
    run.destination_path_ = destination_path;
    run.seen.output = given(STD_OUTPUT_HANDLE);
    run.seen.error = given(STD_ERROR_HANDLE);
    if (run.seen.output.file.identified || run.seen.error.file.identified) {
        run.seen.destination.named = observed(destination_path);
    }
    return run;
}

bool open_source(run_files& run, const char* path) {
    const system_path name = system_path_of(path);
    run.source = name.text != nullptr ? _wfopen(name.text.get(), L"rb") : nullptr;
    if (run.source != nullptr) {
        run.seen.source = observed(handle_of(run.source));
        if (run.seen.source.type == file_type::regular) {
            run.seen.source_held = lock_between_runs(handle_of(run.source), lock_kind::reading);
        }
    }
    return !refuse_source(run.source != nullptr, run.seen.source, run.seen.source_held);
}

bool open_destination(run_files& run, const char* path) {
    destination_record& destination = run.seen.destination;
    // The destination is cut to zero length, so it must not be the source: what its name
    // names is looked at before anything is opened, and what was opened again. A name that
    // is a standard stream's file is written through that stream, never opened anew.
    destination.named_before_open = observed(path);
    if (destination.named_before_open.seen) {
        const destination_route way = route_destination(run.seen, destination.named_before_open);
        if (way.how == route::refuse) {
            return false;
        }
        if (way.how == route::through_descriptor) {
            destination.opened = (way.descriptor == 1 ? run.seen.output : run.seen.error).file;
            return write_through(run, way.descriptor, nullptr);
        }
    }
    const system_path name = system_path_of(path);
    if (name.text == nullptr) {
        return false;
    }
    const held_off_endings held_off = hold_off_endings();
    const bool opened = open_by_name(run, name.text.get());
    let_endings_through(held_off);
    return opened;
}

void close_destination(run_files& run) {
    destination_record& destination = run.seen.destination;
    bool flushed = std::fflush(run.destination) == 0;
    if (plan_clean_up(destination, clean_up_moment::closing).cut_after) {
        flushed = flushed && SetEndOfFile(handle_of(run.destination)) != 0;
    }
    destination.closed = std::fclose(run.destination) == 0 && flushed;
    // Open with no delete sharing, the destination cannot be removed or renamed meanwhile.
    destination.still_named = true;
    run.seen.source_unchanged = unchanged(run.seen.source, observed(handle_of(run.source)));
}

bool let_go(run_files& /*run*/, bool keep) {
    return let_go_of_destination(keep);
}

} // namespace nybblex::platform
