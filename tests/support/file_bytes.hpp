// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// Whole-file reads and writes for setting up and checking test files, and a C stream
// that closes itself. A missing file is no empty file: reading one fails the test, so that
// a file left empty is never taken for a file removed.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

namespace nybblex::test {

struct file_closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
// Closed however the test ends, a failed assertion's early return included.
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

// The file's bytes, or "" for a file that is not there (yet), for a test that waits for it.
inline std::string read_file_if_any(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file's bytes; the test fails where there is no such file.
inline std::string read_file(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        ADD_FAILURE() << "no file to read at " << path;
        return {};
    }
    return read_file_if_any(path);
}

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace nybblex::test
