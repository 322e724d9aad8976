// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// What the fuzz targets assert: a broken promise ends the run, which libFuzzer reports
// with the input that broke it.
#pragma once

#include <cstdlib>

namespace nybblex::fuzz {

inline void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace nybblex::fuzz
