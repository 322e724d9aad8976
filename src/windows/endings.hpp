// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// The endings of a run on Windows: the console events that end a console program (Ctrl+C,
// Ctrl+Break, the window closed, logging off, shutting down). Once the run has opened its
// destination, such an ending first cleans up as plan_clean_up() decided, so that nothing
// is left that could pass for a result, and then ends the process. Windows runs the
// console control handler on a thread of its own: what it reaches is kept here, and only
// here.
#pragma once

#include <windows.h>

namespace nybblex::platform {

// What an ending does to the destination.
struct clean_up_target {
    HANDLE file = nullptr;   // the guard's own handle of the destination, or of what it is
                             // written through
    HANDLE holder = nullptr; // one that holds the destination, where that is another
    bool cut = false;        // cut it to zero length
    bool remove = false;     // delete it: a file this run created, with the right to delete it
    bool cut_back = false;   // cut it back to back_to, if it ends where the run's writing left it
    LONGLONG back_to = 0;
    bool unmark_at_success = false; // marked for deletion, which success takes off
};

// Marks a file this run created for deletion, through its handle, or takes the mark off:
// marked, it goes when the last handle to it is closed, at the latest when the process
// ends, however it ends (TerminateProcess too), under whatever name it has by then. False
// when the mark cannot be set or taken off.
bool mark_for_deletion(HANDLE file, bool marked = true);

// Installs the console control handler, once.
void install_ending_handlers();

// While they are held off, the console control handler waits, so that it never sees a
// destination half opened, cut or let go of.
struct held_off_endings {};
[[nodiscard]] held_off_endings hold_off_endings();
void let_endings_through(const held_off_endings& held_off);

// From here until let_go_of_destination(), an ending does what target says first. The
// guard owns target's handles, and closes them when it lets go. Called with the endings
// held off.
void guard(const clean_up_target& target);

// From here on the guard neither knows nor holds the destination: kept, its mark for
// deletion taken off first where it has one; or, when keep is false (a failure that the run
// reports), having first done what an ending would do. Closing its handle deletes a file
// marked for deletion, once the stream's handle is closed too. True when it was kept.
bool let_go_of_destination(bool keep);

} // namespace nybblex::platform
