// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// What the Windows tests that share their console with the program under test need: the
// console itself. CTest runs them in a pseudo-terminal, of which Wine makes a console.
#pragma once

#include "command_line.hpp"

#include <gtest/gtest.h>
#include <windows.h>

namespace nybblex::test {

class Console : public CommandLine {
protected:
    void SetUp() override {
        CommandLine::SetUp();
        if (GetConsoleWindow() == nullptr) {
            GTEST_SKIP() << "no console to share; CTest runs this test in one";
        }
    }
};

} // namespace nybblex::test
