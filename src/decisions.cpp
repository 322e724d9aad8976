// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers

#include "decisions.hpp"

namespace nybblex {

namespace {

bool same_time(const file_time& a, const file_time& b) noexcept {
    return a.seconds == b.seconds && a.nanoseconds == b.nanoseconds;
}

// An overlay with xino puts the number of the layer a file comes from in the highest bits
// of its inode number, so that it differs from the number the layer's own file system
// gives the file: below those bits the two are the same. An overlay of its most layers
// (500) takes 10 bits; 16 leave room.
bool same_inode_number_below_layer(std::uint64_t a, std::uint64_t b) noexcept {
    constexpr unsigned layer_bits = 16;
    return ((a ^ b) << layer_bits) == 0;
}

const given_stream& given(const run_record& run, standard_stream stream) noexcept {
    return stream == standard_stream::output ? run.output : run.error;
}

constexpr standard_stream both_streams[] = {standard_stream::output, standard_stream::error};

int descriptor_of(standard_stream stream) noexcept {
    return stream == standard_stream::output ? 1 : 2;
}

bool holds_data(file_type type) noexcept {
    return type == file_type::regular || type == file_type::block_device ||
           type == file_type::character_device;
}

} // namespace

bool certainly_same(const seen_file& a, const seen_file& b) noexcept {
    return a.identified && b.identified && a.id.scheme == b.id.scheme &&
           a.id.volume == b.id.volume && a.id.low == b.id.low && a.id.high == b.id.high;
}

bool likely_same(const seen_file& a, const seen_file& b) noexcept {
    if (certainly_same(a, b)) {
        return true;
    }
    if (!a.identified || !b.identified || !a.measured || !b.measured ||
        (a.kept_on == storage::ordinary && b.kept_on == storage::ordinary)) {
        return false;
    }
    const bool stacked = a.kept_on == storage::stacked || b.kept_on == storage::stacked;
    const bool same_number =
        stacked ? same_inode_number_below_layer(a.id.low, b.id.low) : a.id.low == b.id.low;
    return same_number && a.size == b.size && same_time(a.modified, b.modified) &&
           same_time(a.changed, b.changed);
}

bool refuse_source(bool opened, const seen_file& source) noexcept {
    return !opened || (source.seen && source.type == file_type::directory);
}

std::uint32_t new_file_permissions(const seen_file& source) noexcept {
    constexpr std::uint32_t read_and_write = 0666;
    return holds_data(source.type) ? (source.permissions & read_and_write) : read_and_write;
}

bool unchanged(const seen_file& at_open, const seen_file& now) noexcept {
    if (!at_open.measured || at_open.type != file_type::regular) {
        return true;
    }
    return now.measured && now.size == at_open.size && same_time(now.changed, at_open.changed);
}

bool holds_run_file(const run_record& run, standard_stream stream) noexcept {
    const given_stream& standard = given(run, stream);
    if (!standard.given) {
        return false;
    }
    if (run.descriptor_named == descriptor_of(stream)) {
        return true;
    }
    const seen_file& file = standard.file;
    return certainly_same(file, run.source_named) || certainly_same(file, run.source) ||
           certainly_same(file, run.destination.named) ||
           certainly_same(file, run.destination.opened);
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
    if (!run.source.seen || !file.seen || likely_same(run.source, file)) {
        return {route::refuse, -1};
    }
    if (run.descriptor_named >= 0) {
        return {route::through_descriptor, run.descriptor_named};
    }
    for (const standard_stream stream : both_streams) {
        const given_stream& standard = given(run, stream);
        if (standard.given && certainly_same(standard.file, file)) {
            return {route::through_descriptor, descriptor_of(stream)};
        }
    }
    for (const standard_stream stream : both_streams) {
        const given_stream& standard = given(run, stream);
        if (standard.given && likely_same(standard.file, file)) {
            return {route::refuse, -1};
        }
    }
    return {route::opened_file, -1};
}

bool lock_through_name(const seen_file& named, const seen_file& reopened) noexcept {
    return certainly_same(named, reopened);
}

bool must_stay_named(const destination_record& destination) noexcept {
    const bool by_name = destination.reached == reach::found ||
                         destination.reached == reach::made ||
                         destination.reached == reach::made_at_link;
    return by_name && destination.opened.seen && destination.opened.type == file_type::regular;
}

clean_up plan_clean_up(const destination_record& destination, clean_up_moment moment) noexcept {
    if (destination.held == hold::held_by_another) {
        return {};
    }
    const bool made =
        destination.reached == reach::made || destination.reached == reach::made_at_link;
    const bool by_name = made || destination.reached == reach::found;
    const bool cut = moment == clean_up_moment::ending && by_name && destination.opened.seen &&
                     destination.opened.type == file_type::regular;
    return {cut, made};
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

} // namespace nybblex
