// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// What a run has seen of its files, as plain values: the platform's observers fill it in
// (stat, fstatfs, locks, file ids), and the decisions (decisions.hpp) read it. The same
// shape on every system, so that every decision is one function, tested on any of them.
#pragma once

#include <cstdint>

namespace nybblex {

// What a file is, as far as the guards care.
enum class file_type : std::uint8_t {
    regular,          // stored data: cut, locked and removed only as a run's own
    directory,        // never a source or a destination
    character_device, // a terminal, a serial port, the null device
    block_device,     // stored data, a disk's
    pipe,             // data passing through: a FIFO, a named pipe, a socket
    other,
};

// Where a file is kept, as far as identity cares.
enum class storage : std::uint8_t {
    ordinary, // device and inode, or volume and file id, tell every file apart
    stacked,  // an overlay, which may show a file of another mount under its own device
    remote,   // network, FUSE or shared folders: one file may be mounted twice
};

// What makes a file itself as its system names it. POSIX: the device and the inode number.
// Windows: the volume's serial number and the 128-bit file id (FILE_ID_INFO), or, where a
// file system cannot tell that, the 64-bit file index. Ids of two schemes never match.
enum class id_scheme : std::uint8_t { posix, windows_128, windows_index };

struct file_id {
    id_scheme scheme = id_scheme::posix;
    std::uint64_t volume = 0;
    std::uint64_t low = 0;  // the inode number; the id's low 64 bits
    std::uint64_t high = 0; // the id's high 64 bits; 0 for the others
    // Windows only: where the file is, a hash of its final path (GetFinalPathNameByHandleW)
    // with its case folded; 0 where unknown. A volume's serial number does not tell
    // volumes apart (Wine gives every file under one drive letter its drive's; a cloned
    // disk keeps its original's), so an id alone does not make a file certain there.
    std::uint64_t place = 0;
};

struct file_time {
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
};

// One file, as one look at it found it.
struct seen_file {
    bool seen = false;       // what it is is known: its type
    bool measured = false;   // its size, times and permissions are known
    bool identified = false; // its id is known
    file_type type = file_type::other;
    storage kept_on = storage::ordinary;
    file_id id;
    std::int64_t size = 0;
    file_time modified;
    file_time changed;
    std::uint32_t permissions =
        0; // POSIX's read, write and execute bits and the rest; 0 on Windows
};

// Standard output and standard error, which carry the run's lines and may be its files.
enum class standard_stream : std::uint8_t { none, output, error };

struct given_stream {
    bool given = false;     // open when the run began
    bool terminal = false;  // a terminal or a console, where a line does no harm
    bool writable = true;   // open for writing, as a stream written through must be
    bool appending = false; // every write goes to its end (>>)
    seen_file file;         // on Windows only where it is a file on a disk
};

// How the run reached its destination.
enum class reach : std::uint8_t {
    none,         // not opened
    found,        // an existing file (or device, or pipe), opened by its name
    made,         // a file this run made under its name
    made_at_link, // a file this run made where a symbolic link that led to no file leads
    // A file this run made that goes with the run unless the run succeeds: made with no name
    // and named at success (Linux), or marked for deletion and unmarked at success (Windows).
    // Whatever ends the run before, the system lets it go, a forced end too.
    made_until_success,
    descriptor,     // the descriptor its name names (/dev/stdout, /dev/fd/5), written through
    through_stream, // its name names a standard stream's file: written through that stream
};

// Whether the destination is held against other runs.
enum class hold : std::uint8_t {
    none,            // not held: not yet, or a device or a pipe, or a file system without locks
    held,            // this run holds it
    held_by_another, // another run holds it: to be left exactly as it is
};

struct destination_record {
    seen_file named;             // what its name named when the run began
    seen_file named_before_open; // what its name named just before it was opened
    seen_file opened;            // the file the run opened or was given
    reach reached = reach::none;
    hold held = hold::none;
    // Written through a descriptor: where the run began writing, so that a failure can
    // take the file back there; -1 where that is unknown, or it is no regular file.
    std::int64_t written_from = -1;
    bool appending = false; // written through a descriptor whose every write goes to its end
    // Opened by its name: a descriptor the run was given besides the standard streams
    // (/dev/fd/./5, /proc/thread-self/fd/5, a link to /dev/fd/5: another spelling of a
    // descriptor's name) whose file it certainly is, and whether that is open for writing;
    // -1 for none.
    int given_descriptor = -1;
    bool given_descriptor_writable = false;
    bool still_named = true; // its name named it once held; and again after the close
    bool closed = false;     // flushed, to the device where it is one, and closed
};

struct run_record {
    given_stream output;
    given_stream error;
    // The descriptor that the destination's name names (/dev/stdout, /dev/fd/5), or -1.
    int descriptor_named = -1;
    seen_file source_named;        // what the source's name named when the run began
    seen_file source;              // the source as opened
    hold source_held = hold::none; // held against runs that would write it
    destination_record destination;
    bool source_unchanged = true; // after the conversion: no size or change time moved
};

} // namespace nybblex
