// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers

#include "posix/destination_guard.hpp"

#include "platform.hpp"
#include "posix/identity.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace nybblex::platform {

namespace {

// The signals whose default action ends the process without a core dump and that a user,
// a shell or the system sends: Ctrl+C, a closed terminal, kill's default, a reader that went
// away, timers, the user's own two, and a CPU-time limit (ulimit -t). SIGQUIT and the
// signals of a fault in the program keep their default action and its core dump, which is
// what debugging needs. SIGXFSZ is ignored instead: a file-size limit is a failed write.
constexpr int ending_signals[] = {SIGHUP,  SIGINT,  SIGPIPE, SIGALRM,   SIGTERM,
                                  SIGUSR1, SIGUSR2, SIGPROF, SIGVTALRM, SIGXCPU};

sigset_t ending_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal_number : ending_signals) {
        sigaddset(&set, signal_number);
    }
    return set;
}

// What the clean-up needs to know of the destination. Written only while the ending
// signals are blocked, or before arming, so a handler never sees it half written.
struct guarded_destination {
    const char* made;   // the name this run made the file under; null when it found it
    int descriptor;     // the open's own, until the guard has one of its own
    int own_descriptor; // the guard's, -1 while it has none
    bool regular;       // a regular file, which can be cut; never a device or a pipe
    bool held_by_another;
};
guarded_destination guarded{nullptr, -1, -1, false, false};
volatile std::sig_atomic_t armed = 0;

// Removes path if it still names the very file open as descriptor, and not a link to it nor
// another file put in its place since. The file is identified through the descriptor now,
// not by what was learnt at the open, which may have failed to learn it.
void remove_if_still_ours(const char* path, int descriptor) {
    struct stat open_file = {};
    struct stat named = {};
    if (fstat(descriptor, &open_file) == 0 && lstat(path, &named) == 0 &&
        same_identity(open_file, named)) {
        unlink(path);
    }
}

// The one clean-up, for every ending but success. Only async-signal-safe calls: a signal
// handler runs it too, while the main thread may be anywhere, inside stdio included. The
// file is cut before it is removed, so that should the removal fail, nothing is left in it.
void clean_up() {
    if (guarded.regular) {
        // Should this fail, nothing else could be done about it here.
        [[maybe_unused]] const int cut = ftruncate(guarded.descriptor, 0);
    }
    if (guarded.made != nullptr) {
        remove_if_still_ours(guarded.made, guarded.descriptor);
    }
}

// Lets go of the destination: from here on the guard neither knows nor holds it. Closing
// the guard's own descriptor also lets go of the lock, once the stream's is closed too.
void let_go() {
    armed = 0;
    if (guarded.own_descriptor >= 0) {
        close(guarded.own_descriptor);
    }
    guarded = {nullptr, -1, -1, false, false};
}

void on_ending_signal(int signal_number) {
    if (armed != 0) {
        clean_up();
    }
    // Ending by the signal itself, with its default action, tells the caller (a shell shows
    // 130 for Ctrl+C) and stops a shell loop as it would for any program. The signal stays
    // blocked until the handler returns, and then ends the process. Buffered output is never
    // flushed: the destination's would land after the clean-up.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

void install_handlers() {
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, nullptr);

    struct sigaction action = {};
    action.sa_handler = on_ending_signal;
    action.sa_mask = ending_set(); // one clean-up at a time
    for (const int signal_number : ending_signals) {
        // A signal ignored from the start (nohup; a script's background job) stays
        // ignored, as the one who started the run asked.
        struct sigaction inherited = {};
        if (sigaction(signal_number, nullptr, &inherited) == 0 && inherited.sa_handler != SIG_IGN) {
            sigaction(signal_number, &action, nullptr);
        }
    }
}

enum class lock_outcome : unsigned char { locked, held_by_another, cannot_lock };

// A write lock on the whole file, owned by the open file description, so that it lasts
// until both the stream's descriptor and the guard's are closed, and no other run of
// nybblex can take the same file meanwhile, whatever name it opened it by.
lock_outcome lock_whole_file(int descriptor) {
#if defined(F_OFD_SETLK)
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (fcntl(descriptor, F_OFD_SETLK, &whole) == 0) {
        return lock_outcome::locked;
    }
    const bool held = errno == EAGAIN || errno == EACCES;
#else
    // flock() locks are owned by the open file description as well.
    if (flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
        return lock_outcome::locked;
    }
    const bool held = errno == EWOULDBLOCK;
#endif
    // Any other failure says that this file system keeps no such locks (some network file
    // systems): the run goes on unlocked, as every run before locking did.
    return held ? lock_outcome::held_by_another : lock_outcome::cannot_lock;
}

} // namespace

void block_endings(sigset_t* outside) {
    install_handlers();
    const sigset_t endings = ending_set();
    sigprocmask(SIG_BLOCK, &endings, outside);
}

void unblock_endings(const sigset_t& outside) {
    // A signal that came meanwhile is handled here, with the destination known.
    sigprocmask(SIG_SETMASK, &outside, nullptr);
}

void remember_destination(int descriptor, const char* made) {
    guarded = {made, descriptor, -1, false, false};
}

hold_outcome take_hold(const struct stat& opened) {
    guarded.regular = S_ISREG(opened.st_mode);
    if (!guarded.regular) {
        return hold_outcome::held; // a device or a pipe: nothing to lock, cut or remove
    }
    if (lock_whole_file(guarded.descriptor) == lock_outcome::held_by_another) {
        guarded.held_by_another = true;
        return hold_outcome::held_by_another;
    }
    guarded.own_descriptor = fcntl(guarded.descriptor, F_DUPFD_CLOEXEC, 0);
    if (guarded.own_descriptor < 0) {
        return hold_outcome::failed;
    }
    guarded.descriptor = guarded.own_descriptor;
    return hold_outcome::held;
}

void arm() {
    armed = 1;
}

void give_up_destination() {
    if (guarded.made != nullptr && !guarded.held_by_another) {
        remove_if_still_ours(guarded.made, guarded.descriptor);
    }
    let_go();
}

void keep_destination() {
    let_go();
}

void discard_destination() {
    // With the ending signals blocked, a signal cannot clean up halfway through this one.
    sigset_t outside;
    block_endings(&outside);
    if (armed != 0) {
        clean_up();
    }
    let_go();
    unblock_endings(outside);
}

} // namespace nybblex::platform
