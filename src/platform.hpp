// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// What differs between Windows and POSIX, in posix/ and windows/ alike: the arguments as
// the front end takes them, the run's files (observed into the run's record, and acted on
// as decisions.hpp decides), what an ending does to the destination, and how a line reaches
// standard output or standard error. The calls come in the order their types allow:
// survey() makes the run's files, and every other call takes them.
#pragma once

#include "run_record.hpp"
#include "shown_path.hpp"

#include <cstdio>

#if !defined(_WIN32)
#include <sys/types.h>

// A 32-bit C library (glibc on i386 or armhf) opens files of 2 GiB or more only with
// 64-bit file offsets, which the build asks for with _FILE_OFFSET_BITS=64. Without them
// nybblex would fail on such files, so it must not build at all.
static_assert(sizeof(off_t) >= 8, "build with 64-bit file offsets (_FILE_OFFSET_BITS=64)");
#endif

namespace nybblex::platform {

// The arguments as the entry point gets them: UTF-16 on Windows, bytes on POSIX; and the
// text the front end takes them as: WTF-8 on Windows, the very bytes on POSIX.
#if defined(_WIN32)
using argument_char = wchar_t;
inline constexpr path_text argument_text = path_text::wtf8;
#else
using argument_char = char;
inline constexpr path_text argument_text = path_text::bytes;
#endif

// The arguments as the front end takes them, argc of them and a null after: on POSIX the
// very bytes given, on Windows the UTF-16 arguments in WTF-8. They last for the whole run.
// Every path is opened as that text: on POSIX the bytes as they are; on Windows as the
// UTF-16 name it stands for, so that no name passes through the process's ANSI code page.
[[nodiscard]] char** arguments(int argc, argument_char** argv);

// One run's two files and what it has seen of them. Only survey() makes one, so nothing
// can be opened before the run knows which standard stream may take its lines.
class run_files {
public:
    run_record seen;
    std::FILE* source = nullptr;
    std::FILE* destination = nullptr;

    [[nodiscard]] const char* destination_path() const noexcept { return destination_path_; }

private:
    const char* destination_path_ = nullptr;
    run_files() = default;
    friend run_files survey(const char* source_path, const char* destination_path);
};

// Before any file is opened: what standard output and standard error are, what the two
// names name now, and which descriptor the destination's name names, if any.
[[nodiscard]] run_files survey(const char* source_path, const char* destination_path);

// Opens the source for reading in binary mode, and sees what it is; false when it cannot
// be opened or is no source (decisions.hpp: refuse_source).
[[nodiscard]] bool open_source(run_files& run, const char* path);

// Opens the destination for writing in binary mode, as route_destination() says, as
// carefully as cp, gzip and xz open theirs: a file it creates is open to no more people than
// the source; nothing is cut before everything else the open needs has succeeded, nor
// when what was opened may be the source; the file is held against other runs until the
// run lets go of it; from the open on, an ending that the run sees leaves no part of the
// result (plan_clean_up). False when it is refused, with nothing cut. The README tells the
// rest as users meet it.
[[nodiscard]] bool open_destination(run_files& run, const char* path);

// Once the conversion is over: flushes the destination (to its device, where it is a disk)
// and closes it, and observes whether all of that succeeded, whether its name still names
// it, and whether the source kept its size and change time.
void close_destination(run_files& run);

// Lets go of the destination: kept, and then made to stay where it would go with the run
// (kept_only_at_success); or, when keep is false, left as an ending leaves it
// (plan_clean_up), with no part of the result. True when it was kept.
[[nodiscard]] bool let_go(run_files& run, bool keep);

// Writes text to channel, stdout or stderr. A Windows console gets it as UTF-16, so that
// a name outside ASCII shows as typed whatever the console's own code page is; a Windows
// file or pipe gets UTF-8, with U+FFFD for an unpaired surrogate. On POSIX, a file, a pipe
// or a terminal alike, its bytes go out as they are.
void write_to(std::FILE* channel, const char* text);

} // namespace nybblex::platform
