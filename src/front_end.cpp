// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// nybblex sourcefile destinationfile: writes every byte of the source as two bytes, its
// low nibble then its high nibble. nybblepack sourcefile destinationfile: the way back.
// Whatever happens, the outcome is told by the exit status and one fixed line, on
// standard output, or on standard error where standard output holds one of the run's
// files; a successful run prints nothing.

#include "front_end.hpp"

#include "decisions.hpp"
#include "nibble_streams.hpp"
#include "platform.hpp"
#include "shown_path.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace nybblex {

namespace {

// A failure's line is "Error: Unable to WHAT file PATH !", with, for a source that holds
// no valid data, what is wrong with it after the path. It goes to the standard stream that
// holds none of the run's files (line_channel): where both hold one, a line would pass for
// their data, and the status alone tells, the run ending here. The path goes out as plain
// text, so a '%' in it is a character; it is shown as next_shown_piece() shows it on its
// way out, and left as it is, for whatever else may still read it.
std::FILE* begin_line(const platform::run_files& run, int status, const char* what,
                      const char* path) {
    const standard_stream stream = line_channel(run.seen);
    if (stream == standard_stream::none) {
        std::exit(status);
    }
    std::FILE* const channel = stream == standard_stream::output ? stdout : stderr;
    platform::write_to(channel, "Error: Unable to ");
    platform::write_to(channel, what);
    platform::write_to(channel, " file ");
    char piece[shown_piece_bytes];
    while (next_shown_piece(&path, piece, platform::argument_text)) {
        platform::write_to(channel, piece);
    }
    return channel;
}

// Ends the line and the process, through exit(), which flushes and closes every stream
// still open.
[[noreturn]] void end_line(std::FILE* channel, int status) {
    platform::write_to(channel, " !\n");
    std::exit(status);
}

[[noreturn]] void fail(const platform::run_files& run, int status, const char* what,
                       const char* path) {
    end_line(begin_line(run, status, what, path), status);
}

// Writes number to channel in decimal.
void write_decimal(std::FILE* channel, std::uint64_t number) {
    constexpr std::size_t most_digits = 20; // of the largest 64-bit number
    char text[most_digits + 1];
    char* start = text + most_digits;
    *start = '\0';
    do {
        *--start = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0);
    platform::write_to(channel, start);
}

// A source that holds no valid data is told by its first byte above 0x0F, or, with every
// byte a nibble, by its odd length.
[[noreturn]] void fail_on_data(const platform::run_files& run, const char* verb, const char* path,
                               const stream_result& result) {
    std::FILE* const channel = begin_line(run, status_source_failed, verb, path);
    if (result.status == stream_status::not_a_nibble) {
        constexpr const char* hex_digits = "0123456789ABCDEF";
        const char value[] = {hex_digits[result.value / 16], hex_digits[result.value % 16], '\0'};
        platform::write_to(channel, ": offset ");
        write_decimal(channel, result.offset);
        platform::write_to(channel, " holds 0x");
        platform::write_to(channel, value);
        platform::write_to(channel, ", not a nibble");
    } else {
        platform::write_to(channel, ": odd length ");
        write_decimal(channel, result.offset);
    }
    end_line(channel, status_source_failed);
}

} // namespace

int run(const direction& way, int argc, char** argv) {
    if (argc != 3) {
        platform::write_to(stdout, way.usage);
        return status_wrong_use;
    }
    const char* const source_path = argv[1];
    const char* const destination_path = argv[2];

    // Where a standard stream is one of the run's files (nybblex f /dev/stdout >>f), a
    // line there would land in the data: before anything is opened, the run knows which
    // stream is free for its lines, a failure to open the source included.
    platform::run_files files = platform::survey(source_path, destination_path);
    if (!platform::open_source(files, source_path)) {
        fail(files, status_source_failed, "open", source_path);
    }
    if (!platform::open_destination(files, destination_path)) {
        fail(files, status_destination_failed, "overwrite", destination_path);
    }
    const stream_result result = way.convert(files.source, files.destination);
    // The close flushes what is still buffered, so a full disk may only show here. It comes
    // before any clean-up, whatever happened, so that nothing buffered lands after it.
    platform::close_destination(files);
    const run_end judged =
        judge_end(result.status, files.seen.destination.closed, files.seen.destination.still_named,
                  files.seen.source_unchanged);
    // Every even prefix of a result is a valid file of nibbles, and every prefix of a
    // packed one a valid packed file: a failed run leaves none behind, for nothing would
    // tell it from a whole one.
    const run_end end = judge_kept(judged, platform::let_go(files, judged.keep));
    switch (end.line) {
    case failure_line::none:
        break;
    case failure_line::bad_data:
        fail_on_data(files, way.verb, source_path, result);
    case failure_line::read:
        fail(files, end.status, "read", source_path);
    case failure_line::write:
        fail(files, end.status, "write", destination_path);
    }
    std::fclose(files.source); // read-only: nothing can be lost here
    return status_ok;
}

} // namespace nybblex
