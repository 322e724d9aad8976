// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// Feeds arbitrary bytes to the WTF-8 conversions, both ways. Taken as UTF-16 code units,
// they must come back the same from their WTF-8 form, which must fit the room promised;
// with lone surrogates replaced, that form must be UTF-8 that decodes without a single
// replacement character of its own making. Taken as bytes, they must decode within one
// unit per byte, never read past their end, and come back the same from a second trip.
// Every buffer has exactly the room promised, so that ASan sees any overrun.

#include "check.hpp"
#include "wtf8.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using nybblex::fuzz::check;

std::vector<char> encoded(const std::vector<char16_t>& units, nybblex::lone_surrogates surrogates) {
    std::vector<char> bytes(nybblex::wtf8_bytes_per_unit * units.size());
    bytes.resize(nybblex::wtf8_from_utf16(units.data(), units.size(), bytes.data(), surrogates));
    return bytes;
}

std::vector<char16_t> decoded(const char* bytes, std::size_t count) {
    std::vector<char16_t> units(count);
    units.resize(nybblex::utf16_from_wtf8(bytes, count, units.data()));
    return units;
}

bool is_surrogate(char16_t unit) {
    return nybblex::is_high_surrogate(unit) || nybblex::is_low_surrogate(unit);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<char16_t> units(size / 2);
    if (!units.empty()) {
        std::memcpy(units.data(), data, units.size() * sizeof(char16_t));
    }

    const std::vector<char> wtf8 = encoded(units, nybblex::lone_surrogates::keep);
    check(decoded(wtf8.data(), wtf8.size()) == units);

    // Replaced, every lone surrogate is U+FFFD and every pair stays: as many U+FFFD come
    // back as there were lone surrogates and U+FFFD to start with.
    const std::vector<char> utf8 = encoded(units, nybblex::lone_surrogates::replace);
    const std::vector<char16_t> plain = decoded(utf8.data(), utf8.size());
    std::size_t lone = 0;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const bool pair = i + 1 < units.size() && nybblex::is_high_surrogate(units[i]) &&
                          nybblex::is_low_surrogate(units[i + 1]);
        if (pair) {
            ++i;
        } else if (is_surrogate(units[i]) || units[i] == 0xFFFD) {
            ++lone;
        }
    }
    check(static_cast<std::size_t>(std::count(plain.begin(), plain.end(), char16_t{0xFFFD})) ==
          lone);

    const std::vector<char16_t> from_bytes = decoded(reinterpret_cast<const char*>(data), size);
    check(from_bytes.size() <= size);
    const std::vector<char> again = encoded(from_bytes, nybblex::lone_surrogates::keep);
    check(decoded(again.data(), again.size()) == from_bytes);
    return 0;
}
