// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// Files on POSIX: opening them, and what they are.

#include "platform.hpp"
#include "posix/destination_guard.hpp"
#include "posix/identity.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nybblex::platform {

namespace {

// The source as the destination's open found it.
struct stat source_at_open = {};

// True when what was opened, as descriptor, is the file, pipe or device that standard
// output already is. A run started with standard output closed gets that very number for
// the destination, which is then no standard output of the caller's.
bool is_standard_output(int descriptor, const struct stat& opened) noexcept {
    struct stat output = {};
    return descriptor != STDOUT_FILENO && fstat(STDOUT_FILENO, &output) == 0 &&
           same_file(output, opened);
}

// Not noexcept, as the functions below that call open() or close() (src/CMakeLists.txt
// says why).
//
// Opens path for writing without cutting it, with the ending signals blocked but while
// waiting for an existing file to open, when the caller's own mask, outside, applies.
// *created tells whether this run made the file, under this very name: only then may a
// clean-up remove it.
int open_uncut(const char* path, mode_t mode, const sigset_t& outside, bool* created) {
    constexpr int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC;
    int descriptor = open(path, flags | O_CREAT | O_EXCL, mode);
    *created = descriptor >= 0;
    if (descriptor >= 0 || errno != EEXIST) {
        return descriptor;
    }
    // The endings are let through while an existing file opens: a FIFO waits here for its
    // reader, and Ctrl+C must still end that wait. Nothing is cut yet.
    sigset_t inside;
    sigprocmask(SIG_SETMASK, &outside, &inside);
    descriptor = open(path, flags);
    if (descriptor < 0 && errno == ENOENT) {
        // A symbolic link to a file that does not exist yet: it is made through the link,
        // as an open for writing always did, and the link stays.
        descriptor = open(path, flags | O_CREAT, mode);
    }
    sigprocmask(SIG_SETMASK, &inside, nullptr);
    return descriptor;
}

// open_destination with the ending signals blocked. Everything that can fail is done
// before the cut, which comes last: a run that cannot write cuts nothing.
std::FILE* open_blocked(std::FILE* source, const char* path, const sigset_t& outside) {
    struct stat source_info = {};
    if (fstat(fileno(source), &source_info) != 0) {
        return nullptr;
    }
    source_at_open = source_info;
    // The source's read and write bits, never execute, set-id or sticky; open() takes
    // the umask off. A device's data is as private as a file's, as cp keeps it; only a
    // pipe's or a socket's own mode says nothing of the data in it.
    const bool holds_data = S_ISREG(source_info.st_mode) || S_ISBLK(source_info.st_mode) ||
                            S_ISCHR(source_info.st_mode);
    const mode_t mode = holds_data ? (source_info.st_mode & 0666U) : mode_t{0666};

    bool created = false;
    const int descriptor = open_uncut(path, mode, outside, &created);
    if (descriptor < 0) {
        return nullptr;
    }
    remember_destination(descriptor, path, created);
    struct stat opened = {};
    // The name was compared with the source before; it may mean another file by now.
    const bool other_file = fstat(descriptor, &opened) == 0 && !same_file(opened, source_info);
    if (other_file && take_hold(opened) == hold_outcome::held) {
        if (is_standard_output(descriptor, opened)) {
            // /dev/stdout and its like: standard output as the shell set it up, appending
            // under >> and after what came before, is written as it is. It is held against
            // other runs as any destination, through the guard's own descriptor, but never
            // armed: no ending cuts or removes it.
            close(descriptor);
            return stdout;
        }
        std::FILE* const stream = fdopen(descriptor, "wb");
        if (stream != nullptr && (!S_ISREG(opened.st_mode) || ftruncate(descriptor, 0) == 0)) {
            arm();
            return stream;
        }
        if (stream != nullptr) {
            give_up_destination();
            std::fclose(stream); // and the descriptor with it
            return nullptr;
        }
    }
    give_up_destination();
    // fdopen did not take the descriptor, if it was called at all.
    // cppcheck-suppress doubleFree
    close(descriptor);
    return nullptr;
}

} // namespace

std::FILE* open_source(const char* path) {
    return std::fopen(path, "rb");
}

bool is_directory(std::FILE* stream) noexcept {
    struct stat info = {};
    return fstat(fileno(stream), &info) == 0 && S_ISDIR(info.st_mode);
}

bool is_same_file(std::FILE* stream, const char* path) noexcept {
    struct stat open_file = {};
    struct stat named_file = {};
    // stat follows symbolic links, so a link to the open file compares equal too.
    return fstat(fileno(stream), &open_file) == 0 && stat(path, &named_file) == 0 &&
           same_file(open_file, named_file);
}

bool standard_output_is_either(std::FILE* source, const char* destination_path) noexcept {
    struct stat output = {};
    struct stat other = {};
    if (fstat(STDOUT_FILENO, &output) != 0) {
        return false;
    }
    return (fstat(fileno(source), &other) == 0 && same_file(output, other)) ||
           (stat(destination_path, &other) == 0 && same_file(output, other));
}

std::FILE* open_destination(std::FILE* source, const char* path) {
    sigset_t outside;
    block_endings(&outside);
    std::FILE* const stream = open_blocked(source, path, outside);
    unblock_endings(outside);
    return stream;
}

bool source_unchanged(std::FILE* source) noexcept {
    struct stat now = {};
    if (!S_ISREG(source_at_open.st_mode)) {
        return true; // a pipe or a device: no size or time tells of a change
    }
    return fstat(fileno(source), &now) == 0 && now.st_size == source_at_open.st_size &&
           same_time(changed(now), changed(source_at_open));
}

} // namespace nybblex::platform
