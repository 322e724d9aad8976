// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers

#include "windows/names.hpp"

namespace nybblex::platform {

namespace {

// Windows compares the names of its own namespace without regard to the case of A to Z.
wchar_t ascii_lower(wchar_t c) noexcept {
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

// The prefix must be written in lowercase, since only the text is lowered. A NUL in the text never
// equals a prefix unit, so the loop stops there and never reads past the text's end.
bool starts_with_in_any_case(const wchar_t* text, const wchar_t* prefix) noexcept {
    for (; *prefix != L'\0'; ++text, ++prefix) {
        if (ascii_lower(*text) != *prefix) {
            return false;
        }
    }
    return true;
}

} // namespace

bool names_a_pipe(const wchar_t* full_path) noexcept {
    if (full_path[0] != L'\\' || full_path[1] != L'\\') {
        return false;
    }
    // Scans the host part: "." in \\.\pipe\x, "?" in \\?\pipe\x, or a server name. A path with no
    // later backslash, such as \\server, names no pipe.
    const wchar_t* host_end = full_path + 2;
    while (*host_end != L'\0' && *host_end != L'\\') {
        ++host_end;
    }
    return *host_end == L'\\' && starts_with_in_any_case(host_end, L"\\pipe\\");
}

std::size_t path_for_windows(const wchar_t* typed, std::size_t typed_length, const wchar_t* full,
                             std::size_t full_length, wchar_t* out) noexcept {
    const bool own_namespace = full_length >= 4 && full[0] == L'\\' && full[1] == L'\\' &&
                               (full[2] == L'?' || full[2] == L'.') && full[3] == L'\\';
    const bool on_a_drive = full_length >= 3 && full[1] == L':' && full[2] == L'\\';
    const bool on_a_share = full_length >= 3 && full[0] == L'\\' && full[1] == L'\\';
    const wchar_t* prefix = nullptr;
    std::size_t skipped = 0;
    // The +1 counts the ending NUL: a full length of 259 keeps typed, and one of 260 takes the
    // extended form.
    if (full_length + 1 > classic_path_limit && !own_namespace) {
        if (on_a_drive) {
            prefix = L"\\\\?\\";
        } else if (on_a_share) {
            prefix = L"\\\\?\\UNC\\";
            // \\server\share\a becomes \\?\UNC\server\share\a.
            skipped = 2; // the share's own two backslashes
        }
    }
    std::size_t length = 0;
    // Typed is also kept for a long path that is neither on a drive nor on a share.
    if (prefix == nullptr) {
        for (; length < typed_length; ++length) {
            out[length] = typed[length];
        }
    } else {
        for (; prefix[length] != L'\0'; ++length) {
            out[length] = prefix[length];
        }
        for (std::size_t i = skipped; i < full_length; ++i) {
            out[length++] = full[i];
        }
    }
    out[length] = L'\0';
    return length;
}

} // namespace nybblex::platform
