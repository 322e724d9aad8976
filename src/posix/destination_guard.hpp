// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// The destination's guard on POSIX. From the moment the destination is opened until the
// run succeeds, whatever ends the run, a failure it reports or a signal that ends the
// process, goes through one clean-up that leaves nothing that could pass for a result: a
// file the run created is removed, an existing one left empty, a device or a pipe left
// alone. While the guard holds a regular file, it is locked against every other run.
//
// None of these is noexcept: they call close() and fcntl(), thread cancellation points
// that glibc's headers do not declare nothrow, and a noexcept function calling them would
// need the C++ runtime library's exception support, which costs every run its loading.
#pragma once

#include <csignal>
#include <sys/stat.h>

namespace nybblex::platform {

// Installs the handlers of the signals that end a run (once), and blocks those signals, so
// that the destination is never opened, cut or handed on without the guard knowing of it.
// *outside receives the mask that unblock_endings() goes back to.
void block_endings(sigset_t* outside);
void unblock_endings(const sigset_t& outside);

// What was just opened as the destination: descriptor, and made, the name under which
// this very run made the file, or null when it found the file there. Only a file the run
// made may a clean-up remove. Nothing is asked of the system yet.
void remember_destination(int descriptor, const char* made);

enum class hold_outcome : unsigned char {
    held,            // the run may go on to write the destination
    held_by_another, // another run holds it: it is to be left exactly as it is
    failed,          // it could not be taken
};

// Takes hold of the remembered destination, described by opened: a regular file is
// locked against other runs where its file system can lock, and the guard keeps a
// descriptor of its own, so that the stream may be closed while the file is still held.
[[nodiscard]] hold_outcome take_hold(const struct stat& opened);

// From here until keep_destination() or discard_destination(), a signal that ends the run
// cleans up first.
void arm();

// The destination could not be opened after all: a file this run created and that no
// other run holds is removed, if its name still names it. Nothing else is touched, and the
// descriptor from the open is left for the caller to close.
void give_up_destination();

} // namespace nybblex::platform
