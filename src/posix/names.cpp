// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers

#include "posix/names.hpp"

#include <climits>
#include <cstddef>
#include <cstring>
#include <initializer_list>

namespace nybblex::platform {

int descriptor_named(const char* path) noexcept {
    static constexpr const char* standard_names[] = {"/dev/stdin", "/dev/stdout", "/dev/stderr"};
    // The index in standard_names is the descriptor itself: "/dev/stderr" matches at 2 and returns
    // 2.
    for (int descriptor = 0; descriptor < 3; ++descriptor) {
        if (std::strcmp(path, standard_names[descriptor]) == 0) {
            return descriptor;
        }
    }
    for (const char* folder : {"/dev/fd/", "/proc/self/fd/"}) {
        const std::size_t length = std::strlen(folder);
        if (std::strncmp(path, folder, length) != 0) {
            continue;
        }
        const char* digits = path + length;
        // An empty N, as in "/dev/fd/", or a leading zero, as in "/dev/fd/07", gives -1; a lone
        // "0" passes, since the byte after it is the terminator.
        if (*digits == '\0' || (digits[0] == '0' && digits[1] != '\0')) {
            return -1;
        }
        int descriptor = 0;
        for (const char* c = digits; *c != '\0'; ++c) {
            // The check comes before the multiply, so it never overflows: at 214748364 a digit 7
            // still fits (INT_MAX), but 8 gives -1.
            if (*c < '0' || *c > '9' || descriptor > (INT_MAX - (*c - '0')) / 10) {
                return -1;
            }
            descriptor = descriptor * 10 + (*c - '0');
        }
        return descriptor;
    }
    return -1;
}

} // namespace nybblex::platform
