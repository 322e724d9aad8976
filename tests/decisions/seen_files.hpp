// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// Files as a run's observers would have seen them, for the rows of the decision tables.
#pragma once

#include "run_record.hpp"

#include <cstdint>

namespace nybblex::test {

// A regular file on POSIX, with the times and size that two files alike would share.
inline seen_file posix_file(std::uint64_t device, std::uint64_t inode,
                            storage kept_on = storage::ordinary, std::int64_t size = 18) {
    seen_file file;
    file.seen = true;
    file.measured = true;
    file.identified = true;
    file.type = file_type::regular;
    file.kept_on = kept_on;
    file.id = {id_scheme::posix, device, inode, 0};
    file.size = size;
    file.modified = {1700000000, 123};
    file.changed = {1700000000, 456};
    file.permissions = 0640;
    return file;
}

inline seen_file of_type(seen_file file, file_type type) {
    file.type = type;
    return file;
}

// A file on Windows: the volume's serial number and a 128-bit id, or the 64-bit index, and
// where it is (a hash of its final path; 0 where that is unknown).
inline seen_file windows_file(std::uint64_t volume, std::uint64_t low, std::uint64_t high,
                              std::uint64_t place = 77, id_scheme scheme = id_scheme::windows_128) {
    seen_file file;
    file.seen = true;
    file.measured = true;
    file.identified = true;
    file.type = file_type::regular;
    file.id = {scheme, volume, low, high, place};
    return file;
}

// What a Windows pipe shows: what it is, and no id.
inline seen_file windows_pipe() {
    seen_file file;
    file.seen = true;
    file.type = file_type::pipe;
    return file;
}

inline given_stream given_as(const seen_file& file) {
    given_stream stream;
    stream.given = true;
    stream.file = file;
    return stream;
}

// A stream as a Windows console or pipe is given: there, but not looked at.
inline given_stream given_unseen() {
    return given_as(seen_file{});
}

inline given_stream as_terminal(given_stream stream) {
    stream.terminal = true;
    stream.file.type = file_type::character_device;
    return stream;
}

inline given_stream read_only(given_stream stream) {
    stream.writable = false;
    return stream;
}

} // namespace nybblex::test
