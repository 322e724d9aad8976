// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// How a line reaches standard output or error on Windows: as UTF-16 to a console, so that
// a name outside ASCII shows as typed, and as UTF-8 anywhere else.

#include "platform.hpp"
#include "windows/wide.hpp"

#include <algorithm>
#include <cstdlib>
#include <windows.h>

namespace nybblex::platform {

namespace {

// Writes the UTF-16 text to the console that channel, stdout or stderr, is. Each "\n"
// becomes CR LF, as the C library's text mode writes it. False when channel is no console
// or nothing could be written to it, so that the caller writes bytes instead. The
// console's code page is left alone: changing it would outlive the process.
bool write_to_console(std::FILE* channel, const wchar_t* text) {
    const HANDLE console = GetStdHandle(channel == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (console == nullptr || console == INVALID_HANDLE_VALUE ||
        GetConsoleMode(console, &mode) == 0) {
        return false;
    }
    // Room for a CR before every character, each of which might be a LF.
    const std::size_t size = std::wcslen(text);
    const wide_text buffer(static_cast<wchar_t*>(std::malloc((2 * size + 1) * sizeof(wchar_t))));
    if (buffer == nullptr) {
        return false;
    }
    std::size_t length = 0;
    for (const wchar_t* c = text; *c != L'\0'; ++c) {
        if (*c == L'\n') {
            buffer[length++] = L'\r';
        }
        buffer[length++] = *c;
    }

    // Whatever the C library still holds for the channel goes first.
    std::fflush(channel);
    std::size_t written = 0;
    while (written < length) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(length - written, 4096));
        DWORD done = 0;
        if (WriteConsoleW(console, buffer.get() + written, chunk, &done, nullptr) == 0 ||
            done == 0) {
            break;
        }
        written += done;
    }
    return written > 0 || length == 0;
}

} // namespace

void write_to(std::FILE* channel, const char* text) {
    const wide_text wide = widen(text);
    if (wide == nullptr) {
        std::fputs(text, channel);
        return;
    }
    if (!write_to_console(channel, wide.get())) {
        // Plain UTF-8 for a file or a pipe: an unpaired surrogate, which WTF-8 keeps as
        // bytes that no UTF-8 reader takes, shows as U+FFFD.
        const narrow_text bytes = narrow(wide.get(), lone_surrogates::replace);
        std::fputs(bytes != nullptr ? bytes.get() : text, channel);
    }
}

} // namespace nybblex::platform
