// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// Packing as anyone would first write it: getc twice and putc once, one pair at a time,
// with the check of each byte. Only a contender for the whole-process comparison, not a
// tool.

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        return 4;
    }
    std::FILE* source = std::fopen(argv[1], "rb");
    if (source == nullptr) {
        return 1;
    }
    std::FILE* destination = std::fopen(argv[2], "wb");
    if (destination == nullptr) {
        std::fclose(source);
        return 2;
    }
    int status = 0;
    for (int low = 0; (low = std::getc(source)) != EOF;) {
        const int high = std::getc(source);
        if (low > 0x0F || high > 0x0F || high == EOF) {
            status = 1;
            break;
        }
        std::putc(low | high << 4, destination);
    }
    const bool read_ok = std::ferror(source) == 0;
    return std::fclose(destination) == 0 && read_ok ? status : 2;
}
