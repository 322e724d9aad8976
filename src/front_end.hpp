// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// The whole of one run of nybblex, as its entry point hands it the arguments.
#pragma once

namespace nybblex {

// nybblex sourcefile destinationfile: checks the arguments, opens both files, converts,
// closes, and returns the exit status, or ends the process with one when a failure is
// reported. argv[1] and argv[2] are the paths: on POSIX the bytes the program was given,
// on Windows the UTF-16 arguments in WTF-8. The program's own name, argv[0], is not read.
// The arguments are left as they are.
[[nodiscard]] int run(int argc, char** argv);

} // namespace nybblex
