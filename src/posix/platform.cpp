// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers

#include "platform.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nybblex::platform {

namespace {

bool same_identity(const struct stat& a, const struct stat& b) noexcept {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// What the signal handler needs to know of the destination while it is being written.
// Filled in while the signals that read it are blocked, so the handler never sees it
// half written; `armed` says whether it holds a destination at all.
struct guarded_destination {
    const char* path;
    struct stat opened; // what the descriptor is: its identity, and whether it can be cut
    int descriptor;
    bool created; // by this run, under this very name
};
guarded_destination guarded{};
volatile std::sig_atomic_t armed = 0;

// Ctrl+C, kill's default, and a terminal closing under the run.
constexpr int interruptions[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t interruption_set() noexcept {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal_number : interruptions) {
        sigaddset(&set, signal_number);
    }
    return set;
}

// Removes path if it still names the very file this run created, and not a link to it
// nor another file put in its place since. Safe in a signal handler.
void remove_if_still_ours(const char* path, const struct stat& created) noexcept {
    struct stat named = {};
    if (lstat(path, &named) == 0 && same_identity(named, created)) {
        unlink(path);
    }
}

// Only async-signal-safe calls: the main thread may be anywhere, inside stdio included.
// Its buffered output is never flushed, since the process ends by the signal.
void on_interruption(int signal_number) {
    if (armed != 0) {
        // A regular file can be cut; a device or a pipe never.
        if (S_ISREG(guarded.opened.st_mode)) {
            // Should this fail, nothing else could be done about it here.
            [[maybe_unused]] const int cut = ftruncate(guarded.descriptor, 0);
        }
        if (guarded.created) {
            remove_if_still_ours(guarded.path, guarded.opened);
        }
    }
    // Ending by the signal itself, with its default action, tells the caller (a shell
    // shows 130 for Ctrl+C) and stops a shell loop as it would for any program. The
    // signal stays blocked until the handler returns, and then ends the process.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

void guard_against_interruptions() noexcept {
    // A file-size limit (ulimit -f) then makes a write fail with EFBIG, reported like a
    // full disk, instead of killing the run with SIGXFSZ.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, nullptr);

    struct sigaction action = {};
    action.sa_handler = on_interruption;
    action.sa_mask = interruption_set(); // one clean-up at a time
    for (const int signal_number : interruptions) {
        // A signal ignored from the start (nohup; a script's background job) stays
        // ignored, as the one who started the run asked.
        struct sigaction inherited = {};
        if (sigaction(signal_number, nullptr, &inherited) == 0 && inherited.sa_handler != SIG_IGN) {
            sigaction(signal_number, &action, nullptr);
        }
    }
}

// Not noexcept, as the two below: open() and close() are thread cancellation points, which
// glibc's headers do not declare nothrow, and a noexcept function calling them would need
// the C++ runtime library's exception support, which costs every run its loading.
//
// Opens path for writing without cutting it, with the interruptions blocked but while
// waiting for an existing file to open, when the caller's own mask, outside, applies.
// *created tells whether this run made the file, under this very name: only then may an
// interruption remove it.
int open_uncut(const char* path, mode_t mode, const sigset_t& outside, bool* created) {
    constexpr int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC;
    int descriptor = open(path, flags | O_CREAT | O_EXCL, mode);
    *created = descriptor >= 0;
    if (descriptor >= 0 || errno != EEXIST) {
        return descriptor;
    }
    // The interruptions are let through while an existing file opens: a FIFO waits here
    // for its reader, and Ctrl+C must still end that wait. Nothing is cut yet.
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

// open_destination with the interruptions blocked: the file is never made, cut or
// handed on without the handler knowing of it.
std::FILE* open_guarded(std::FILE* source, const char* path, const sigset_t& outside) {
    struct stat source_info = {};
    if (fstat(fileno(source), &source_info) != 0) {
        return nullptr;
    }
    // The source's read and write bits, never execute, set-id or sticky; open() takes
    // the umask off. A pipe's or a device's own mode says nothing of the data in it.
    const mode_t mode = S_ISREG(source_info.st_mode) ? (source_info.st_mode & 0666U) : mode_t{0666};

    bool created = false;
    const int descriptor = open_uncut(path, mode, outside, &created);
    if (descriptor < 0) {
        return nullptr;
    }
    struct stat opened = {};
    std::FILE* stream = nullptr;
    // The name was compared with the source before; it may mean another file by now.
    if (fstat(descriptor, &opened) == 0 && !same_identity(opened, source_info) &&
        (!S_ISREG(opened.st_mode) || ftruncate(descriptor, 0) == 0)) {
        stream = fdopen(descriptor, "wb");
    }
    if (stream == nullptr) {
        if (created) {
            remove_if_still_ours(path, opened);
        }
        // fdopen did not take the descriptor, if it was called at all.
        // cppcheck-suppress doubleFree
        close(descriptor);
        return nullptr;
    }
    guarded = {path, opened, descriptor, created};
    armed = 1;
    return stream;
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
           same_identity(open_file, named_file);
}

std::FILE* open_destination(std::FILE* source, const char* path) {
    guard_against_interruptions();
    const sigset_t blocked = interruption_set();
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &blocked, &previous);
    std::FILE* const stream = open_guarded(source, path, previous);
    // A signal that came meanwhile is handled here, with the destination known.
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return stream;
}

void keep_destination() noexcept {
    armed = 0;
}

void write_to_stdout(const char* text) {
    std::fputs(text, stdout);
}

} // namespace nybblex::platform
