// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// Windows' names of named pipes, which must never be opened to be looked at: that would
// take the pipe's one connection. Windows' own namespace takes them in any case.

#include "windows/names.hpp"

#include <gtest/gtest.h>

namespace nybblex {
namespace {

TEST(NamesAPipe, OnThisHostOrAnotherInAnyCase) {
    const struct {
        const wchar_t* full_path;
        bool pipe;
    } cases[] = {
        {L"\\\\.\\pipe\\name", true},
        {L"\\\\.\\PIPE\\name", true},
        {L"\\\\.\\Pipe\\name", true},
        {L"\\\\?\\pipe\\name", true},
        {L"\\\\server\\pipe\\name", true},
        {L"\\\\server\\PiPe\\name", true},
        {L"\\\\server\\share\\pipe\\name", false},
        {L"\\\\.\\pipename", false},
        {L"\\\\.\\pipe", false},
        {L"\\\\.\\C:\\pipe\\name", false},
        {L"\\\\?\\C:\\pipe\\name", false},
        {L"C:\\pipe\\name", false},
        {L"\\pipe\\name", false},
        {L"\\\\", false},
        {L"", false},
    };
    for (const auto& [full_path, pipe] : cases) {
        SCOPED_TRACE(testing::PrintToString(full_path));
        EXPECT_EQ(platform::names_a_pipe(full_path), pipe);
    }
}

} // namespace
} // namespace nybblex
