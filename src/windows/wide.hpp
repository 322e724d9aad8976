// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// For the Windows platform files: the front end's text, WTF-8, to and from Windows' own,
// UTF-16, in memory from malloc, as the programs load no C++ runtime library
// (src/CMakeLists.txt).
#pragma once

#include "wtf8.hpp"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>

namespace nybblex::platform {

struct free_deleter {
    void operator()(void* memory) const noexcept { std::free(memory); }
};
using wide_text = std::unique_ptr<wchar_t[], free_deleter>;
using narrow_text = std::unique_ptr<char[], free_deleter>;

// The UTF-16 form of WTF-8 text, ended by a NUL; null when memory runs out.
inline wide_text widen(const char* text) noexcept {
    const std::size_t count = std::strlen(text);
    wide_text wide(static_cast<wchar_t*>(std::malloc((count + 1) * sizeof(wchar_t))));
    if (wide != nullptr) {
        wide[utf16_from_wtf8(text, count, wide.get())] = L'\0';
    }
    return wide;
}

// The WTF-8 form of UTF-16 text, or with lone_surrogates::replace its UTF-8 form, ended by
// a NUL; null when memory runs out.
inline narrow_text narrow(const wchar_t* text, lone_surrogates surrogates) noexcept {
    const std::size_t count = std::wcslen(text);
    narrow_text bytes(static_cast<char*>(std::malloc(wtf8_bytes_per_unit * count + 1)));
    if (bytes != nullptr) {
        bytes[wtf8_from_utf16(text, count, bytes.get(), surrogates)] = '\0';
    }
    return bytes;
}

} // namespace nybblex::platform
