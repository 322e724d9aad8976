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
#include <io.h>
#include <windows.h>

namespace nybblex::platform {

namespace {

HANDLE handle_of(std::FILE* stream) noexcept {
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

// A standard stream as given; looked at only where it is a file on a disk, which a file of
// the run's could be.
given_stream given(DWORD which) noexcept {
    given_stream stream;
    const HANDLE handle = GetStdHandle(which);
    stream.given = handle != nullptr && handle != INVALID_HANDLE_VALUE;
    if (stream.given && GetFileType(handle) == FILE_TYPE_DISK) {
        stream.file = observed(handle);
    }
    return stream;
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
// destination shares with no one. In binary mode, as every destination is written.
bool write_through(run_files& run, int descriptor) noexcept {
    const int duplicate = _dup(_fileno(descriptor == 1 ? stdout : stderr));
    if (duplicate < 0) {
        return false;
    }
    run.destination = _setmode(duplicate, _O_BINARY) != -1 ? _fdopen(duplicate, "wb") : nullptr;
    if (run.destination == nullptr) {
        _close(duplicate);
        return false;
    }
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
    // The name was looked at before; it may mean another file by now.
    destination.opened = observed(opened.file);
    const bool disk_file = destination.opened.type == file_type::regular;
    destination.reached = opened.made && disk_file ? reach::made : reach::found;
    const destination_route way = route_destination(run.seen, destination.opened);
    HANDLE own = nullptr;
    if (way.how != route::refuse &&
        DuplicateHandle(GetCurrentProcess(), opened.file, GetCurrentProcess(), &own, 0, FALSE,
                        DUPLICATE_SAME_ACCESS) != 0) {
        if (way.how == route::through_descriptor) {
            CloseHandle(opened.file);
            destination.reached = reach::descriptor;
            const bool written = write_through(run, way.descriptor);
            guard({own, false, false});
            return written;
        }
        const int descriptor =
            _open_osfhandle(reinterpret_cast<std::intptr_t>(opened.file), _O_WRONLY | _O_BINARY);
        std::FILE* const stream = descriptor >= 0 ? _fdopen(descriptor, "wb") : nullptr;
        if (stream != nullptr && (!disk_file || SetEndOfFile(opened.file) != 0)) {
            run.destination = stream;
            const clean_up plan = plan_clean_up(destination, clean_up_moment::ending);
            guard({own, plan.cut, plan.remove && opened.deletable});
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
    const wide_text wide = widen(path);
    run.source = wide != nullptr ? _wfopen(wide.get(), L"rb") : nullptr;
    if (run.source != nullptr) {
        run.seen.source = observed(handle_of(run.source));
    }
    return !refuse_source(run.source != nullptr, run.seen.source);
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
            destination.opened = destination.named_before_open;
            destination.reached = reach::descriptor;
            return write_through(run, way.descriptor);
        }
    }
    const wide_text wide = widen(path);
    if (wide == nullptr) {
        return false;
    }
    install_ending_handlers();
    const held_off_endings held_off = hold_off_endings();
    const bool opened = open_by_name(run, wide.get());
    let_endings_through(held_off);
    return opened;
}

void observe_end(run_files& run) {
    // Open with no delete sharing, the destination cannot be removed or renamed meanwhile.
    run.seen.destination.still_named = true;
    run.seen.source_unchanged = unchanged(run.seen.source, observed(handle_of(run.source)));
}

void let_go(run_files& /*run*/, bool keep) {
    let_go_of_destination(!keep);
}

} // namespace nybblex::platform
