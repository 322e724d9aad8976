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

// One file as far as anyone can tell: the same id, whatever else says; or, on two devices
// where either is a stacked or network file system, the same size and modification time.
// Such a mount may show one file under another device and inode number (an overlay's
// merged and upper names once the file is copied up), with another change time (metadata
// copied up alone; a FUSE mirror that reports its own), so those are not asked for. Only
// ever a reason to refuse, or to keep a line out: two files alike in size and time on such
// a mount are taken for one. On one device, its ids tell its files apart.
[[nodiscard]] bool likely_same(const seen_file& a, const seen_file& b) noexcept;

// Whether the source is no source: it could not be opened, nor looked at once open (then
// nothing could tell it from the destination), is a directory, or another run holds it,
// writing it as its destination.
[[nodiscard]] bool refuse_source(bool opened, const seen_file& source, hold held) noexcept;

// The permissions of a file the run makes: the source's read and write bits, as cp gives a
// new copy, a device's too; a pipe's or a socket's own mode says nothing of the data in
// it, so such a source gives 0666. The system takes the umask off.
[[nodiscard]] std::uint32_t new_file_permissions(const seen_file& source) noexcept;

// Whether a source that was a regular file when it was opened still has the size and the
// change time it had then. A pipe or a device has no such marks, and counts as unchanged.
[[nodiscard]] bool unchanged(const seen_file& at_open, const seen_file& now) noexcept;

// Whether a standard stream, as given, may be one of the run's files: certainly or likely
// the source or the destination, by its name or as opened, or the descriptor that the
// destination names. A terminal takes a line whatever it is.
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

// What the destination, file, is written through: refused when either is unseen, as
// nothing then tells them apart, or when it may be a source that stores data (a terminal
// or the null device read and written loses nothing); through the descriptor that its
// name names, or the standard stream open for writing that is certainly its file, or
// another descriptor the run was given, open for writing, that is; refused
// when such a stream only may be its file, seen through a stacked or network mount, which
// is neither certainly it, to write through, nor certainly not, to cut.
[[nodiscard]] destination_route route_destination(const run_record& run,
                                                  const seen_file& file) noexcept;

// Whether the file a descriptor's name names, reopened through that name, may be locked
// against other runs: only when the name opened that very file. Otherwise it goes unheld,
// as on a file system without locks, and is still written through the descriptor.
[[nodiscard]] bool lock_through_name(const seen_file& named, const seen_file& reopened) noexcept;

// Whether the destination's name must still name it for its result to count: a regular
// file the run opened or made by its name. A descriptor's, a device's or a pipe's need not,
// nor a file that has no name until the run succeeds.
[[nodiscard]] bool must_stay_named(const destination_record& destination) noexcept;

// Whether the destination is made to stay only at success: given its name (Linux), or
// unmarked for deletion (Windows).
[[nodiscard]] bool kept_only_at_success(const destination_record& destination) noexcept;

// Whether the destination is flushed to its device before the run's end is judged: a disk
// keeps what was written in its cache past the close, where neither a failure to write it
// nor what it did to the disk would show.
[[nodiscard]] bool flush_to_device(const destination_record& destination) noexcept;

enum class clean_up_moment : std::uint8_t {
    open_failed, // the destination was got, but its open failed after all: nothing cut yet
    ending,      // the run ends without success after the destination was opened
    closing,     // the destination is closed, whatever the run came to
};
struct clean_up {
    bool cut = false;       // cut the file to zero length
    bool remove = false;    // remove the name the run made the file under, if it still names it
    bool cut_back = false;  // cut it back to where the run began writing, if it ends where
                            // the run's writing left it: nothing but the run wrote there since
    bool cut_after = false; // cut it where the run's writing ended
};

// What a clean-up may do to the destination: a file this run made is removed, an existing
// regular file, once it was cut for this run, is left empty, and a regular file written
// through a descriptor is taken back to where the run began. At its close, a file named by
// its own name and written through a standard stream that does not append is cut where
// the run's writing ended, so that it holds no tail of what it held before (1<>b). A file another
// run holds, a device and a pipe are left exactly as they are.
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

// What a run that would keep its result comes to once it let go of the destination: a
// result that could not be kept (its name taken meanwhile, the mark for deletion that would
// not come off) is a failed write, the result gone.
[[nodiscard]] run_end judge_kept(const run_end& end, bool kept) noexcept;

} // namespace nybblex
