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

bool next_shown_piece(const char** path, char (&piece)[shown_piece_bytes]) noexcept {
    const char* c = *path;
    if (*c == '\0') {
        return false;
    }
    std::size_t length = 0;
    while (*c != '\0' && !piece_ends_before(c, length)) {
        if (is_c1_control(c)) {
            piece[length++] = '?';
            c += 2;
        } else {
            piece[length++] = shown_byte(*c++);
        }
    }
    piece[length] = '\0';
    *path = c;
    return true;
}

} // namespace nybblex
