// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers

#include "wtf8.hpp"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace nybblex {
namespace {

std::string to_wtf8(const std::u16string& units,
                    lone_surrogates surrogates = lone_surrogates::keep) {
    std::string bytes(wtf8_bytes_per_unit * units.size(), '\0');
    bytes.resize(wtf8_from_utf16(units.data(), units.size(), bytes.data(), surrogates));
    return bytes;
}

std::u16string to_utf16(const std::string& bytes) {
    std::u16string units(bytes.size(), u'\0');
    units.resize(utf16_from_wtf8(bytes.data(), bytes.size(), units.data()));
    return units;
}

struct text_case {
    const char* what;
    std::u16string units;
    std::string bytes;
};

// Each in both directions: the bytes are the units' form, and give the units back.
TEST(Wtf8, KnownTextBothWays) {
    const text_case cases[] = {
        {"nothing", u"", ""},
        {"ASCII, a NUL among it", std::u16string(u"a\0z", 3), std::string("a\0z", 3)},
        {"two bytes: Cyrillic Zhe", u"\u0416x", "\xD0\x96x"},
        {"the last of two bytes and the first of three", u"\u07FF\u0800", "\xDF\xBF\xE0\xA0\x80"},
        {"three bytes: fullwidth a, CJK", u"\uFF41\u6F22", "\xEF\xBD\x81\xE6\xBC\xA2"},
        {"the last of three bytes", u"\uFFFF", "\xEF\xBF\xBF"},
        {"a surrogate pair: an emoji", u"\U0001F600", "\xF0\x9F\x98\x80"},
        {"the last code point", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
        {"a lone high surrogate", u"x\xD800y", "x\xED\xA0\x80y"},
        {"a lone low surrogate", u"x\xDFFFy", "x\xED\xBF\xBFy"},
        {"a high surrogate at the end", u"x\xDBFF", "x\xED\xAF\xBF"},
        {"a low surrogate before a high one", u"\xDC00\xD800", "\xED\xB0\x80\xED\xA0\x80"},
        {"two high surrogates, then a low one", u"\xD83D\xD83D\xDE00",
         "\xED\xA0\xBD\xF0\x9F\x98\x80"},
    };
    for (const auto& [what, units, bytes] : cases) {
        SCOPED_TRACE(what);
        EXPECT_EQ(to_wtf8(units), bytes);
        EXPECT_EQ(to_utf16(bytes), units);
    }
}

// For text that must be UTF-8, such as a line on standard output, a lone surrogate is
// U+FFFD; a pair is still its code point.
TEST(Wtf8, ReplacedLoneSurrogatesGivePlainUtf8) {
    EXPECT_EQ(to_wtf8(u"x\xD800y\xDC00", lone_surrogates::replace), "x\xEF\xBF\xBDy\xEF\xBF\xBD");
    EXPECT_EQ(to_wtf8(u"\U0001F600", lone_surrogates::replace), "\xF0\x9F\x98\x80");
}

// Every byte that starts no well-formed sequence is one U+FFFD, and nothing is read past
// the end: overlong forms, code points past U+10FFFF, stray or missing continuation bytes.
TEST(Wtf8, IllFormedBytesGiveReplacementCharacters) {
    struct ill_formed_case {
        const char* what;
        std::string bytes;
        std::u16string units;
    };
    const ill_formed_case cases[] = {
        {"a continuation byte alone", "\x80", u"\uFFFD"},
        {"bytes that never lead", "\xC0\xC1\xF5\xFF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"an overlong two-byte NUL", "\xC0\x80", u"\uFFFD\uFFFD"},
        {"an overlong three-byte form", "\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"an overlong four-byte form", "\xF0\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"cut short at the end", "\xE2\x82", u"\uFFFD\uFFFD"},
        {"cut short before ASCII", "\xE2\x82z", u"\uFFFD\uFFFDz"},
    };
    for (const auto& [what, bytes, units] : cases) {
        SCOPED_TRACE(what);
        EXPECT_EQ(to_utf16(bytes), units);
    }
}

// Any sequence of code units, surrogates in any order included, comes back the same.
TEST(Wtf8, EveryCodeUnitSequenceComesBack) {
    for (std::uint32_t unit = 0; unit <= 0xFFFF; ++unit) {
        const std::u16string units = {u'<', static_cast<char16_t>(unit), u'>'};
        ASSERT_EQ(to_utf16(to_wtf8(units)), units) << "unit " << unit;
    }
    std::mt19937 generator(5); // NOLINT(cert-msc32-c,cert-msc51-cpp): the same cases every run
    // Mostly surrogates, so that pairs, lone ones and wrong orders all turn up.
    const char16_t pool[] = {u'a',   u'\u0416', u'\uFFFD', 0xD800, 0xDBFF,
                             0xDC00, 0xDFFF,    0xD83D,    0xDE00};
    for (int round = 0; round < 2000; ++round) {
        std::u16string units(generator() % 12, u'\0');
        std::generate(units.begin(), units.end(),
                      [&] { return pool[generator() % std::size(pool)]; });
        ASSERT_EQ(to_utf16(to_wtf8(units)), units);
    }
}

} // namespace
} // namespace nybblex
