// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// On POSIX, arguments and file names are bytes, and the front end takes them as they are:
// whatever bytes name a file open that very file.

#include "platform.hpp"

namespace nybblex::platform {

char** arguments(int /*argc*/, argument_char** argv) {
    return argv;
}

} // namespace nybblex::platform
