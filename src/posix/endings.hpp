// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// The endings of a run on POSIX: the signals that a user, a shell or the system sends to end
// a process. Once the run has opened its destination, such an ending first cleans up as
// plan_clean_up() decided, so that nothing is left that could pass for a result, and then
// ends the process as the signal ends it. What the handler reaches is kept here, and only
// here.
#pragma once

#include <climits>
#include <csignal>
#include <sys/types.h>

namespace nybblex::platform {

// What an ending does to the destination.
struct clean_up_target {
    int descriptor = -1;   // the guard's own descriptor of the destination, or of the
                           // descriptor it is written through
    int holder = -1;       // one that holds the destination's lock, where that is another
    bool cut = false;      // cut it to zero length
    bool cut_back = false; // cut it back to back_to, if it ends where the run's writing left it
    off_t back_to = 0;
    char remove[PATH_MAX] = {}; // the name to remove if it still names the file; empty for none
    // The file has no name until success, when it is given this one.
    bool named_at_success = false;
    char name_at_success[PATH_MAX] = {};
};

// The name by which /proc gives a process's descriptor: the one way a run that has no
// right to name a file by its descriptor alone (linkat's AT_EMPTY_PATH) can name a file
// that it made with no name.
struct descriptor_name {
    char text[32];
};
[[nodiscard]] descriptor_name name_of_descriptor(int descriptor) noexcept;

// Removes path if it still names the very file open as descriptor, and not a link to it nor
// another file put in its place since. Safe in a signal handler.
void remove_if_still_named(const char* path, int descriptor);

// Installs the handlers of the ending signals, once per run, before anything is opened.
void install_ending_handlers();

// While they are held off, no ending is handled, so that the destination is never opened,
// cut or let go of without the guard knowing of it; one that comes meanwhile is handled
// when they are let through again. outside is the mask the run had before, for a wait
// that an ending must still end. A pair of calls, not an object with a destructor
// (src/CMakeLists.txt).
struct held_off_endings {
    sigset_t outside;
};
[[nodiscard]] held_off_endings hold_off_endings();
void let_endings_through(const held_off_endings& held_off);

// From here until let_go_of_destination(), an ending does what target says first. The
// guard owns target's descriptors, and closes them when it lets go. Called with the
// endings held off.
void guard(const clean_up_target& target);

// From here on the guard neither knows nor holds the destination: kept, given its name
// first where it has none yet; or, when keep is false (a failure that the run reports),
// having first done what an ending would do. Closing the guard's own descriptor lets go of
// the lock, once the stream's is closed too. True when the destination was kept: a name
// that another file took meanwhile is never replaced.
bool let_go_of_destination(bool keep);

} // namespace nybblex::platform
