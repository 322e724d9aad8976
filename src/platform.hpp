// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// What differs between Windows and POSIX, one file per concern in posix/ and windows/
// alike: the arguments as the front end takes them (arguments.cpp), opening the files and
// a few questions about them (files.cpp), guarding the destination from its open to the
// run's end (destination_guard.cpp), and how a line reaches standard output or standard
// error (console.cpp).
#pragma once

#include <cstdio>

#if !defined(_WIN32)
#include <sys/types.h>

// A 32-bit C library (glibc on i386 or armhf) opens files of 2 GiB or more only with
// 64-bit file offsets, which the build asks for with _FILE_OFFSET_BITS=64. Without them
// nybblex would fail on such files, so it must not build at all.
static_assert(sizeof(off_t) >= 8, "build with 64-bit file offsets (_FILE_OFFSET_BITS=64)");
#endif

namespace nybblex::platform {

// The arguments as the entry point gets them: UTF-16 on Windows, bytes on POSIX.
#if defined(_WIN32)
using argument_char = wchar_t;
#else
using argument_char = char;
#endif

// The arguments as the front end takes them, argc of them and a null after: on POSIX the
// very bytes given, on Windows the UTF-16 arguments in WTF-8. They last for the whole run.
[[nodiscard]] char** arguments(int argc, argument_char** argv);

// Every path is text as the front end got it: bytes on POSIX, passed to the system as
// they are; on Windows WTF-8, opened as the UTF-16 name it stands for, so that no name
// passes through the process's ANSI code page and its "best fit" look-alikes.

// Before any file is opened: learns which of standard output and standard error the run
// was given, and which of them is certainly one of its files as their names mean them now:
// the source's, the destination's, or the very descriptor the destination names
// (/dev/stdout, /dev/fd/2). Opening the files adds what they turn out to be.
void survey_standard_streams(const char* source_path, const char* destination_path) noexcept;

// Where the run's lines go: standard output, or standard error where standard output is
// certainly one of the run's files, so that a line never lands in their data; null when
// both are, or neither was given.
[[nodiscard]] std::FILE* line_channel() noexcept;

// Opens path for reading in binary mode; null when it cannot be.
[[nodiscard]] std::FILE* open_source(const char* path);

// True when the open stream is a directory. POSIX lets fopen open a directory for
// reading and only fails at the first read; Windows refuses at the open.
[[nodiscard]] bool is_directory(std::FILE* stream) noexcept;

// True when path names the file open as the source, certainly (the same file, however the
// path is spelled and whether it reaches the file through a link or not) or likely (on
// POSIX, a stacked or network file system showing the one file under two devices). Only
// ever a reason to refuse the destination: it would be cut.
[[nodiscard]] bool may_be_the_source(std::FILE* source, const char* path) noexcept;

// Opens path for writing in binary mode as the destination of the open source, as
// carefully as cp, gzip and xz open theirs:
// - A file it creates is open to no more people than the source: on POSIX it gets the
//   source's read and write bits, a device's too (those of 0666 for a pipe or a socket),
//   less the umask; on Windows it takes its folder's permissions, as every file does.
//   An existing file keeps its own permissions, owner and links. A file made where a
//   symbolic link that led to no file leads is the run's own, as a new file is.
// - What was opened is compared with the source itself, and only then, when it is no
//   device or pipe, cut to zero length: a name that has come to mean the source since
//   it was last looked at is refused, and nothing is cut. Nothing is cut either before
//   all else that the open needs has succeeded; a file this run created for a failed
//   open is removed again.
// - The run holds the file until it ends: another run of nybblex that opens the same file
//   meanwhile, by any name that reaches the same device and inode, is refused (on POSIX a
//   lock, where the file system keeps locks; on Windows no write sharing). A device or a
//   pipe is not held. On POSIX the name must still name the file once it is held, or it is
//   opened anew.
// - From here until keep_destination() or discard_destination(), whatever ends the run
//   (Ctrl+C, a closed terminal or console, logging off, SIGTERM, a CPU-time limit, and the
//   other signals that end a process without a core dump) leaves no part of the result: a
//   file this run created is removed, an existing one is left empty, a device or a pipe is
//   left alone, and the process ends as that ending ends it.
// - A destination that names a descriptor the run was given (/dev/stdout, /dev/stderr,
//   /dev/fd/N, /proc/self/fd/N on POSIX), or that is certainly the file that standard
//   output or standard error is, is written through that descriptor: after what came
//   before, appended to under >>, and never cut or removed, as a pipe is not. One open
//   only for reading is refused.
// Null when the destination cannot be opened, may be the source, or is held by another run.
[[nodiscard]] std::FILE* open_destination(std::FILE* source, const char* path);

// True unless the destination is a file opened by its name that the name no longer names
// (someone else removed or renamed it during the run): its result would then lie under no
// name, or another. Never false for a descriptor, a device or a pipe, nor on Windows,
// where no one may remove or rename the file while the run holds it.
[[nodiscard]] bool destination_still_named() noexcept;

// True unless the source is a regular file whose size or change time differs from what
// they were when the destination was opened: then it changed under the run, as it does
// when the destination was the source in a disguise that no identity shows (a loop
// device and its backing file), and was not read whole as it was.
[[nodiscard]] bool source_unchanged(std::FILE* source) noexcept;

// The run succeeded and the destination's stream is closed: the destination is let go as
// it is.
void keep_destination();

// The run failed after the destination was opened, and its stream is closed: the
// destination is left as an ending leaves it, with no part of the result, and let go.
void discard_destination();

// Writes text to channel, stdout or stderr. A Windows console gets it as UTF-16, so that
// a name outside ASCII shows as typed whatever the console's own code page is; a Windows
// file or pipe gets UTF-8, with U+FFFD for an unpaired surrogate. On POSIX, a file, a pipe
// or a terminal alike, its bytes go out as they are.
// Not noexcept, for fputs is not nothrow in glibc's headers (src/CMakeLists.txt says why
// that matters).
void write_to(std::FILE* channel, const char* text);

} // namespace nybblex::platform
