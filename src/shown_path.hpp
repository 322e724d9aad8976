// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// How a path shows in a failure's line: the ASCII letters a to z upper-cased, as paths are
// byte strings in no known character set, so no locale may touch the rest; and a control
// character, which could end the line or command a terminal, shown as '?', as ls shows it:
// the bytes below 0x20, 0x7F, the C1 controls U+0080 to U+009F in UTF-8, and a byte of
// 0x80 to 0x9F that is no part of a UTF-8 character, which is a C1 control to a terminal
// of 8-bit characters.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nybblex {

// The most bytes of a piece, its ending NUL included.
inline constexpr std::size_t shown_piece_bytes = 128;

// What a path's bytes are: POSIX's, bytes that are often UTF-8; or Windows' UTF-16 names in
// WTF-8, whose unpaired surrogates (ED A0 80 to ED BF BF) are characters too, which reach a
// console as such and a file or a pipe as U+FFFD.
enum class path_text : std::uint8_t { bytes, wtf8 };

// Puts the next piece of path as it shows into piece, NUL-ended, and moves *path past what
// it took; false, with nothing put, once *path is at its end. A piece ends only where a
// character starts, so that Windows, which turns each piece into UTF-16 for a console,
// never gets half a character; a run of stray continuation bytes ends one when it is full.
[[nodiscard]] bool next_shown_piece(const char** path, char (&piece)[shown_piece_bytes],
                                    path_text text) noexcept;

} // namespace nybblex
