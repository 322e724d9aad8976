// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// The run's files on POSIX: each step observes into the run's record, and goes on as the
// decisions say.

#include "decisions.hpp"
#include "platform.hpp"
#include "posix/endings.hpp"
#include "posix/names.hpp"
#include "posix/observe.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nybblex::platform {

namespace {

given_stream given(int descriptor) {
    given_stream stream;
    stream.file = observed(descriptor);
    stream.given = stream.file.seen;
    stream.terminal = stream.given && isatty(descriptor) != 0;
    const int flags = fcntl(descriptor, F_GETFL);
    stream.writable = flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
    stream.appending = flags >= 0 && (flags & O_APPEND) != 0;
    return stream;
}

// The destination as an open by its name got it, not cut yet.
struct opened_by_name {
    int descriptor = -1;
    reach how = reach::none;
    char made[PATH_MAX] = {}; // the name this run made it under; empty when it found it
};

// Copies name into to; false, with to left empty, where it does not fit.
bool copy_name(char (&to)[PATH_MAX], const char* name) noexcept {
    const std::size_t length = std::strlen(name);
    to[0] = '\0';
    if (length >= sizeof to) {
        return false;
    }
    std::memcpy(to, name, length + 1);
    return true;
}

// Makes the file that path, a symbolic link that leads to no file, leads to, through any
// further link, as an open for writing always did: the link stays, and the file is this
// run's own, made where the link led and not found there.
void make_where_link_leads(const char* path, int flags, mode_t mode, opened_by_name& opened) {
    constexpr int most_links = 40; // as the system follows at most
    char current[PATH_MAX];
    char target[PATH_MAX];
    const std::size_t path_length = std::strlen(path);
    if (path_length >= sizeof current) {
        return;
    }
    std::memcpy(current, path, path_length + 1);
    for (int link = 0; link < most_links; ++link) {
        const ssize_t length = readlink(current, target, sizeof target);
        if (length < 0) {
            // No link any more: something was put there meanwhile, which is not this run's.
            opened.made[0] = '\0';
            if (errno == EINVAL) {
                opened.descriptor = open(current, flags);
                opened.how = reach::found;
            }
            return;
        }
        // A relative target is relative to the link's own folder.
        const char* const slash = std::strrchr(current, '/');
        const std::size_t folder = target[0] == '/' || slash == nullptr
                                       ? 0
                                       : static_cast<std::size_t>(slash - current) + 1;
        if (folder + static_cast<std::size_t>(length) >= sizeof opened.made) {
            return;
        }
        std::memcpy(opened.made, current, folder);
        std::memcpy(opened.made + folder, target, static_cast<std::size_t>(length));
        opened.made[folder + static_cast<std::size_t>(length)] = '\0';
        opened.descriptor = open(opened.made, flags | O_CREAT | O_EXCL, mode);
        if (opened.descriptor >= 0 || errno != EEXIST) {
            opened.how = reach::made_at_link;
            return;
        }
        copy_name(current, opened.made);
    }
}

#if defined(O_TMPFILE)
// The name that a file made at path would have: path where it names nothing, or where a
// symbolic link that leads to no file leads, through any further link; false where it
// names a file (or something else), or its links go on too long.
bool name_to_make(const char* path, char (&name)[PATH_MAX]) {
    constexpr int most_links = 40; // as the system follows at most
    if (path[0] == '\0' || !copy_name(name, path)) {
        return false;
    }
    for (int link = 0; link < most_links; ++link) {
        struct stat info = {};
        if (lstat(name, &info) != 0) {
            return errno == ENOENT;
        }
        char target[PATH_MAX];
        const ssize_t length = S_ISLNK(info.st_mode) ? readlink(name, target, sizeof target) : -1;
        // A relative target is relative to the link's own folder.
        const char* const slash = std::strrchr(name, '/');
        const std::size_t folder = length <= 0 || target[0] == '/' || slash == nullptr
                                       ? 0
                                       : static_cast<std::size_t>(slash - name) + 1;
        if (length <= 0 || folder + static_cast<std::size_t>(length) >= sizeof name) {
            return false;
        }
        std::memcpy(name + folder, target, static_cast<std::size_t>(length));
        name[folder + static_cast<std::size_t>(length)] = '\0';
    }
    return false;
}

// A file with no name, in the folder that name would be in, for the run to name at its
// success: whatever ends the run before that, SIGKILL included, the system frees it, and no
// name ever shows a part of the result. Only where the folder's file system makes such
// files (not NFS, vfat or some FUSE file systems, nor kernels before 3.11), and where
// /proc/self/fd names it, by which the run will name it; -1 elsewhere.
int make_unnamed(const char* name, mode_t mode) {
    char folder[PATH_MAX];
    const char* const slash = std::strrchr(name, '/');
    if (slash != nullptr && slash[1] == '\0') {
        return -1; // a folder's name
    }
    const std::size_t length = slash == nullptr ? 0 : static_cast<std::size_t>(slash - name);
    if (slash == nullptr) {
        copy_name(folder, ".");
    } else {
        std::memcpy(folder, name, length);
        folder[length == 0 ? 1 : length] = '\0'; // "/" for a file in the root folder
    }
    const int descriptor = open(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (descriptor < 0) {
        return -1;
    }
    const seen_file made = observed(descriptor);
    if (!certainly_same(made, observed(name_of_descriptor(descriptor).text))) {
        close(descriptor);
        return -1;
    }
    return descriptor;
}
#endif

// Opens path for writing without cutting it, with the endings held off but while waiting
// for an existing file to open, when the caller's own mask, outside, applies.
opened_by_name open_uncut(const char* path, mode_t mode, const sigset_t& outside) {
    constexpr int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC;
    opened_by_name opened;
#if defined(O_TMPFILE)
    if (name_to_make(path, opened.made)) {
        opened.descriptor = make_unnamed(opened.made, mode);
        if (opened.descriptor >= 0) {
            opened.how = reach::made_until_success;
            return opened;
        }
    }
    opened.made[0] = '\0';
#endif
    opened.descriptor = open(path, flags | O_CREAT | O_EXCL, mode);
    if (opened.descriptor >= 0) {
        opened.how = reach::made;
        copy_name(opened.made, path);
        return opened;
    }
    if (errno != EEXIST) {
        return opened;
    }
    // The endings are let through while an existing file opens: a FIFO waits here for its
    // reader, and Ctrl+C must still end that wait. Nothing is cut yet.
    sigset_t inside;
    sigprocmask(SIG_SETMASK, &outside, &inside);
    opened.descriptor = open(path, flags);
    sigprocmask(SIG_SETMASK, &inside, nullptr);
    opened.how = reach::found;
    if (opened.descriptor < 0 && errno == ENOENT) {
        make_where_link_leads(path, flags, mode, opened);
    }
    return opened;
}

enum class lock_kind : unsigned char { reading, writing };

hold held_or_not(int locked) {
    if (locked == 0) {
        return hold::held;
    }
    return errno == EAGAIN || errno == EACCES ? hold::held_by_another : hold::none;
}

// A lock on the whole file, owned by the open file description, so that it lasts until
// every descriptor of that description is closed, whatever name another run opened the
// file by: a run reads its source under a shared lock and writes its destination under an
// exclusive one, so that no run reads what another is writing, nor writes what another is
// reading. Any failure but a lock held by another says that this file system keeps no
// such locks (some network file systems): the run goes on unheld, as runs before locking did.
hold lock_whole_file(int descriptor, lock_kind kind) {
#if defined(F_OFD_SETLK)
    struct flock whole = {};
    whole.l_type = kind == lock_kind::writing ? F_WRLCK : F_RDLCK;
    whole.l_whence = SEEK_SET;
    if (fcntl(descriptor, F_OFD_SETLK, &whole) == 0) {
        return hold::held;
    }
    const bool held = errno == EAGAIN || errno == EACCES;
#else
    // flock() locks are owned by the open file description as well.
    if (flock(descriptor, (kind == lock_kind::writing ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) {
        return hold::held;
    }
    const bool held = errno == EWOULDBLOCK;
#endif
    return held ? hold::held_by_another : hold::none;
}

// Holds the regular file open as descriptor against other runs, into destination.held, and
// returns a descriptor of its own, through which the guard keeps holding it once the
// stream is closed; -1 when another run holds it or no descriptor could be had.
int take_hold(int descriptor, destination_record& destination) {
    destination.held = lock_whole_file(descriptor, lock_kind::writing);
    return destination.held == hold::held_by_another ? -1 : fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
}

// An open that got the file but goes no further: what it made is removed where
// plan_clean_up says so, and what it got is closed.
void undo_open(const destination_record& destination, const opened_by_name& opened, int own) {
    if (plan_clean_up(destination, clean_up_moment::open_failed).remove) {
        remove_if_still_named(opened.made, opened.descriptor);
    }
    if (own >= 0) {
        close(own);
    }
    close(opened.descriptor);
}

// Hands the guard a descriptor of its own of the destination and one that holds it, where
// that is another, what an ending does to it, and what makes it stay at success.
void guard_destination(const destination_record& destination, int descriptor, int holder,
                       const char* made) {
    clean_up_target target;
    target.descriptor = descriptor;
    target.holder = holder;
    const clean_up plan = plan_clean_up(destination, clean_up_moment::ending);
    target.cut = plan.cut;
    target.cut_back = plan.cut_back;
    target.back_to = static_cast<off_t>(destination.written_from);
    if (plan.remove) {
        copy_name(target.remove, made);
    }
    target.named_at_success = kept_only_at_success(destination);
    if (target.named_at_success) {
        copy_name(target.name_at_success, made);
    }
    guard(target);
}

// Where writing through descriptor begins in a regular file: at its end where every write
// goes there (>>), else at the descriptor's place in it (after what came before).
void note_where_writing_begins(int descriptor, destination_record& destination) {
    const int flags = fcntl(descriptor, F_GETFL);
    destination.appending = flags >= 0 && (flags & O_APPEND) != 0;
    destination.written_from = -1;
    if (destination.opened.seen && destination.opened.type == file_type::regular) {
        destination.written_from = destination.appending
                                       ? destination.opened.size
                                       : static_cast<std::int64_t>(lseek(descriptor, 0, SEEK_CUR));
    }
}

// The destination written through descriptor, one that the run was given, as the shell set
// it up: after what came before, appended to under >>. One open only for reading is no
// destination: fdopen refuses it. holder, when not -1, is the guard's, which holds the file.
bool write_through(run_files& run, int descriptor, int holder) {
    destination_record& destination = run.seen.destination;
    note_where_writing_begins(descriptor, destination);
    const int duplicate = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    const int guards = duplicate >= 0 ? fcntl(descriptor, F_DUPFD_CLOEXEC, 0) : -1;
    run.destination = guards >= 0 ? fdopen(duplicate, "wb") : nullptr;
    if (run.destination == nullptr) {
        for (const int unused : {duplicate, guards, holder}) {
            if (unused >= 0) {
                // A failed fdopen leaves the descriptor open; cppcheck 2.17 takes it as closed.
                // cppcheck-suppress doubleFree
                close(unused);
            }
        }
        return false;
    }
    guard_destination(destination, guards, holder, "");
    return true;
}

// Holds the regular file that a given descriptor's name names against other runs, through
// a description of the guard's own that the name opens, where it opens that very file. Not
// through the shell's description, which outlives the run. Where the name opens no such
// file (the run may write the descriptor but not open the file; no /proc), the run holds
// the file by a lock of its process instead, which it lets go of as it closes the file.
// *own is the guard's descriptor, or -1; false when another run holds the file, or no
// descriptor could be had.
bool hold_through_name(const char* path, int descriptor, destination_record& destination,
                       int* own) {
    *own = -1;
    const int reopened = open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    const seen_file reopened_file = reopened >= 0 ? observed(reopened) : seen_file{};
    if (lock_through_name(destination.opened, reopened_file)) {
        *own = take_hold(reopened, destination);
        close(reopened); // where it is held, the guard's own descriptor holds it
        return *own >= 0;
    }
    if (reopened >= 0) {
        close(reopened);
    }
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    destination.held = held_or_not(fcntl(descriptor, F_SETLK, &whole));
    return destination.held != hold::held_by_another;
}

// A destination that names a descriptor the run was given (/dev/stdout, /dev/fd/5): opened
// anew through its name, the file would be cut, or written from the wrong place, so it is
// written through that descriptor.
bool open_named_descriptor(run_files& run, const char* path) {
    destination_record& destination = run.seen.destination;
    destination.opened = observed(run.seen.descriptor_named);
    destination.reached = reach::descriptor;
    const destination_route way = route_destination(run.seen, destination.opened);
    int own = -1;
    if (way.how != route::through_descriptor ||
        (destination.opened.type == file_type::regular &&
         !hold_through_name(path, run.seen.descriptor_named, destination, &own))) {
        return false;
    }
    return write_through(run, way.descriptor, own);
}

// The descriptor the run was given besides the standard streams (neither its source's nor
// the one it just opened) whose file is certainly file, as another spelling of a
// descriptor's name reaches it (/dev/fd/./5, /proc/thread-self/fd/5, a link to /dev/fd/5):
// found among the descriptors that are open, which one poll() tells. -1 for none.
int given_descriptor_of(const seen_file& file, int source, int opened, bool* writable) {
    constexpr rlim_t most_looked_at = 1024;
    struct rlimit limit = {};
    const rlim_t count =
        getrlimit(RLIMIT_NOFILE, &limit) == 0 ? std::min(limit.rlim_cur, most_looked_at) : 64;
    struct pollfd descriptors[most_looked_at];
    for (rlim_t d = 0; d < count; ++d) {
        descriptors[d] = {static_cast<int>(d), 0, 0};
    }
    if (poll(descriptors, static_cast<nfds_t>(count), 0) < 0) {
        return -1;
    }
    for (rlim_t d = 3; d < count; ++d) {
        const int descriptor = descriptors[d].fd;
        if ((descriptors[d].revents & POLLNVAL) == 0 && descriptor != source &&
            descriptor != opened && certainly_same(observed(descriptor), file)) {
            const int flags = fcntl(descriptor, F_GETFL);
            *writable = flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
            return descriptor;
        }
    }
    return -1;
}

enum class opening : unsigned char { done, refused, again };

// One attempt to open the destination by its name. Everything that can fail is done before
// the cut, which comes last: a run that cannot write cuts nothing.
opening open_once(run_files& run, const char* path, mode_t mode, const sigset_t& outside) {
    destination_record& destination = run.seen.destination;
    const opened_by_name opened = open_uncut(path, mode, outside);
    if (opened.descriptor < 0) {
        return opening::refused;
    }
    destination.reached = opened.how;
    destination.held = hold::none;
    // The name was looked at before; it may mean another file by now.
    destination.opened = observed(opened.descriptor);
    if (opened.how == reach::found && destination.opened.type == file_type::regular) {
        destination.given_descriptor =
            given_descriptor_of(destination.opened, fileno(run.source), opened.descriptor,
                                &destination.given_descriptor_writable);
    }
    const destination_route way = route_destination(run.seen, destination.opened);
    if (way.how == route::refuse) {
        undo_open(destination, opened, -1);
        return opening::refused;
    }
    const bool regular = destination.opened.type == file_type::regular;
    int own = -1;
    if (regular) {
        own = take_hold(opened.descriptor, destination);
        if (own < 0) {
            undo_open(destination, opened, -1);
            return opening::refused;
        }
    }
    // Held, the file may still have lost its name meanwhile (another run that made it
    // removed it as it ended): writing it then would leave a result no name holds.
    if (must_stay_named(destination)) {
        destination.still_named = certainly_same(observed(path), destination.opened);
        if (!destination.still_named) {
            undo_open(destination, opened, own);
            return opening::again;
        }
    }
    if (way.how == route::through_descriptor) {
        close(opened.descriptor); // where it is held, the guard's own descriptor holds it
        destination.reached = reach::through_stream;
        return write_through(run, way.descriptor, own) ? opening::done : opening::refused;
    }
    std::FILE* const stream = fdopen(opened.descriptor, "wb");
    if (stream == nullptr) {
        undo_open(destination, opened, own);
        return opening::refused;
    }
    if (regular && ftruncate(opened.descriptor, 0) != 0) {
        if (plan_clean_up(destination, clean_up_moment::open_failed).remove) {
            remove_if_still_named(opened.made, opened.descriptor);
        }
        close(own);
        std::fclose(stream); // and the descriptor with it
        return opening::refused;
    }
    run.destination = stream;
    guard_destination(destination, own, -1, opened.made);
    return opening::done;
}

// open_destination by the destination's name, with the endings held off.
bool open_by_name(run_files& run, const char* path, const sigset_t& outside) {
    const auto mode = static_cast<mode_t>(new_file_permissions(run.seen.source));
    constexpr int attempts = 3;
    for (int tried = 0; tried < attempts; ++tried) {
        const opening outcome = open_once(run, path, mode, outside);
        if (outcome != opening::again) {
            return outcome == opening::done;
        }
    }
    return false;
}

} // namespace

run_files survey(const char* source_path, const char* destination_path) {
    install_ending_handlers();
    run_files run;
    run.destination_path_ = destination_path;
    run.seen.output = given(STDOUT_FILENO);
    run.seen.error = given(STDERR_FILENO);
    run.seen.descriptor_named = descriptor_named(destination_path);
    run.seen.source_named = observed(source_path);
    run.seen.destination.named = observed(destination_path);
    return run;
}

bool open_source(run_files& run, const char* path) {
    run.source = std::fopen(path, "rb");
    if (run.source != nullptr) {
        run.seen.source = observed(fileno(run.source));
        if (run.seen.source.type == file_type::regular) {
            run.seen.source_held = lock_whole_file(fileno(run.source), lock_kind::reading);
        }
    }
    return !refuse_source(run.source != nullptr, run.seen.source, run.seen.source_held);
}

bool open_destination(run_files& run, const char* path) {
    destination_record& destination = run.seen.destination;
    // The destination is cut to zero length, so it must not be the source: what its name
    // names is looked at before anything is opened, and what was opened again.
    destination.named_before_open = observed(path);
    if (destination.named_before_open.seen &&
        route_destination(run.seen, destination.named_before_open).how == route::refuse) {
        return false;
    }
    const held_off_endings held_off = hold_off_endings();
    const bool opened = run.seen.descriptor_named >= 0 ? open_named_descriptor(run, path)
                                                       : open_by_name(run, path, held_off.outside);
    let_endings_through(held_off);
    return opened;
}

void close_destination(run_files& run) {
    destination_record& destination = run.seen.destination;
    const int descriptor = fileno(run.destination);
    bool flushed = std::fflush(run.destination) == 0;
    if (flush_to_device(destination)) {
        flushed = fsync(descriptor) == 0 && flushed;
    }
    if (plan_clean_up(destination, clean_up_moment::closing).cut_after) {
        const off_t end = lseek(descriptor, 0, SEEK_CUR);
        flushed = flushed && end >= 0 && ftruncate(descriptor, end) == 0;
    }
    destination.closed = std::fclose(run.destination) == 0 && flushed;
    destination.still_named = !must_stay_named(destination) ||
                              certainly_same(observed(run.destination_path()), destination.opened);
    run.seen.source_unchanged = unchanged(run.seen.source, observed(fileno(run.source)));
}

bool let_go(run_files& /*run*/, bool keep) {
    return let_go_of_destination(keep);
}

} // namespace nybblex::platform
