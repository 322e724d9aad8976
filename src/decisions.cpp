// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers

#include "decisions.hpp"

namespace nybblex {

namespace {

bool same_time(const file_time& a, const file_time& b) noexcept {
    return a.seconds == b.seconds && a.nanoseconds == b.nanoseconds;
}

const given_stream& given(const run_record& run, standard_stream stream) noexcept {
    return stream == standard_stream::output ? run.output : run.error;
}

constexpr standard_stream both_streams[] = {standard_stream::output, standard_stream::error};

int descriptor_of(standard_stream stream) noexcept {
    return stream == standard_stream::output ? 1 : 2;
}

// A device's data is as private as a file's.
bool holds_private_data(file_type type) noexcept {
    return type == file_type::regular || type == file_type::block_device ||
           type == file_type::character_device;
}

// Data that stays once written, which a cut or a write over it destroys: a regular file's or
// a disk's. What goes through a terminal, a serial port, the null device or a pipe passes.
bool stores_data(const seen_file& file) noexcept {
    return file.type == file_type::regular || file.type == file_type::block_device;
}

bool same_id(const seen_file& a, const seen_file& b) noexcept {
    return a.identified && b.identified && a.id.scheme == b.id.scheme &&
           a.id.volume == b.id.volume && a.id.low == b.id.low && a.id.high == b.id.high;
}

} // namespace

bool certainly_same(const seen_file& a, const seen_file& b) noexcept {
    return same_id(a, b) &&
           (a.id.scheme == id_scheme::posix || (a.id.place != 0 && a.id.place == b.id.place));
}

bool likely_same(const seen_file& a, const seen_file& b) noexcept {
    if (same_id(a, b)) {
        return true; // certainly, or by an id that a place does not bear out
    }
    if (!a.identified || !b.identified ||
        (a.id.scheme == b.id.scheme && a.id.volume == b.id.volume)) {
        return false; // on one device, its ids tell its files apart
    }
    if ((a.kept_on == storage::ordinary && b.kept_on == storage::ordinary) || !a.measured ||
        !b.measured) {
        return false;
    }
    return a.size == b.size && same_time(a.modified, b.modified);
}

bool refuse_source(bool opened, const seen_file& source, hold held) noexcept {
    return !opened || !source.seen || held == hold::held_by_another ||
           source.type == file_type::directory;
}

std::uint32_t new_file_permissions(const seen_file& source) noexcept {
    constexpr std::uint32_t read_and_write = 0666;
    return holds_private_data(source.type) ? (source.permissions & read_and_write) : read_and_write;
}

bool unchanged(const seen_file& at_open, const seen_file& now) noexcept {
    if (!at_open.measured || at_open.type != file_type::regular) {
        return true;
    }
    return now.measured && now.size == at_open.size && same_time(now.changed, at_open.changed);
}

bool holds_run_file(const run_record& run, standard_stream stream) noexcept {
    const given_stream& standard = given(run, stream);
    if (!standard.given || standard.terminal) {
        return false;
    }
    if (run.descriptor_named == descriptor_of(stream)) {
        return true;
    }
    const seen_file& file = standard.file;
    return likely_same(file, run.source_named) || likely_same(file, run.source) ||
           likely_same(file, run.destination.named) || likely_same(file, run.destination.opened);
}

standard_stream line_channel(const run_record& run) noexcept {
    const auto free_for_lines = [&run](standard_stream stream) noexcept {
        return given(run, stream).given && !holds_run_file(run, stream);
    };
    if (free_for_lines(standard_stream::output)) {
        return standard_stream::output;
    }
    return free_for_lines(standard_stream::error) ? standard_stream::error : standard_stream::none;
}

destination_route route_destination(const run_record& run, const seen_file& file) noexcept {
    if (!run.source.seen || !file.seen ||
        (stores_data(run.source) && likely_same(run.source, file))) {
        return {route::refuse, -1};
    }
    if (run.descriptor_named >= 0) {
        return {route::through_descriptor, run.descriptor_named};
    }
    // A stream open only for reading takes no data, and leaves the name to be opened.
    for (const standard_stream stream : both_streams) {
        const given_stream& standard = given(run, stream);
        if (standard.given && standard.writable && certainly_same(standard.file, file)) {
            return {route::through_descriptor, descriptor_of(stream)};
        }
    }
    if (run.destination.given_descriptor >= 0 && run.destination.given_descriptor_writable) {
        return {route::through_descriptor, run.destination.given_descriptor};
    }
    for (const standard_stream stream : both_streams) {
        const given_stream& standard = given(run, stream);
        if (standard.given && standard.writable && stores_data(standard.file) &&
            likely_same(standard.file, file)) {
            return {route::refuse, -1};
        }
    }
    return {route::opened_file, -1};
}

bool lock_through_name(const seen_file& named, const seen_file& reopened) noexcept {
    return certainly_same(named, reopened);
}

bool kept_only_at_success(const destination_record& destination) noexcept {
    return destination.reached == reach::made_until_success;
}

bool must_stay_named(const destination_record& destination) noexcept {
    const bool by_name = destination.reached == reach::found ||
                         destination.reached == reach::made ||
                         destination.reached == reach::made_at_link;
    return by_name && destination.opened.seen && destination.opened.type == file_type::regular;
}

bool flush_to_device(const destination_record& destination) noexcept {
    return destination.opened.seen && destination.opened.type == file_type::block_device;
}

clean_up plan_clean_up(const destination_record& destination, clean_up_moment moment) noexcept {
    if (destination.held == hold::held_by_another) {
        return {};
    }
    const bool regular = destination.opened.seen && destination.opened.type == file_type::regular;
    switch (destination.reached) {
    case reach::made:
    case reach::made_at_link:
        // A file this run made is its own, whether or not it could be looked at.
        return {moment == clean_up_moment::ending, moment != clean_up_moment::closing, false,
                false};
    case reach::found:
        return {regular && moment == clean_up_moment::ending, false, false, false};
    case reach::made_until_success:
        return {}; // it goes by itself, unless the run succeeds
    case reach::descriptor:
    case reach::through_stream: {
        const bool from_known = regular && destination.written_from >= 0;
        // Named by its own name, the destination holds the result and nothing after it
        // (1<>b leaves b's old tail after where the run stopped writing); what a
        // descriptor named by the system's names (/dev/stdout) holds after is the shell's.
        const bool cut_after = moment == clean_up_moment::closing &&
                               destination.reached == reach::through_stream && from_known &&
                               !destination.appending;
        return {false, false, moment == clean_up_moment::ending && from_known, cut_after};
    }
    case reach::none:
        break;
    }
    return {};
}

run_end judge_end(stream_status converted, bool closed, bool still_named,
                  bool source_unchanged) noexcept {
    const bool written = converted != stream_status::write_failed && closed && still_named;
    const bool read_whole = converted == stream_status::ok && source_unchanged;
    if (written && read_whole) {
        return {status_ok, failure_line::none, true};
    }
    const bool data_fault =
        converted == stream_status::not_a_nibble || converted == stream_status::odd_length;
    if (data_fault && source_unchanged) {
        return {status_source_failed, failure_line::bad_data, false};
    }
    if (written || data_fault || converted == stream_status::read_failed) {
        return {status_source_failed, failure_line::read, false};
    }
    return {status_destination_failed, failure_line::write, false};
}

run_end judge_kept(const run_end& end, bool kept) noexcept {
    if (end.keep && !kept) {
        return {status_destination_failed, failure_line::write, false};
    }
    return end;
}

} // namespace nybblex
