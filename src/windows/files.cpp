// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// Files on Windows: opening them, through handles for the destination, and their identity.

#include "platform.hpp"
#include "windows/destination_guard.hpp"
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

bool describe(HANDLE file, BY_HANDLE_FILE_INFORMATION& info) noexcept {
    return file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &info) != 0;
}

bool same_identity(const BY_HANDLE_FILE_INFORMATION& a,
                   const BY_HANDLE_FILE_INFORMATION& b) noexcept {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

// What tells that a file has changed: its size and its change time.
struct change_marks {
    LONGLONG size;
    LONGLONG change_time;
};

bool marks_of(HANDLE file, change_marks& marks) noexcept {
    FILE_BASIC_INFO basic{};
    FILE_STANDARD_INFO standard{};
    if (GetFileType(file) != FILE_TYPE_DISK ||
        GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) == 0 ||
        GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard) == 0) {
        return false;
    }
    marks = {standard.EndOfFile.QuadPart, basic.ChangeTime.QuadPart};
    return true;
}

// The source as the destination's open found it, when it is a file on a disk.
change_marks source_at_open{};
bool source_marked = false;

// Opens path for writing without cutting it. A file this run makes is opened with the right
// to delete it where the folder grants that; *deletable tells whether it was, and so also
// whether this run made the file: only then may a clean-up delete it. No one else may write
// the file while it is open, another run of nybblex included, which is refused.
HANDLE open_uncut(const wchar_t* path, bool* deletable) noexcept {
    constexpr DWORD share = FILE_SHARE_READ;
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

// open_destination with the guard's lock held. Everything that can fail is done before the
// cut, which comes last: a run that cannot write cuts nothing.
std::FILE* open_locked(std::FILE* source, const wchar_t* path) noexcept {
    BY_HANDLE_FILE_INFORMATION source_info{};
    const bool source_known = describe(handle_of(source), source_info);
    source_marked = marks_of(handle_of(source), source_at_open);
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
    if (!is_source && take_hold(file, deletable, disk_file)) {
        descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_WRONLY | _O_BINARY);
        stream = descriptor >= 0 ? _fdopen(descriptor, "wb") : nullptr;
        if (stream != nullptr && (!disk_file || SetEndOfFile(file) != 0)) {
            arm();
            return stream;
        }
    }
    give_up_destination(file, deletable);
    if (stream != nullptr) {
        std::fclose(stream); // and the descriptor and handle with it
    } else if (descriptor >= 0) {
        _close(descriptor); // and the handle with it
    } else {
        CloseHandle(file);
    }
    return nullptr;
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
    begin_open();
    std::FILE* const stream = open_locked(source, wide.get());
    end_open();
    return stream;
}

bool standard_output_is_either(std::FILE* /*source*/, const char* /*destination_path*/) noexcept {
    return false;
}

bool source_unchanged(std::FILE* source) noexcept {
    change_marks now{};
    return !source_marked || (marks_of(handle_of(source), now) && now.size == source_at_open.size &&
                              now.change_time == source_at_open.change_time);
}

} // namespace nybblex::platform
