// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// How a line reaches standard output on Windows: as UTF-16 to a console, so that a name
// outside ASCII shows as typed, and as bytes anywhere else.

#include "platform.hpp"

#include <algorithm>
#include <cstdlib>
#include <windows.h>

namespace nybblex::platform {

namespace {

// Writes text to the console that standard output is, as UTF-16. The text is in the
// process code page (CP_ACP), as the arguments it holds came: UTF-8 where the manifest
// takes effect, the legacy code page on an older Windows. Each "\n" becomes CR LF, as
// the C library's text mode writes it. False when standard output is no console or
// nothing could be written to it, so that the caller writes the bytes instead. The
// console's code page is left alone: changing it would outlive the process.
bool write_to_console(const char* text) {
    const HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (console == nullptr || console == INVALID_HANDLE_VALUE ||
        GetConsoleMode(console, &mode) == 0) {
        return false;
    }
    const int wide_size = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (wide_size <= 1) {
        return wide_size == 1; // nothing to write
    }
    // Room for the text twice: converted into the second half, then spread over the whole
    // with a CR before each LF.
    const auto size = static_cast<std::size_t>(wide_size);
    auto* const buffer = static_cast<wchar_t*>(std::malloc(2 * size * sizeof(wchar_t)));
    if (buffer == nullptr) {
        return false;
    }
    wchar_t* const converted = buffer + size;
    MultiByteToWideChar(CP_ACP, 0, text, -1, converted, wide_size);
    std::size_t length = 0;
    for (const wchar_t* c = converted; *c != L'\0'; ++c) {
        if (*c == L'\n') {
            buffer[length++] = L'\r';
        }
        buffer[length++] = *c;
    }

    // Whatever the C library still holds for standard output goes first.
    std::fflush(stdout);
    std::size_t written = 0;
    while (written < length) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(length - written, 4096));
        DWORD done = 0;
        if (WriteConsoleW(console, buffer + written, chunk, &done, nullptr) == 0 || done == 0) {
            break;
        }
        written += done;
    }
    std::free(buffer);
    return written > 0;
}

} // namespace

void write_to_stdout(const char* text) {
    if (!write_to_console(text)) {
        std::fputs(text, stdout);
    }
}

} // namespace nybblex::platform
