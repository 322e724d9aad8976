// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// The entry point on Windows. The arguments are taken as Windows keeps them, in UTF-16:
// the narrow ones that main() would get pass through the process's ANSI code page, which
// only Windows 10 version 1903 and later let the manifest make UTF-8; elsewhere a name
// outside that code page arrives as "?" or as a look-alike ("best fit": a fullwidth a
// becomes a), and another file than the one named would be opened. Each argument goes to
// the front end in WTF-8, which keeps even an unpaired surrogate, and the platform files
// turn it back into the very same UTF-16 name when they open it.

#include "front_end.hpp"
#include "windows/wide.hpp"

#include <cstddef>
#include <cstdlib>

int wmain(int argc, wchar_t** argv) {
    // Converted once, and kept for the whole run, as arguments are.
    char** const arguments =
        static_cast<char**>(std::calloc(static_cast<std::size_t>(argc) + 1, sizeof(char*)));
    static char unconverted[] = "";
    for (int i = 0; i < argc && arguments != nullptr; ++i) {
        char* const converted =
            nybblex::platform::narrow(argv[i], nybblex::lone_surrogates::keep).release();
        // Without memory for a few names, a name opens no file, so none is touched.
        arguments[i] = converted != nullptr ? converted : unconverted;
    }
    if (arguments == nullptr) {
        // run() reads argv[1] and argv[2] only when argc is 3.
        static char* none[] = {unconverted, unconverted, unconverted, nullptr};
        return nybblex::run(argc, none);
    }
    return nybblex::run(argc, arguments);
}
