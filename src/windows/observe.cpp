// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers

#include "windows/observe.hpp"

#include "windows/names.hpp"
#include "windows/wide.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <utility>

namespace nybblex::platform {

namespace {

// FILETIME and its kin count 100-nanosecond ticks.
file_time time_of(const LARGE_INTEGER& ticks) noexcept {
    constexpr std::int64_t ticks_per_second = 10'000'000;
    return {ticks.QuadPart / ticks_per_second, (ticks.QuadPart % ticks_per_second) * 100};
}

// The volume's serial number and the file's 128-bit id, for ReFS (and so Windows 11's Dev
// Drive) gives ids whose low 64 bits need not be unique; where a file system cannot tell
// those, the 32-bit volume serial number and the 64-bit file index, which such a file
// system keeps unique.
bool identify(HANDLE file, file_id& id) noexcept {
    FILE_ID_INFO extended{};
    if (GetFileInformationByHandleEx(file, FileIdInfo, &extended, sizeof extended) != 0) {
        std::uint64_t halves[2] = {};
        static_assert(sizeof halves == sizeof extended.FileId.Identifier);
        std::memcpy(halves, extended.FileId.Identifier, sizeof halves);
        id = {id_scheme::windows_128, extended.VolumeSerialNumber, halves[0], halves[1]};
        return true;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(file, &info) == 0) {
        return false;
    }
    id = {id_scheme::windows_index, info.dwVolumeSerialNumber,
          (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow, 0};
    return true;
}

// Where the file is: its final path, with its case folded as the file system folds it, in
// a hash; 0 where Windows does not tell it.
std::uint64_t place_of(HANDLE file) noexcept {
    wchar_t on_stack[MAX_PATH];
    wide_text on_heap;
    wchar_t* path = on_stack;
    DWORD length = GetFinalPathNameByHandleW(file, path, MAX_PATH, FILE_NAME_NORMALIZED);
    if (length >= MAX_PATH) {
        on_heap.reset(static_cast<wchar_t*>(std::malloc((length + 1) * sizeof(wchar_t))));
        path = on_heap.get();
        length = path != nullptr
                     ? GetFinalPathNameByHandleW(file, path, length + 1, FILE_NAME_NORMALIZED)
                     : 0;
    }
    if (length == 0 || path == nullptr ||
        LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, path, static_cast<int>(length), path,
                      static_cast<int>(length), nullptr, nullptr, 0) == 0) {
        return 0;
    }
    // FNV-1a, 64 bits: two places that differ hash alike once in 2^64.
    std::uint64_t hash = 0xCBF29CE484222325ULL;
    for (DWORD i = 0; i < length; ++i) {
        hash = (hash ^ static_cast<std::uint16_t>(path[i])) * 0x100000001B3ULL;
    }
    return hash != 0 ? hash : 1;
}

} // namespace

seen_file observed(HANDLE file) noexcept {
    seen_file seen;
    if (file == nullptr || file == INVALID_HANDLE_VALUE) {
        return seen;
    }
    switch (GetFileType(file)) {
    case FILE_TYPE_DISK: {
        // Its size and times need the right to read its attributes, which a handle opened
        // only for writing lacks: it is a file on a disk all the same.
        FILE_BASIC_INFO basic{};
        FILE_STANDARD_INFO standard{};
        seen.seen = true;
        seen.measured =
            GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) != 0 &&
            GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard) != 0;
        seen.type = seen.measured && (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                        ? file_type::directory
                        : file_type::regular;
        seen.size = standard.EndOfFile.QuadPart;
        seen.modified = time_of(basic.LastWriteTime);
        seen.changed = time_of(basic.ChangeTime);
        break;
    }
    case FILE_TYPE_CHAR:
        seen.seen = true;
        seen.type = file_type::character_device;
        break;
    case FILE_TYPE_PIPE:
        seen.seen = true;
        seen.type = file_type::pipe;
        break;
    default:
        seen.seen = GetLastError() == NO_ERROR;
        break;
    }
    seen.identified = identify(file, seen.id);
    seen.id.place = seen.identified ? place_of(file) : 0;
    return seen;
}

system_path system_path_of(const char* path) noexcept {
    system_path result;
    wide_text typed = widen(path);
    if (typed == nullptr) {
        return result;
    }
    const std::size_t typed_length = std::wcslen(typed.get());
    const DWORD needed = GetFullPathNameW(typed.get(), 0, nullptr, nullptr);
    const wide_text full(needed > 0 ? static_cast<wchar_t*>(std::malloc(needed * sizeof(wchar_t)))
                                    : nullptr);
    const DWORD full_length =
        full != nullptr ? GetFullPathNameW(typed.get(), needed, full.get(), nullptr) : 0;
    if (full_length == 0 || full_length >= needed) {
        result.text = std::move(typed); // no full path to be had: as typed, as ever
        return result;
    }
    result.pipe = names_a_pipe(full.get());
    const std::size_t room = std::max<std::size_t>(typed_length, full_length + extended_form_extra);
    result.text.reset(static_cast<wchar_t*>(std::malloc((room + 1) * sizeof(wchar_t))));
    if (result.text != nullptr) {
        path_for_windows(typed.get(), typed_length, full.get(), full_length, result.text.get());
    }
    return result;
}

seen_file observed(const char* path) noexcept {
    const system_path name = system_path_of(path);
    if (name.text == nullptr || name.pipe) {
        return {};
    }
    const HANDLE named =
        CreateFileW(name.text.get(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE) {
        return {};
    }
    seen_file seen;
    seen.identified = identify(named, seen.id);
    seen.id.place = seen.identified ? place_of(named) : 0;
    seen.seen = seen.identified; // a name is looked at for its identity alone
    CloseHandle(named);
    return seen;
}

} // namespace nybblex::platform
