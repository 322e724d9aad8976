// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// The whole of one run of nybblex or nybblepack, as the entry point hands it the
// arguments: the same arguments, files, lines and statuses either way, with the
// conversion, the usage line and the conversion's own failure told by a direction.
#pragma once

#include "nibble_streams.hpp"

#include <cstdio>

namespace nybblex {

struct direction {
    // The line that wrong use prints, its line end included.
    const char* usage;
    // What the conversion is called in the line of a source that holds no valid data:
    // "Error: Unable to VERB file SOURCE: ... !". Such a failure comes only from pack.
    const char* verb;
    stream_result (*convert)(std::FILE* source, std::FILE* destination);
};

inline constexpr direction expanding{"Syntax: nybblex sourcefile destinationfile\n", "expand",
                                     expand_nibbles};
inline constexpr direction packing{"Syntax: nybblepack sourcefile destinationfile\n", "pack",
                                   pack_nibbles};

// PROGRAM sourcefile destinationfile: checks the arguments, opens both files, converts,
// closes, and returns the exit status, or ends the process with one when a failure is
// reported. argv[1] and argv[2] are the paths: on POSIX the bytes the program was given,
// on Windows the UTF-16 arguments in WTF-8. The program's own name, argv[0], is not read.
// The arguments are left as they are.
[[nodiscard]] int run(const direction& way, int argc, char** argv);

} // namespace nybblex
