// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// Compares byte strings of any size. GoogleTest's EXPECT_EQ prints a line diff of two
// strings that differ, whose time and memory grow with the square of their size: for a
// few hundred KiB of output that differs everywhere, the test is killed before it can
// report. This tells the sizes and the first offset where they part instead.
#pragma once

#include <algorithm>
#include <cstddef>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace nybblex::test {

inline testing::AssertionResult same_bytes(std::string_view actual, std::string_view expected) {
    const auto [at, ignored] =
        std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    if (at == actual.end() && actual.size() == expected.size()) {
        return testing::AssertionSuccess();
    }
    const auto offset = static_cast<std::size_t>(at - actual.begin());
    auto result = testing::AssertionFailure()
                  << actual.size() << " bytes where " << expected.size()
                  << " were expected; the first difference is at offset " << offset;
    if (offset < actual.size() && offset < expected.size()) {
        result << ": " << static_cast<int>(static_cast<unsigned char>(actual[offset]))
               << " instead of " << static_cast<int>(static_cast<unsigned char>(expected[offset]));
    }
    return result;
}

} // namespace nybblex::test
