// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// Standard output and error on POSIX: a file, a pipe or a terminal alike gets the bytes
// as they are.

#include "platform.hpp"

namespace nybblex::platform {

void write_to(std::FILE* channel, const char* text) {
    std::fputs(text, channel);
}

} // namespace nybblex::platform
