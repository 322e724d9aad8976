// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers

#include "windows/names.hpp"

namespace nybblex::platform {

namespace {

// Windows compares the names of its own namespace without regard to the case of A to Z.
wchar_t ascii_lower(wchar_t c) noexcept {
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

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
    const wchar_t* host_end = full_path + 2;
    while (*host_end != L'\0' && *host_end != L'\\') {
        ++host_end;
    }
    return *host_end == L'\\' && starts_with_in_any_case(host_end, L"\\pipe\\");
}

} // namespace nybblex::platform
