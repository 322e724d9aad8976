// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// Whole-file reads and writes for setting up and checking test files, and a C stream
// that closes itself.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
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

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace nybblex::test
