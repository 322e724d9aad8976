// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// The path Windows is given for a name: as typed while its full path fits the classic
// limit of 260 units (its NUL included), and past it the full path's extended form, which
// opens on a Windows whose long paths are not enabled (the default). Each row's full path
// is what GetFullPathNameW makes of the name typed.

#include "windows/names.hpp"

#include <algorithm>
#include <cstddef>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace nybblex {
namespace {

using platform::path_for_windows;

std::wstring for_windows(const std::wstring& typed, const std::wstring& full) {
    std::vector<wchar_t> out(
        std::max(typed.size() + 1, full.size() + platform::extended_form_extra));
    const std::size_t length =
        path_for_windows(typed.c_str(), typed.size(), full.c_str(), full.size(), out.data());
    EXPECT_EQ(out[length], L'\0');
    return {out.data(), length};
}

// A full path of exactly length units: C:\ and then names of up to 100 units.
std::wstring full_path_of_length(std::size_t length, const std::wstring& root = L"C:\\") {
    std::wstring path = root;
    while (path.size() < length) {
        path += path.back() == L'\\' ? L"" : L"\\";
        path += std::wstring(std::min<std::size_t>(100, length - path.size()), L'd');
    }
    return path;
}

TEST(PathForWindows, ExtendedFormPastTheClassicLimitOnly) {
    const std::wstring long_full = full_path_of_length(300);
    const std::wstring long_tail = long_full.substr(3); // past C:\ .
    const std::wstring share = L"\\\\server\\share\\";
    const std::wstring long_share = full_path_of_length(300, share);
    const struct {
        const char* what;
        std::wstring typed;
        std::wstring full;
        std::wstring given;
    } cases[] = {
        {"relative, short", L"a.bin", L"C:\\work\\a.bin", L"a.bin"},
        {"absolute, short", L"C:\\work\\a.bin", L"C:\\work\\a.bin", L"C:\\work\\a.bin"},
        // Short, it keeps its usual meaning, trailing dots and blanks and all.
        {"trailing dots and blanks, short", L"a.bin. .", L"C:\\work\\a.bin", L"a.bin. ."},
        {"drive-relative, short", L"D:a.bin", L"D:\\data\\a.bin", L"D:a.bin"},
        {"relative, long", long_tail, long_full, L"\\\\?\\" + long_full},
        {"drive-relative, long", L"C:" + long_tail, long_full, L"\\\\?\\" + long_full},
        {"with .. and forward slashes, long", L"../x/" + long_tail, long_full,
         L"\\\\?\\" + long_full},
        {"on a share, short", share + L"a.bin", share + L"a.bin", share + L"a.bin"},
        {"on a share, long", long_share, long_share, L"\\\\?\\UNC\\" + long_share.substr(2)},
        {"already extended", L"\\\\?\\" + long_full, L"\\\\?\\" + long_full,
         L"\\\\?\\" + long_full},
        {"already extended, on a share", L"\\\\?\\UNC\\server\\share\\" + long_tail,
         L"\\\\?\\UNC\\server\\share\\" + long_tail, L"\\\\?\\UNC\\server\\share\\" + long_tail},
        {"a device", L"CON", L"\\\\.\\CON", L"CON"},
        {"a device, in a long folder", long_tail + L"\\nul", L"\\\\.\\nul", long_tail + L"\\nul"},
        {"a pipe", L"\\\\.\\pipe\\" + long_tail, L"\\\\.\\pipe\\" + long_tail,
         L"\\\\.\\pipe\\" + long_tail},
        // 259 units and the NUL fit the limit; 260 do not.
        {"259 units", L"x", full_path_of_length(259), L"x"},
        {"260 units", L"x", full_path_of_length(260), L"\\\\?\\" + full_path_of_length(260)},
        {"261 units", L"x", full_path_of_length(261), L"\\\\?\\" + full_path_of_length(261)},
    };
    for (const auto& [what, typed, full, given] : cases) {
        SCOPED_TRACE(what);
        EXPECT_EQ(for_windows(typed, full), given);
    }
}

} // namespace
} // namespace nybblex
