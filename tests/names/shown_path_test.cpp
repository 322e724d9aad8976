// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// How a path shows in a failure's line: a to z upper-cased, every control character as
// '?', everything else as it is; and the pieces it goes out in, which never split a
// character.

#include "shown_path.hpp"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace nybblex {
namespace {

std::vector<std::string> pieces_of(const std::string& path, path_text text = path_text::bytes) {
    std::vector<std::string> pieces;
    const char* rest = path.c_str();
    char piece[shown_piece_bytes];
    while (next_shown_piece(&rest, piece, text)) {
        pieces.emplace_back(piece);
    }
    return pieces;
}

std::string shown(const std::string& path, path_text text = path_text::bytes) {
    std::string whole;
    for (const auto& piece : pieces_of(path, text)) {
        whole += piece;
    }
    return whole;
}

TEST(ShownPath, LettersUpperCasedControlsAsQuestionMarks) {
    const struct {
        const char* what;
        std::string path;
        std::string shown;
    } cases[] = {
        {"a relative path", "data/in.bin", "DATA/IN.BIN"},
        {"nothing", "", ""},
        {"the letters and their neighbours", "`abcdefghijklmnopqrstuvwxyz{",
         "`ABCDEFGHIJKLMNOPQRSTUVWXYZ{"},
        {"upper case, digits and punctuation", "@AZ[09 %s%n\\", "@AZ[09 %S%N\\"},
        {"a line end", "a\nb", "A?B"},
        {"a carriage return", "a\rb", "A?B"},
        {"an escape", "a\x1B[2Jb", "A?[2JB"},
        {"the last C0 control",
         "a\x1F"
         "b",
         "A?B"},
        {"the first C0 control",
         "a\x01"
         "b",
         "A?B"},
        {"a blank", "a b", "A B"},
        {"a tilde and DEL", "~\x7F", "~?"},
        {"a UTF-8 letter", "\xD0\x96x.bin", "\xD0\x96X.BIN"},
        {"the first C1 control",
         "a\xC2\x80"
         "b",
         "A?B"},
        {"the last C1 control",
         "a\xC2\x9F"
         "b",
         "A?B"},
        {"a no-break space, just past them",
         "a\xC2\xA0"
         "b",
         "A\xC2\xA0"
         "B"},
        {"a C2 before DEL", "\xC2\x7F", "\xC2?"},
        // In no character, 0x80 to 0x9F are C1 controls to a terminal of 8-bit characters.
        {"a lone 0x9B, a terminal's CSI", "a\x9B[2Jb", "A?[2JB"},
        {"a lone 0x80", "\x80", "?"},
        {"a lone 0x9F", "\x9Fx", "?X"},
        {"a lone 0xA0, just past them", "\xA0x", "\xA0X"},
        {"0x80 as the end of a character", "\xD0\x80x", "\xD0\x80X"},
        {"0x9F in a four-byte character", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"a character cut short", "\xE2\x82x", "\xE2?X"},
        {"an overlong form", "\xE0\x80\x80", "\xE0??"},
        {"a surrogate's form", "\xED\xA0\x80", "\xED\xA0?"},
    };
    for (const auto& [what, path, expected] : cases) {
        SCOPED_TRACE(what);
        EXPECT_EQ(shown(path), expected);
    }
}

// Windows' names in WTF-8: an unpaired surrogate is a character of its own there, which a
// console shows as such and a file or a pipe gets as U+FFFD; the rest is as on POSIX.
TEST(ShownPath, UnpairedSurrogatesOfWindowsNamesAreCharacters) {
    const struct {
        const char* what;
        std::string path;
        std::string shown;
    } cases[] = {
        {"a lone high surrogate",
         "\xED\xA0\x80"
         "x",
         "\xED\xA0\x80"
         "X"},
        {"a lone low surrogate",
         "\xED\xBF\xBF"
         "x",
         "\xED\xBF\xBF"
         "X"},
        {"a lone 0x9B", "a\x9B[2Jb", "A?[2JB"},
        {"the first C1 control",
         "a\xC2\x80"
         "b",
         "A?B"},
    };
    for (const auto& [what, path, expected] : cases) {
        SCOPED_TRACE(what);
        EXPECT_EQ(shown(path, path_text::wtf8), expected);
    }
}

TEST(ShownPath, PiecesEndWhereACharacterStarts) {
    std::string cyrillic;
    for (int i = 0; i < 300; ++i) {
        cyrillic += i % 7 == 0 ? "\xF0\x9F\x98\x80" : "\xD0\xB6";
    }
    for (const std::string& path : {cyrillic, std::string(1000, 'x'), std::string(500, '\x80')}) {
        SCOPED_TRACE(path.substr(0, 8));
        const auto pieces = pieces_of(path);
        std::string whole;
        for (const auto& piece : pieces) {
            EXPECT_LT(piece.size(), shown_piece_bytes);
            const auto first = static_cast<unsigned char>(piece.front());
            if (path[0] != '\x80') {
                EXPECT_NE(first & 0xC0U, 0x80U) << "a piece starts inside a character";
            }
            whole += piece;
        }
        EXPECT_GT(pieces.size(), 1U);
        EXPECT_EQ(whole.size(), path.size());
    }
}

} // namespace
} // namespace nybblex
