// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// The POSIX names of a descriptor the run was given, which the destination is written
// through instead of being opened anew, and the names that look like them but are not.

#include "posix/names.hpp"

#include <climits>
#include <gtest/gtest.h>

namespace nybblex {
namespace {

TEST(DescriptorNamed, TheSystemsOwnNamesAsTheSystemWritesThem) {
    const struct {
        const char* path;
        int descriptor;
    } cases[] = {
        {"/dev/stdin", 0},
        {"/dev/stdout", 1},
        // With standard error a socket (a service's journal stream), its name opens nothing.
        {"/dev/stderr", 2},
        {"/dev/fd/0", 0},
        {"/dev/fd/1", 1},
        {"/dev/fd/5", 5},
        {"/dev/fd/10", 10},
        {"/proc/self/fd/7", 7},
        {"/proc/self/fd/2147483647", INT_MAX},
        // The system writes no leading zero: it knows no such name.
        {"/dev/fd/01", -1},
        {"/dev/fd/00", -1},
        // Past an int: no descriptor, and never one that the number wraps around to.
        {"/dev/fd/2147483648", -1},
        {"/dev/fd/4294967297", -1},
        {"/proc/self/fd/99999999999999999999", -1},
        {"/dev/fd/", -1},
        {"/dev/fd/1x", -1},
        {"/dev/fd/-1", -1},
        {"/dev/fd/+1", -1},
        {"/dev/fd/ 1", -1},
        {"/dev/stdout/", -1},
        {"/dev/stdoutx", -1},
        {"/dev/std", -1},
        {"dev/stdout", -1},
        {"/proc/1/fd/1", -1},
        {"/dev/fd", -1},
        {"", -1},
    };
    for (const auto& [path, descriptor] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(platform::descriptor_named(path), descriptor);
    }
}

} // namespace
} // namespace nybblex
