// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// The destination's guard on Windows. From the moment the destination is opened until the
// run succeeds, whatever ends the run, a failure it reports or a console event (Ctrl+C,
// Ctrl+Break, the window closed, logging off, shutting down), goes through one clean-up
// that leaves nothing that could pass for a result: a file the run created is deleted, an
// existing one left empty, a device or a pipe left alone.
#pragma once

#include <windows.h>

namespace nybblex::platform {

// Installs the console control handler (once) and takes the lock that the handler takes
// first, so that it never sees a destination half opened; end_open() lets go of it.
void begin_open();
void end_open();

// Takes hold of the just opened destination: the guard keeps a handle of its own, so that
// the stream may be closed while the file is still held. deletable: created by this run,
// with the right to delete it; disk_file: a file on a disk, which can be cut, and no
// device or pipe. False when it cannot; the caller still closes file.
[[nodiscard]] bool take_hold(HANDLE file, bool deletable, bool disk_file);

// From here until keep_destination() or discard_destination(), an ending cleans up first.
void arm();

// The destination could not be opened after all: a file this run created is deleted, and
// nothing else is touched. The caller still closes the handle from the open.
void give_up_destination(HANDLE file, bool deletable);

} // namespace nybblex::platform
