// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers

#include "posix/endings.hpp"

#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <sys/stat.h>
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

// The handler's whole knowledge of the destination: written only while the endings are
// held off, so that the handler never sees it half written.
clean_up_target guarded;
volatile std::sig_atomic_t armed = 0;

// The one clean-up, for every ending but success. Only async-signal-safe calls: the handler
// runs it too, while the main thread may be anywhere, inside stdio included. The file is
// cut before it is removed, so that should the removal fail, nothing is left in it.
void clean_up() {
    if (guarded.cut) {
        // Should this fail, nothing else could be done about it here.
        [[maybe_unused]] const int cut = ftruncate(guarded.descriptor, 0);
    }
    if (guarded.remove[0] != '\0') {
        remove_if_still_named(guarded.remove, guarded.descriptor);
    }
    // Only where the file ends exactly where the run's writing left it: nothing but the
    // run wrote there since, and what it holds up to where the run began is not the run's.
    if (guarded.cut_back) {
        struct stat now = {};
        const off_t left_at = lseek(guarded.descriptor, 0, SEEK_CUR);
        if (left_at >= guarded.back_to && fstat(guarded.descriptor, &now) == 0 &&
            now.st_size == left_at) {
            [[maybe_unused]] const int cut = ftruncate(guarded.descriptor, guarded.back_to);
        }
    }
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

} // namespace

// The file is identified through the descriptor now, not by what was learnt at the open,
// and by device and inode alone: only certainty removes.
void remove_if_still_named(const char* path, int descriptor) {
    struct stat open_file = {};
    struct stat named = {};
    if (fstat(descriptor, &open_file) == 0 && lstat(path, &named) == 0 &&
        open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino) {
        unlink(path);
    }
}

void install_ending_handlers() {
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

held_off_endings hold_off_endings() {
    held_off_endings held_off = {};
    const sigset_t endings = ending_set();
    sigprocmask(SIG_BLOCK, &endings, &held_off.outside);
    return held_off;
}

void let_endings_through(const held_off_endings& held_off) {
    // An ending that came meanwhile is handled here, with the destination known.
    sigprocmask(SIG_SETMASK, &held_off.outside, nullptr);
}

void guard(const clean_up_target& target) {
    guarded = target;
    armed = guarded.cut || guarded.cut_back || guarded.remove[0] != '\0' ? 1 : 0;
}

descriptor_name name_of_descriptor(int descriptor) noexcept {
    descriptor_name name = {"/proc/self/fd/"};
    char digits[12];
    std::size_t count = 0;
    auto rest = static_cast<unsigned>(descriptor);
    do {
        digits[count++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    std::size_t length = std::strlen(name.text);
    while (count > 0) {
        name.text[length++] = digits[--count];
    }
    name.text[length] = '\0';
    return name;
}

bool let_go_of_destination(bool keep) {
    // Held off, an ending cannot clean up halfway through this.
    const held_off_endings held_off = hold_off_endings();
    if (!keep && armed != 0) {
        clean_up();
    }
    bool kept = keep;
    if (keep && guarded.named_at_success) {
        kept = linkat(AT_FDCWD, name_of_descriptor(guarded.descriptor).text, AT_FDCWD,
                      guarded.name_at_success, AT_SYMLINK_FOLLOW) == 0;
    }
    armed = 0;
    for (const int descriptor : {guarded.descriptor, guarded.holder}) {
        if (descriptor >= 0) {
            close(descriptor);
        }
    }
    guarded = {};
    let_endings_through(held_off);
    return kept;
}

} // namespace nybblex::platform
