// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// Files on POSIX: opening them, what they are, and which of the standard streams is one of
// them.

#include "platform.hpp"
#include "posix/destination_guard.hpp"
#include "posix/identity.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace nybblex::platform {

namespace {

// The source as the destination's open found it.
struct stat source_at_open = {};

// Standard output and standard error, which carry the run's lines, as the run was given
// them.
struct standard_stream {
    int descriptor;
    std::FILE* stream;
    bool given;          // open when the run began
    bool holds_run_file; // certainly the source's or the destination's file: no line there
    seen_file file;      // when given
};
standard_stream standard_streams[] = {{STDOUT_FILENO, stdout, false, false, {}},
                                      {STDERR_FILENO, stderr, false, false, {}}};

// The descriptor that the destination's name names, or -1. One the run was not given is
// either not open, and opens no destination, or the source, which is refused as such.
int named_descriptor = -1;

// Where a file made through a dangling symbolic link was made: the link's target.
char made_through_link[PATH_MAX];

// A regular file opened as the destination by its name, and the name, while it is written.
struct named_file {
    const char* path; // null when the destination is no such file
    struct stat opened;
};
named_file destination_by_name = {nullptr, {}};

// Every standard stream that is certainly file holds one of the run's files from here on.
void mark_streams_holding(const struct stat& file) noexcept {
    for (standard_stream& standard : standard_streams) {
        if (standard.given && same_identity(standard.file.info, file)) {
            standard.holds_run_file = true;
        }
    }
}

// The descriptor that path names by the system's own names for them (/dev/stdin,
// /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N), or -1. N is written as the
// system writes it: decimal digits, with no leading zero.
int descriptor_named(const char* path) noexcept {
    static constexpr const char* standard_names[] = {"/dev/stdin", "/dev/stdout", "/dev/stderr"};
    for (int descriptor = 0; descriptor < 3; ++descriptor) {
        if (std::strcmp(path, standard_names[descriptor]) == 0) {
            return descriptor;
        }
    }
    for (const char* folder : {"/dev/fd/", "/proc/self/fd/"}) {
        const std::size_t length = std::strlen(folder);
        if (std::strncmp(path, folder, length) != 0) {
            continue;
        }
        const char* digits = path + length;
        if (*digits == '\0' || (digits[0] == '0' && digits[1] != '\0')) {
            return -1;
        }
        int descriptor = 0;
        for (const char* c = digits; *c != '\0'; ++c) {
            if (*c < '0' || *c > '9' || descriptor > (INT_MAX - (*c - '0')) / 10) {
                return -1;
            }
            descriptor = descriptor * 10 + (*c - '0');
        }
        return descriptor;
    }
    return -1;
}

// Not noexcept, as the functions below that call open() or close() (src/CMakeLists.txt
// says why).
//
// Makes the file that path, a symbolic link that leads to no file, leads to, through any
// further link, as an open for writing always did: the link stays, and the file is this
// run's own, made where the link led and not found there. *made is its name then.
int create_where_link_leads(const char* path, int flags, mode_t mode, const char** made) {
    constexpr int most_links = 40; // as the system follows at most
    char current[PATH_MAX];
    char target[PATH_MAX];
    const std::size_t path_length = std::strlen(path);
    if (path_length >= sizeof current) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(current, path, path_length + 1);
    for (int link = 0; link < most_links; ++link) {
        const ssize_t length = readlink(current, target, sizeof target);
        if (length < 0) {
            // No link any more: something was put there meanwhile, which is not this run's.
            return errno == EINVAL ? open(current, flags) : -1;
        }
        // A relative target is relative to the link's own folder.
        const char* const slash = std::strrchr(current, '/');
        const std::size_t folder = target[0] == '/' || slash == nullptr
                                       ? 0
                                       : static_cast<std::size_t>(slash - current) + 1;
        if (folder + static_cast<std::size_t>(length) >= sizeof made_through_link) {
            errno = ENAMETOOLONG;
            return -1;
        }
        std::memcpy(made_through_link, current, folder);
        std::memcpy(made_through_link + folder, target, static_cast<std::size_t>(length));
        made_through_link[folder + static_cast<std::size_t>(length)] = '\0';
        const int descriptor = open(made_through_link, flags | O_CREAT | O_EXCL, mode);
        if (descriptor >= 0 || errno != EEXIST) {
            *made = made_through_link;
            return descriptor;
        }
        std::memcpy(current, made_through_link, std::strlen(made_through_link) + 1);
    }
    errno = ELOOP;
    return -1;
}

// Opens path for writing without cutting it, with the ending signals blocked but while
// waiting for an existing file to open, when the caller's own mask, outside, applies.
// *made is the name under which this run made the file, or null when it found the file:
// only a file it made may a clean-up remove.
int open_uncut(const char* path, mode_t mode, const sigset_t& outside, const char** made) {
    constexpr int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC;
    int descriptor = open(path, flags | O_CREAT | O_EXCL, mode);
    *made = descriptor >= 0 ? path : nullptr;
    if (descriptor >= 0 || errno != EEXIST) {
        return descriptor;
    }
    // The endings are let through while an existing file opens: a FIFO waits here for its
    // reader, and Ctrl+C must still end that wait. Nothing is cut yet.
    sigset_t inside;
    sigprocmask(SIG_SETMASK, &outside, &inside);
    descriptor = open(path, flags);
    sigprocmask(SIG_SETMASK, &inside, nullptr);
    if (descriptor < 0 && errno == ENOENT) {
        descriptor = create_where_link_leads(path, flags, mode, made);
    }
    return descriptor;
}

// True when path still names the very file open as opened: not removed or replaced since.
bool still_named(const char* path, const struct stat& opened) noexcept {
    struct stat named = {};
    return stat(path, &named) == 0 && same_identity(named, opened);
}

// The destination written through descriptor, one that the run was given, as the shell
// set it up: after what came before, appended to under >>, and never cut or removed, as
// a pipe is not. One open only for reading is no destination: fdopen refuses it. No
// standard stream that is this file carries a line from here on.
std::FILE* written_through(int descriptor, const struct stat& file) {
    const int own = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
        return nullptr;
    }
    std::FILE* const stream = fdopen(own, "wb");
    if (stream == nullptr) {
        // A failed fdopen leaves the descriptor open; cppcheck 2.17 takes it as closed.
        // cppcheck-suppress doubleFree
        close(own);
        return nullptr;
    }
    mark_streams_holding(file);
    return stream;
}

