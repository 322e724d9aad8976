// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// Files on Windows: opening them, through handles for the destination, their identity, and
// which of the standard streams is one of them.

#include "platform.hpp"
#include "windows/destination_guard.hpp"
#include "windows/wide.hpp"

#include <cstdint>
#include <cstring>
#include <cwchar>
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

// What makes two handles one file, certainly: the volume's serial number and the file's
// 128-bit id, for ReFS (and so Windows 11's Dev Drive) gives ids whose low 64 bits need not
// be unique; where a file system cannot tell those, the 32-bit volume serial number and the
// 64-bit file index, which such a file system keeps unique. The two kinds never match.
struct file_identity {
    bool extended; // from FILE_ID_INFO
    ULONGLONG volume;
    unsigned char id[16];
};

bool identify(HANDLE file, file_identity& identity) noexcept {
    if (file == nullptr || file == INVALID_HANDLE_VALUE) {
        return false;
    }
    FILE_ID_INFO extended{};
    if (GetFileInformationByHandleEx(file, FileIdInfo, &extended, sizeof extended) != 0) {
        identity.extended = true;
        identity.volume = extended.VolumeSerialNumber;
        std::memcpy(identity.id, extended.FileId.Identifier, sizeof identity.id);
        return true;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!describe(file, info)) {
        return false;
    }
    identity = {false, info.dwVolumeSerialNumber, {}};
    const DWORD index[] = {info.nFileIndexLow, info.nFileIndexHigh};
    std::memcpy(identity.id, index, sizeof index);
    return true;
}

bool same_identity(const file_identity& a, const file_identity& b) noexcept {
    return a.extended == b.extended && a.volume == b.volume &&
           std::memcmp(a.id, b.id, sizeof a.id) == 0;
}

// True when path names a named pipe: \\.\pipe\NAME, \\?\pipe\NAME, or one on another host,
// \\HOST\pipe\NAME, in any case. Opened, even with no access rights asked for, such a name
// connects to the pipe as its one client, which the program's own open then cannot be.
bool names_a_pipe(const wchar_t* path) noexcept {
    wchar_t full[MAX_PATH];
    const DWORD length = GetFullPathNameW(path, MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH || full[0] != L'\\' || full[1] != L'\\') {
        return false;
    }
    const wchar_t* const host_end = std::wcschr(full + 2, L'\\');
    return host_end != nullptr && _wcsnicmp(host_end, L"\\pipe\\", 6) == 0;
}

