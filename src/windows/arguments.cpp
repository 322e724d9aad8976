// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// On Windows the arguments are taken as Windows keeps them, in UTF-16: the narrow ones
// that main() would get pass through the process's ANSI code page, which only Windows 10
// version 1903 and later let the manifest make UTF-8; elsewhere a name outside that code
// page arrives as "?" or as a look-alike ("best fit": a fullwidth a becomes a), and
// another file than the one named would be opened. Each argument goes to the front end in
// WTF-8, which keeps even an unpaired surrogate, and files.cpp turns it back into the very
// same UTF-16 name when it opens it.

#include "platform.hpp"
#include "windows/wide.hpp"

#include <cstddef>
#include <cstdlib>

namespace nybblex::platform {

char** arguments(int argc, argument_char** argv) {
    // Converted once, and kept for the whole run, as arguments are.
    char** const converted_arguments =
        static_cast<char**>(std::calloc(static_cast<std::size_t>(argc) + 1, sizeof(char*)));
    static char unconverted[] = "";
    if (converted_arguments == nullptr) {
        // The front end reads argv[1] and argv[2] only when argc is 3.
        static char* none[] = {unconverted, unconverted, unconverted, nullptr};
        return none;
    }
    for (int i = 0; i < argc; ++i) {
        char* const converted = narrow(argv[i], lone_surrogates::keep).release();
        // Without memory for a few names, a name opens no file, so none is touched.
        converted_arguments[i] = converted != nullptr ? converted : unconverted;
    }
    return converted_arguments;
}

} // namespace nybblex::platform