// Closes what the open of the destination got, having let it go, for an open that failed.
void give_up(int descriptor) {
    give_up_destination();
    close(descriptor);
}

// Holds named, a regular file that path names, against other runs, through a description
// of the guard's own that path opens; false when another run holds it. Where path opens no
// such description, the file goes unheld, as on a file system that keeps no locks.
bool hold_through_name(const char* path, const struct stat& named) {
    const int descriptor = open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    struct stat opened = {};
    if (descriptor < 0) {
        return true;
    }
    if (fstat(descriptor, &opened) != 0 || !same_identity(opened, named)) {
        close(descriptor);
        return true;
    }
    remember_destination(descriptor, nullptr);
    const bool held = take_hold(opened) == hold_outcome::held;
    if (held) {
        close(descriptor); // the guard keeps its own
    } else {
        give_up(descriptor);
    }
    return held;
}

// A destination that names a descriptor the run was given (/dev/stdout, /dev/fd/5):
// opened anew through its name, the file would be cut, or written from the wrong place,
// so it is written through that descriptor.
std::FILE* open_named_descriptor(const seen_file& source, const char* path) {
    seen_file named = {};
    if (!see(named_descriptor, named) || likely_same_file(named, source) ||
        (S_ISREG(named.info.st_mode) && !hold_through_name(path, named.info))) {
        return nullptr;
    }
    std::FILE* const stream = written_through(named_descriptor, named.info);
    if (stream == nullptr) {
        give_up_destination();
    }
    return stream;
}

// What an attempt to open the destination by its name came to.
struct attempt {
    std::FILE* stream;
    bool again; // the name no longer named the file by the time it was held: try once more
};

