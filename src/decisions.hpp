// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// Every decision the guards make, as pure functions over what a run has seen (run_record.hpp):
// whether two files are one, which standard stream takes a line, what the destination is
// written through, what a clean-up may do to it, and what the run's end comes to. The
// platform observes and then acts on what these say; none of them asks the system anything.
#pragma once

#include "nibble_streams.hpp"
#include "run_record.hpp"

#include <cstdint>

namespace nybblex {

// Exit statuses that scripts test: 1 means the source is at fault, 2 the destination.
inline constexpr int status_ok = 0;
inline constexpr int status_source_failed = 1;
inline constexpr int status_destination_failed = 2;
inline constexpr int status_wrong_use = 4;

// One file, as its system names it: the same id, whatever the paths and links that led to it.
// Only this decides where data or a line goes, what is locked and what is removed.
[[nodiscard]] bool certainly_same(const seen_file& a, const seen_file& b) noexcept;

// Certainly one file, or, where either is on a stacked or network file system, one file
// that such a mount may be showing twice: the same inode number (below an overlay's layer
// bits), size, and modification and change times, under another device. Only ever a
// reason to refuse: two ordinary file systems may well hold two files alike in all of that.
[[nodiscard]] bool likely_same(const seen_file& a, const seen_file& b) noexcept;

// Whether the source is no source: it could not be opened, or it is a directory.
[[nodiscard]] bool refuse_source(bool opened, const seen_file& source) noexcept;

// The permissions of a file the run makes: the source's read and write bits, as cp gives a
// new copy, a device's too; a pipe's or a socket's own mode says nothing of the data in
// it, so such a source gives 0666. The system takes the umask off.
[[nodiscard]] std::uint32_t new_file_permissions(const seen_file& source) noexcept;

// Whether a source that was a regular file when it was opened still has the size and the
// change time it had then. A pipe or a device has no such marks, and counts as unchanged.
[[nodiscard]] bool unchanged(const seen_file& at_open, const seen_file& now) noexcept;

// Whether a standard stream, as given, is one of the run's files: the source or the
// destination, by its name or as opened, or the descriptor that the destination names.
[[nodiscard]] bool holds_run_file(const run_record& run, standard_stream stream) noexcept;

// Where the run's lines go: standard output, or standard error where standard output holds
// one of the run's files; none where both do, or neither was given.
[[nodiscard]] standard_stream line_channel(const run_record& run) noexcept;

enum class route : std::uint8_t {
    refuse,             // it may be a file that must not be written: nothing is written
    opened_file,        // the file opened by its name: cut where it holds data, then written
    through_descriptor, // a descriptor the run was given: written as the shell set it up
};
struct destination_route {
    route how = route::refuse;
    int descriptor = -1; // through_descriptor: which
};

// What the destination, file, is written through: refused when it may be the source, or
// when either is unseen, as nothing then tells them apart;
// through the descriptor that its name names, or the standard stream that is certainly
// its file; refused when a standard stream only may be its file, seen through a stacked or
// network mount, which is neither certainly it, to write through, nor certainly not, to cut.
[[nodiscard]] destination_route route_destination(const run_record& run,
                                                  const seen_file& file) noexcept;

// Whether the file a descriptor's name names, reopened through that name, may be locked
// against other runs: only when the name opened that very file. Otherwise it goes unheld,
// as on a file system without locks, and is still written through the descriptor.
[[nodiscard]] bool lock_through_name(const seen_file& named, const seen_file& reopened) noexcept;

// Whether the destination's name must still name it for its result to count: a regular
// file the run opened or made by its name. A descriptor's, a device's or a pipe's need not.
[[nodiscard]] bool must_stay_named(const destination_record& destination) noexcept;

enum class clean_up_moment : std::uint8_t {
    open_failed, // the destination was got, but its open failed after all: nothing cut yet
    ending,      // the run ends without success after the destination was opened
};
struct clean_up {
    bool cut = false;    // cut the file to zero length
    bool remove = false; // remove the name the run made the file under, if it still names it
};

// What a clean-up may do to the destination: a file this run made is removed, and an
// existing regular file, once it was cut for this run, is left empty. A file another run
// holds, a device, a pipe and a descriptor the run was given are left exactly as they are.
[[nodiscard]] clean_up plan_clean_up(const destination_record& destination,
                                     clean_up_moment moment) noexcept;

enum class failure_line : std::uint8_t {
    none,
    read,     // "Unable to read file SOURCE"
    write,    // "Unable to write file DESTINATION"
    bad_data, // "Unable to pack file SOURCE: ..."
};
struct run_end {
    int status = status_ok;
    failure_line line = failure_line::none;
    bool keep = true; // the result stands; otherwise it is cleaned up
};

// What a run comes to once the destination is closed: from how the conversion ended,
// whether the close succeeded, whether the destination's name still names it and whether
// the source kept its size and change time. A source that changed was not read whole as
// it was, so what it held says nothing of the file.
[[nodiscard]] run_end judge_end(stream_status converted, bool closed, bool still_named,
                                bool source_unchanged) noexcept;

} // namespace nybblex
