// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// nybblex sourcefile destinationfile: writes every byte of the source as two bytes, its
// low nibble then its high nibble. nybblepack sourcefile destinationfile: the way back.
// Whatever happens, the outcome is told by the exit status and one fixed line, on
// standard output, or on standard error where standard output holds one of the run's
// files; a successful run prints nothing.

#include "front_end.hpp"

#include "nibble_streams.hpp"
#include "platform.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace nybblex {

namespace {

// Exit statuses that scripts test: 1 means the source is at fault, 2 the destination.
constexpr int status_ok = 0;
constexpr int status_source_failed = 1;
constexpr int status_destination_failed = 2;
constexpr int status_wrong_use = 4;

// How a path shows in a line, byte by byte: the ASCII letters a to z upper-cased, as
// paths are byte strings in no known character set, so no locale may touch the rest; and
// a control character, which could end the line or command a terminal, shown as '?', as
// ls shows it.
char shown_byte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
        return '?';
    }
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
}

// The C1 control characters, U+0080 to U+009F, are the bytes C2 80 to C2 9F in UTF-8.
bool is_c1_control(const char* c) {
    return static_cast<unsigned char>(c[0]) == 0xC2 && static_cast<unsigned char>(c[1]) >= 0x80 &&
           static_cast<unsigned char>(c[1]) <= 0x9F;
}

// Writes path as it shows, a piece at a time. A piece ends only where a character starts,
// so that Windows, which turns each piece into UTF-16 for a console, never gets half a
// character; a run of stray continuation bytes ends one when it is full.
void write_shown_path(std::FILE* channel, const char* path) {
    char piece[128];
    constexpr std::size_t longest_character = 4;
    std::size_t length = 0;
    for (const char* c = path;;) {
        const bool starts_character = (static_cast<unsigned char>(*c) & 0xC0U) != 0x80U;
        const bool full = length + 1 == sizeof piece;
        if (*c == '\0' || full ||
            (starts_character && length + longest_character >= sizeof piece)) {
            piece[length] = '\0';
            platform::write_to(channel, piece);
            length = 0;
        }
        if (*c == '\0') {
            return;
        }
        if (is_c1_control(c)) {
            piece[length++] = '?';
            c += 2;
        } else {
            piece[length++] = shown_byte(*c++);
        }
    }
}

// A failure's line is "Error: Unable to WHAT file PATH !", with, for a source that holds
// no valid data, what is wrong with it after the path. It goes to the standard stream that
// holds none of the run's files: where both hold one, a line would pass for their data,
// and the status alone tells, the run ending here. The path goes out as plain text, so a
// '%' in it is a character; it is shown as write_shown_path shows it on its way out, and
// left as it is, for whatever else may still read it.
std::FILE* begin_line(int status, const char* what, const char* path) {
    std::FILE* const channel = platform::line_channel();
    if (channel == nullptr) {
        std::exit(status);
    }
    platform::write_to(channel, "Error: Unable to ");
    platform::write_to(channel, what);
    platform::write_to(channel, " file ");
    write_shown_path(channel, path);
    return channel;
}

// Ends the line and the process, through exit(), which flushes and closes every stream
// still open.
[[noreturn]] void end_line(std::FILE* channel, int status) {
    platform::write_to(channel, " !\n");
    std::exit(status);
}

[[noreturn]] void fail(int status, const char* what, const char* path) {
    end_line(begin_line(status, what, path), status);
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
[[noreturn]] void fail_on_data(const char* verb, const char* path, const stream_result& result) {
    std::FILE* const channel = begin_line(status_source_failed, verb, path);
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
    platform::survey_standard_streams(source_path, destination_path);
    std::FILE* const source = platform::open_source(source_path);
    if (source == nullptr || platform::is_directory(source)) {
        fail(status_source_failed, "open", source_path);
    }
    // The destination is cut to zero length, so it must not be the source: the source is
    // never opened for writing under another of its names, and what the destination's
    // name means when it is opened is checked again there.
    if (platform::may_be_the_source(source, destination_path)) {
        fail(status_destination_failed, "overwrite", destination_path);
    }
    std::FILE* const destination = platform::open_destination(source, destination_path);
    if (destination == nullptr) {
        fail(status_destination_failed, "overwrite", destination_path);
    }
    const stream_result result = way.convert(source, destination);
    // The close flushes what is still buffered, so a full disk may only show here. It comes
    // before any clean-up, whatever happened, so that nothing buffered lands after it. A
    // result that its name no longer holds was not written where it was asked for.
    const bool closed = std::fclose(destination) == 0;
    const bool written = result.status != stream_status::write_failed && closed &&
                         platform::destination_still_named();
    // A source that changed under the run was not read whole as it was.
    const bool read_whole =
        result.status == stream_status::ok && platform::source_unchanged(source);
    if (!written || !read_whole) {
        // Every even prefix of a result is a valid file of nibbles, and every prefix of a
        // packed one a valid packed file: a failed run leaves none behind, for nothing
        // would tell it from a whole one.
        platform::discard_destination();
        // What a source that changed under the run holds says nothing of the file: it was
        // not read whole as it was.
        const bool data_fault = result.status == stream_status::not_a_nibble ||
                                result.status == stream_status::odd_length;
        if (data_fault && platform::source_unchanged(source)) {
            fail_on_data(way.verb, source_path, result);
        }
        if (written || data_fault || result.status == stream_status::read_failed) {
            fail(status_source_failed, "read", source_path);
        }
        fail(status_destination_failed, "write", destination_path);
    }
    platform::keep_destination();
    std::fclose(source); // read-only: nothing can be lost here
    return status_ok;
}

} // namespace nybblex