// One attempt to open the destination by its name. Everything that can fail is done before
// the cut, which comes last: a run that cannot write cuts nothing.
attempt open_once(const seen_file& source, const char* path, mode_t mode, const sigset_t& outside) {
    const char* made = nullptr;
    const int descriptor = open_uncut(path, mode, outside, &made);
    if (descriptor < 0) {
        return {nullptr, false};
    }
    remember_destination(descriptor, made);
    seen_file opened = {};
    // The name was compared with the source before; it may mean another file by now.
    if (!see(descriptor, opened) || likely_same_file(opened, source) ||
        take_hold(opened.info) != hold_outcome::held) {
        give_up(descriptor);
        return {nullptr, false};
    }
    const bool regular = S_ISREG(opened.info.st_mode);
    // Held, the file may still have lost its name meanwhile (another run that made it
    // removed it as it ended): writing it then would leave a result no name holds.
    if (regular && !still_named(path, opened.info)) {
        give_up(descriptor);
        return {nullptr, true};
    }
    const auto* const standard =
        std::find_if(std::begin(standard_streams), std::end(standard_streams),
                     [&](const standard_stream& given) {
                         return given.given && same_identity(given.file.info, opened.info);
                     });
    if (standard != std::end(standard_streams)) {
        close(descriptor); // the guard keeps its own, holding the file
        std::FILE* const stream = written_through(standard->descriptor, opened.info);
        if (stream == nullptr) {
            give_up_destination();
        }
        return {stream, false};
    }
    // A standard stream that may be this very file, seen through a stacked or network
    // mount, is not certainly it, to be written through, nor certainly not, to be cut.
    if (std::any_of(std::begin(standard_streams), std::end(standard_streams),
                    [&](const standard_stream& given) {
                        return given.given && likely_same_file(given.file, opened);
                    })) {
        give_up(descriptor);
        return {nullptr, false};
    }
    std::FILE* const stream = fdopen(descriptor, "wb");
    if (stream != nullptr && (!regular || ftruncate(descriptor, 0) == 0)) {
        arm();
        destination_by_name = {regular ? path : nullptr, opened.info};
        return {stream, false};
    }
    if (stream != nullptr) {
        give_up_destination();
        std::fclose(stream); // and the descriptor with it
        return {nullptr, false};
    }
    give_up(descriptor);
    return {nullptr, false};
}

// open_destination by the destination's name, with the ending signals blocked.
std::FILE* open_by_name(const seen_file& source, const char* path, const sigset_t& outside) {
    // The source's read and write bits, never execute, set-id or sticky; open() takes
    // the umask off. A device's data is as private as a file's, as cp keeps it; only a
    // pipe's or a socket's own mode says nothing of the data in it.
    const mode_t source_mode = source.info.st_mode;
    const bool holds_data = S_ISREG(source_mode) || S_ISBLK(source_mode) || S_ISCHR(source_mode);
    const mode_t mode = holds_data ? (source_mode & 0666U) : mode_t{0666};
    constexpr int attempts = 3;
    for (int tried = 0; tried < attempts; ++tried) {
        const attempt outcome = open_once(source, path, mode, outside);
        if (!outcome.again) {
            return outcome.stream;
        }
    }
    return nullptr;
}

} // namespace

void survey_standard_streams(const char* source_path, const char* destination_path) noexcept {
    named_descriptor = descriptor_named(destination_path);
    struct stat source = {};
    struct stat destination = {};
    const bool source_known = stat(source_path, &source) == 0;
    const bool destination_known = stat(destination_path, &destination) == 0;
    for (standard_stream& standard : standard_streams) {
        standard.given = see(standard.descriptor, standard.file);
        standard.holds_run_file =
            standard.given &&
            (standard.descriptor == named_descriptor ||
             (source_known && same_identity(standard.file.info, source)) ||
             (destination_known && same_identity(standard.file.info, destination)));
    }
}

std::FILE* line_channel() noexcept {
    // A plain loop: std::find_if, which is not noexcept, could cost Clang an exception
    // table here (src/CMakeLists.txt says why that matters).
    for (const standard_stream& standard : standard_streams) {
        // cppcheck-suppress useStlAlgorithm
        if (standard.given && !standard.holds_run_file) {
            return standard.stream;
        }
    }
    return nullptr;
}

std::FILE* open_source(const char* path) {
    std::FILE* const source = std::fopen(path, "rb");
    struct stat info = {};
    if (source != nullptr && fstat(fileno(source), &info) == 0) {
        mark_streams_holding(info);
    }
    return source;
}

bool is_directory(std::FILE* stream) noexcept {
    struct stat info = {};
    return fstat(fileno(stream), &info) == 0 && S_ISDIR(info.st_mode);
}

bool may_be_the_source(std::FILE* source, const char* path) noexcept {
    seen_file open_file = {};
    seen_file named_file = {};
    // stat follows symbolic links, so a link to the open file compares equal too.
    return see(fileno(source), open_file) && see(path, named_file) &&
           likely_same_file(open_file, named_file);
}

std::FILE* open_destination(std::FILE* source, const char* path) {
    seen_file source_file = {};
    if (!see(fileno(source), source_file)) {
        return nullptr;
    }
    source_at_open = source_file.info;
    sigset_t outside;
    block_endings(&outside);
    std::FILE* const stream = named_descriptor >= 0 ? open_named_descriptor(source_file, path)
                                                    : open_by_name(source_file, path, outside);
    unblock_endings(outside);
    return stream;
}

bool destination_still_named() noexcept {
    return destination_by_name.path == nullptr ||
           still_named(destination_by_name.path, destination_by_name.opened);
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
