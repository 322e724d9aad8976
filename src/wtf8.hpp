// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// Text as Windows keeps its arguments and file names, UTF-16 code units, to and from
// WTF-8: UTF-8 stretched so that every sequence of code units has a form of its own, an
// unpaired surrogate included, which Windows allows in file names. Well-formed UTF-16
// gives plain UTF-8, and the way back gives the very same code units. Pure and free of
// I/O: Windows' platform code uses it, and the tests run it on every system.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nybblex {

// The most bytes wtf8_from_utf16 writes for one code unit.
inline constexpr std::size_t wtf8_bytes_per_unit = 3;

enum class lone_surrogates : std::uint8_t {
    keep,    // as three bytes each, for a way back to the same code units (WTF-8)
    replace, // by U+FFFD, the replacement character, for text that must be UTF-8
};

// The two halves of a surrogate pair, which only together stand for a code point.
constexpr bool is_high_surrogate(std::uint32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
constexpr bool is_low_surrogate(std::uint32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

namespace wtf8_detail {

constexpr std::uint32_t replacement_character = 0xFFFD;

} // namespace wtf8_detail

// Writes the WTF-8 form of count code units to out, which has room for
// wtf8_bytes_per_unit * count bytes, and returns how many bytes it wrote.
template <typename Unit>
std::size_t wtf8_from_utf16(const Unit* units, std::size_t count, char* out,
                            lone_surrogates surrogates = lone_surrogates::keep) noexcept {
    static_assert(sizeof(Unit) == 2, "UTF-16 code units");
    using namespace wtf8_detail;
    std::size_t written = 0;
    const auto put = [&](std::uint32_t value) { out[written++] = static_cast<char>(value); };
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t code = static_cast<std::uint16_t>(units[i]);
        if (is_high_surrogate(code) && i + 1 < count &&
            is_low_surrogate(static_cast<std::uint16_t>(units[i + 1]))) {
            code = 0x10000 + ((code - 0xD800) << 10) +
                   (static_cast<std::uint16_t>(units[i + 1]) - 0xDC00U);
            ++i;
        } else if (surrogates == lone_surrogates::replace &&
                   (is_high_surrogate(code) || is_low_surrogate(code))) {
            code = replacement_character;
        }
        if (code < 0x80) {
            put(code);
        } else if (code < 0x800) {
            put(0xC0 | (code >> 6));
            put(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            put(0xE0 | (code >> 12));
            put(0x80 | ((code >> 6) & 0x3F));
            put(0x80 | (code & 0x3F));
        } else {
            put(0xF0 | (code >> 18));
            put(0x80 | ((code >> 12) & 0x3F));
            put(0x80 | ((code >> 6) & 0x3F));
            put(0x80 | (code & 0x3F));
        }
    }
    return written;
}

// Writes the code units of count bytes of WTF-8 (UTF-8 included) to out, which has room
// for one unit per byte, and returns how many units it wrote. A byte that starts no
// well-formed sequence gives one U+FFFD: the input comes from wtf8_from_utf16 or the
// program's own text, but it must not be read past its end whatever it holds.
template <typename Unit>
std::size_t utf16_from_wtf8(const char* bytes, std::size_t count, Unit* out) noexcept {
    static_assert(sizeof(Unit) == 2, "UTF-16 code units");
    using namespace wtf8_detail;
    std::size_t written = 0;
    std::size_t i = 0;
    while (i < count) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        // The length of the sequence a lead byte starts, and the least code point of that
        // length, below which it would be an overlong form.
        std::size_t length = 0;
        std::uint32_t least = 0;
        if (lead < 0x80) {
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            least = 0x10000;
        }
        std::uint32_t code = length == 1 ? lead : lead & (0x7FU >> length);
        bool well_formed = length != 0 && i + length <= count;
        for (std::size_t k = 1; well_formed && k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            well_formed = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3FU);
        }
        if (!well_formed || code < least || code > 0x10FFFF) {
            out[written++] = static_cast<Unit>(replacement_character);
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            out[written++] = static_cast<Unit>(0xD800 + ((code - 0x10000) >> 10));
            out[written++] = static_cast<Unit>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            out[written++] = static_cast<Unit>(code);
        }
        i += length;
    }
    return written;
}

} // namespace nybblex