// The identity of the file that path names now, through links, as an open would reach
// it. No access rights are asked for: enough to read the file's identity, without
// conflicting with how anyone shares it, and without ever opening it for writing. A pipe
// is not looked at: no file is one.
bool identify_path(const char* path, file_identity& identity) noexcept {
    const wide_text wide = widen(path);
    if (wide == nullptr || names_a_pipe(wide.get())) {
        return false;
    }
    const HANDLE named =
        CreateFileW(wide.get(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const bool known = identify(named, identity);
    if (named != INVALID_HANDLE_VALUE) {
        CloseHandle(named);
    }
    return known;
}

// Standard output and standard error, which carry the run's lines, as the run was given
// them.
struct standard_stream {
    DWORD which; // for GetStdHandle
    std::FILE* stream;
    bool given;          // there when the run began
    bool holds_run_file; // certainly the source's or the destination's file: no line there
    bool known;          // a file whose identity is known
    file_identity identity;
};
standard_stream standard_streams[] = {{STD_OUTPUT_HANDLE, stdout, false, false, false, {}},
                                      {STD_ERROR_HANDLE, stderr, false, false, false, {}}};

// The standard stream whose file the destination's name names, if one does.
standard_stream* named_stream = nullptr;

// Every standard stream that is certainly file holds one of the run's files from here on.
void mark_streams_holding(const file_identity& file) noexcept {
    for (standard_stream& standard : standard_streams) {
        if (standard.known && same_identity(standard.identity, file)) {
            standard.holds_run_file = true;
        }
    }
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
std::FILE* open_locked(const file_identity* source, const wchar_t* path) noexcept {
    bool deletable = false;
    const HANDLE file = open_uncut(path, &deletable);
    if (file == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    const bool disk_file = GetFileType(file) == FILE_TYPE_DISK;
    deletable = deletable && disk_file;
    // The name was compared with the source before; it may mean another file by now.
    file_identity opened{};
    const bool known = identify(file, opened);
    const bool is_source = source != nullptr && known && same_identity(opened, *source);
    std::FILE* stream = nullptr;
    int descriptor = -1;
    if (!is_source && take_hold(file, deletable, disk_file)) {
        descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_WRONLY | _O_BINARY);
        stream = descriptor >= 0 ? _fdopen(descriptor, "wb") : nullptr;
        if (stream != nullptr && (!disk_file || SetEndOfFile(file) != 0)) {
            if (known) {
                mark_streams_holding(opened);
            }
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

// A destination that is the file a standard stream is, as the shell set it up (nybblex a.bin
// out.nib >out.nib): written through that stream, after what came before and appended to
// under >>, never cut or deleted. Opened anew, it could not be: the shell's handle may
// write it, which is what a destination shares with no one. In binary mode, as every
// destination is written.
std::FILE* written_through(standard_stream& standard, const file_identity* source) noexcept {
    if (source != nullptr && same_identity(standard.identity, *source)) {
        return nullptr;
    }
    mark_streams_holding(standard.identity);
    const int own = _dup(_fileno(standard.stream));
    if (own < 0) {
        return nullptr;
    }
    std::FILE* const stream = _setmode(own, _O_BINARY) != -1 ? _fdopen(own, "wb") : nullptr;
    if (stream == nullptr) {
        _close(own);
    }
    return stream;
}

} // namespace

// Only the destination's name is looked at: opened, even with no access rights asked for,
// a source that is a named pipe would take the writer's one connection, and the source is
// compared once it is open. A destination's name is looked at only where a standard
// stream is a file on a disk, which it could be.
void survey_standard_streams(const char* /*source_path*/, const char* destination_path) noexcept {
    named_stream = nullptr;
    bool any_known = false;
    for (standard_stream& standard : standard_streams) {
        const HANDLE handle = GetStdHandle(standard.which);
        standard.given = handle != nullptr && handle != INVALID_HANDLE_VALUE;
        standard.known = standard.given && GetFileType(handle) == FILE_TYPE_DISK &&
                         identify(handle, standard.identity);
        standard.holds_run_file = false;
        any_known = any_known || standard.known;
    }
    file_identity destination{};
    if (!any_known || !identify_path(destination_path, destination)) {
        return;
    }
    for (standard_stream& standard : standard_streams) {
        if (standard.known && same_identity(standard.identity, destination)) {
            standard.holds_run_file = true;
            if (named_stream == nullptr) {
                named_stream = &standard;
            }
        }
    }
}

std::FILE* line_channel() noexcept {
    // A plain loop: std::find_if, which is not noexcept, could cost Clang an exception
    // table here (src/CMakeLists.txt says why that matters).
    for (const standard_stream& standard : standard_streams) {
        // cppcheck-suppress useStlAlgorithm
        if (standard.given && !standard.holds_run_file) {
            return standard.stream;
        }
    }
    return nullptr;
}

std::FILE* open_source(const char* path) {
    const wide_text wide = widen(path);
    std::FILE* const source = wide != nullptr ? _wfopen(wide.get(), L"rb") : nullptr;
    file_identity identity{};
    if (source != nullptr && identify(handle_of(source), identity)) {
        mark_streams_holding(identity);
    }
    return source;
}

bool is_directory(std::FILE* stream) noexcept {
    BY_HANDLE_FILE_INFORMATION info{};
    return describe(handle_of(stream), info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool may_be_the_source(std::FILE* source, const char* path) noexcept {
    file_identity open_file{};
    file_identity named_file{};
    return identify(handle_of(source), open_file) && identify_path(path, named_file) &&
           same_identity(open_file, named_file);
}

std::FILE* open_destination(std::FILE* source, const char* path) {
    source_marked = marks_of(handle_of(source), source_at_open);
    file_identity source_identity{};
    const file_identity* const known_source =
        identify(handle_of(source), source_identity) ? &source_identity : nullptr;
    if (named_stream != nullptr) {
        return written_through(*named_stream, known_source);
    }
    const wide_text wide = widen(path);
    if (wide == nullptr) {
        return nullptr;
    }
    begin_open();
    std::FILE* const stream = open_locked(known_source, wide.get());
    end_open();
    return stream;
}

bool destination_still_named() noexcept {
    return true; // it is open with no delete sharing: no one may remove or rename it
}

bool source_unchanged(std::FILE* source) noexcept {
    change_marks now{};
    return !source_marked || (marks_of(handle_of(source), now) && now.size == source_at_open.size &&
                              now.change_time == source_at_open.change_time);
}

} // namespace nybblex::platform
