// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// The conversions as anyone would first write them: getc and putc, one byte at a time,
// built once for each way (NYBBLEX_PACKING for packing, with the check of each byte).
// Only contenders for the whole-process comparisons, not tools.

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
#if defined(NYBBLEX_PACKING)
    for (int low = 0; (low = std::getc(source)) != EOF;) {
        const int high = std::getc(source);
        if (low > 0x0F || high > 0x0F || high == EOF) {
            status = 1;
            break;
        }
        std::putc(low | high << 4, destination);
    }
#else
    for (int c = 0; (c = std::getc(source)) != EOF;) {
        std::putc(c & 0x0F, destination);
        std::putc(c >> 4, destination);
    }
#endif
    const bool read_ok = std::ferror(source) == 0;
    return std::fclose(destination) == 0 && read_ok ? status : 2;
}
