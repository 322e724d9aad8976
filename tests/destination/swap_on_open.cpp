// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// Preloaded into the program under test (LD_PRELOAD), it stands for another program that
// changes a name in a shared folder at the worst moment. The first time the program opens
// the path NYBBLEX_SWAP_PATH, the file or symbolic link NYBBLEX_SWAP_LINK is first renamed
// onto that path: after the program last looked at the name, and before its open goes
// ahead. With NYBBLEX_SWAP_AT_UNNAMED set, that happens instead when the program first makes
// a file with no name (O_TMPFILE), which it would name at its success. And with
// NYBBLEX_NO_UNNAMED set, no file with no name can be made, as on a file system without
// them (vfat, NFS). Every way glibc offers to open a file by name is covered, so that any
// build meets it. Built without 64-bit file offsets and fortification, which would rename
// or wrap the functions defined here.

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>

namespace {

void swap_if_watched(const char* path, bool unnamed = false) {
    static bool swapped = false;
    const char* const watched = std::getenv("NYBBLEX_SWAP_PATH");
    const char* const link = std::getenv("NYBBLEX_SWAP_LINK");
    const bool at_unnamed = std::getenv("NYBBLEX_SWAP_AT_UNNAMED") != nullptr;
    if (!swapped && watched != nullptr && link != nullptr &&
        (at_unnamed ? unnamed : std::strcmp(path, watched) == 0)) {
        swapped = true;
        std::rename(link, watched);
    }
}

// The function of that name that the shim stands in front of.
template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using open_function = int (*)(const char*, int, ...);
using checked_open_function = int (*)(const char*, int);
using fopen_function = std::FILE* (*)(const char*, const char*);

// open's third argument exists only when a file may be made.
mode_t mode_argument(int flags, va_list arguments) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(arguments, mode_t) : 0;
}

int open_after_swap(const char* name, const char* path, int flags, mode_t mode) {
    const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
    if (unnamed && std::getenv("NYBBLEX_NO_UNNAMED") != nullptr) {
        errno = EOPNOTSUPP;
        return -1;
    }
    swap_if_watched(path, unnamed);
    return next<open_function>(name)(path, flags, mode);
}

} // namespace

// The C library's own names and declarations, which its headers spell their own way.
// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name,bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" {

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return open_after_swap("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return open_after_swap("open64", path, flags, mode);
}

// What a fortified open() without a mode calls.
int __open_2(const char* path, int flags) {
    swap_if_watched(path);
    return next<checked_open_function>("__open_2")(path, flags);
}

int __open64_2(const char* path, int flags) {
    swap_if_watched(path);
    return next<checked_open_function>("__open64_2")(path, flags);
}

std::FILE* fopen(const char* path, const char* mode) {
    swap_if_watched(path);
    return next<fopen_function>("fopen")(path, mode);
}

std::FILE* fopen64(const char* path, const char* mode) {
    swap_if_watched(path);
    return next<fopen_function>("fopen64")(path, mode);
}

} // extern "C"
// NOLINTEND(readability-inconsistent-declaration-parameter-name,bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
