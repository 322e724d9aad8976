// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers

#include "shown_path.hpp"

namespace nybblex {

namespace {

char shown_byte(char c) noexcept {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
        return '?';
    }
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
}

// The C1 control characters, U+0080 to U+009F, are the bytes C2 80 to C2 9F in UTF-8.
bool is_c1_control(const char* c) noexcept {
    return static_cast<unsigned char>(c[0]) == 0xC2 && static_cast<unsigned char>(c[1]) >= 0x80 &&
           static_cast<unsigned char>(c[1]) <= 0x9F;
}

bool in_range(char c, unsigned low, unsigned high) noexcept {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= low && byte <= high;
}

// How many bytes the well-formed character at c takes (Unicode's table 3-7: no overlong
// forms, nothing past U+10FFFF, and no surrogates but in WTF-8); 0 where none starts there.
std::size_t character_length(const char* c, path_text text) noexcept {
    const auto lead = static_cast<unsigned char>(c[0]);
    if (lead >= 0xC2 && lead <= 0xDF) {
        return in_range(c[1], 0x80, 0xBF) ? 2 : 0;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned high = lead == 0xED && text == path_text::bytes ? 0x9F : 0xBF;
        return in_range(c[1], low, high) && in_range(c[2], 0x80, 0xBF) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
        return in_range(c[1], low, high) && in_range(c[2], 0x80, 0xBF) && in_range(c[3], 0x80, 0xBF)
                   ? 4
                   : 0;
    }
    return 0;
}

bool starts_character(char c) noexcept {
    return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U;
}

// A piece of length bytes ends before c when it is full, or when c starts a character that
// might not fit.
bool piece_ends_before(const char* c, std::size_t length) noexcept {
    constexpr std::size_t longest_character = 4;
    return length + 1 == shown_piece_bytes ||
           (starts_character(*c) && length + longest_character >= shown_piece_bytes);
}

} // namespace

bool next_shown_piece(const char** path, char (&piece)[shown_piece_bytes],
                      path_text text) noexcept {
    const char* c = *path;
    if (*c == '\0') {
        return false;
    }
    std::size_t length = 0;
    while (*c != '\0' && !piece_ends_before(c, length)) {
        const std::size_t character = character_length(c, text);
        if (is_c1_control(c)) {
            piece[length++] = '?';
            c += 2;
        } else if (character > 1) {
            for (std::size_t byte = 0; byte < character; ++byte) {
                piece[length++] = *c++;
            }
        } else if (in_range(*c, 0x80, 0x9F)) {
            // In no character, such a byte is a C1 control to a terminal of 8-bit
            // characters (0x9B begins a command there, as ESC [ does).
            piece[length++] = '?';
            ++c;
        } else {
            piece[length++] = shown_byte(*c++);
        }
    }
    piece[length] = '\0';
    *path = c;
    return true;
}

} // namespace nybblex
