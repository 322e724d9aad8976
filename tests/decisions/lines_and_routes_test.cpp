// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// Where a line goes, and what the destination is written through: both read the standard
// streams as the run was given them, beside the run's files.

#include "decisions.hpp"
#include "seen_files.hpp"

#include <gtest/gtest.h>

namespace nybblex {
namespace {

using test::as_terminal;
using test::given_as;
using test::given_unseen;
using test::of_type;
using test::posix_file;
using test::read_only;
using test::windows_file;
using test::windows_pipe;

// The files of the rows: the source, standard output's and standard error's files, a new
// destination, and another file, each of a size of its own, and each seen again through a
// stacked or network mount, on another device.
const seen_file source = posix_file(1, 10, storage::ordinary, 10);
const seen_file output_file = posix_file(1, 11, storage::ordinary, 11);
const seen_file error_file = posix_file(1, 12, storage::ordinary, 12);
const seen_file new_file = posix_file(1, 13, storage::ordinary, 13);
const seen_file other_file = posix_file(1, 14, storage::ordinary, 14);

seen_file through_mount(const seen_file& file, storage kept_on) {
    seen_file seen_again = file;
    seen_again.id.volume = 2;
    seen_again.id.low += 100; // an overlay's upper file, copied up, has its own number
    seen_again.kept_on = kept_on;
    return seen_again;
}

// Both standard streams given, each a file of its own, and nothing else known.
run_record plain_run() {
    run_record run;
    run.output = given_as(output_file);
    run.error = given_as(error_file);
    run.source = source;
    return run;
}

template <typename Change>
run_record plain_run_with(Change change) {
    run_record run = plain_run();
    change(run);
    return run;
}

struct line_case {
    const char* what;
    run_record run;
    standard_stream channel;
};

TEST(LineChannel, GoesToAStreamThatHoldsNoneOfTheRunsFiles) {
    const line_case cases[] = {
        {"neither stream holds a file of the run's", plain_run(), standard_stream::output},
        // In a root without /proc, /dev/stdout names nothing that stat could follow: the
        // name alone tells.
        {"the destination names standard output's descriptor",
         plain_run_with([](run_record& run) { run.descriptor_named = 1; }), standard_stream::error},
        {"the destination names standard error's descriptor",
         plain_run_with([](run_record& run) { run.descriptor_named = 2; }),
         standard_stream::output},
        {"the destination names another descriptor",
         plain_run_with([](run_record& run) { run.descriptor_named = 5; }),
         standard_stream::output},
        {"standard output is the source by its name",
         plain_run_with([](run_record& run) { run.source_named = output_file; }),
         standard_stream::error},
        {"standard output is the source as opened",
         plain_run_with([](run_record& run) { run.source = output_file; }), standard_stream::error},
        {"standard output is the destination by its name",
         plain_run_with([](run_record& run) { run.destination.named = output_file; }),
         standard_stream::error},
        {"standard output is the destination as opened",
         plain_run_with([](run_record& run) { run.destination.opened = output_file; }),
         standard_stream::error},
        {"standard error is the destination as opened",
         plain_run_with([](run_record& run) { run.destination.opened = error_file; }),
         standard_stream::output},
        {"both streams are the destination (2>&1)", plain_run_with([](run_record& run) {
             run.error = given_as(output_file);
             run.destination.opened = output_file;
         }),
         standard_stream::none},
        {"standard output is the source, standard error the destination",
         plain_run_with([](run_record& run) {
             run.source = output_file;
             run.destination.named = error_file;
         }),
         standard_stream::none},
        {"standard output closed (>&-)", plain_run_with([](run_record& run) { run.output = {}; }),
         standard_stream::error},
        {"standard output closed, standard error the destination",
         plain_run_with([](run_record& run) {
             run.output = {};
             run.destination.opened = error_file;
         }),
         standard_stream::none},
        {"both closed", plain_run_with([](run_record& run) { run.output = run.error = {}; }),
         standard_stream::none},
        // A Windows console or pipe is given, but not looked at: no file of the run's.
        {"standard output given but not looked at",
         plain_run_with([](run_record& run) { run.output = given_unseen(); }),
         standard_stream::output},
        // A guess may keep a line out of a file that it may be.
        {"standard output may be the destination, through a network mount",
         plain_run_with([](run_record& run) {
             run.output = given_as(through_mount(new_file, storage::remote));
             run.destination.opened = new_file;
         }),
         standard_stream::error},
        {"standard output may be the source, through an overlay",
         plain_run_with([](run_record& run) {
             run.output = given_as(through_mount(source, storage::stacked));
             run.source_named = source;
         }),
         standard_stream::error},
        // A line on a terminal spoils no data, whatever else the terminal is.
        {"a terminal that the destination names", plain_run_with([](run_record& run) {
             run.output = as_terminal(given_as(output_file));
             run.descriptor_named = 1;
         }),
         standard_stream::output},
        {"a terminal that is the source", plain_run_with([](run_record& run) {
             run.output = as_terminal(given_as(output_file));
             run.source = run.output.file;
         }),
         standard_stream::output},
        // The null device is no terminal: a line there would be lost.
        {"the null device that is the destination", plain_run_with([](run_record& run) {
             run.output = given_as(of_type(output_file, file_type::character_device));
             run.destination.opened = run.output.file;
         }),
         standard_stream::error},
    };
    for (const auto& [what, run, channel] : cases) {
        SCOPED_TRACE(what);
        EXPECT_EQ(line_channel(run), channel);
    }
}

struct route_case {
    const char* what;
    run_record run;
    seen_file destination;
    route how;
    int descriptor;
};

TEST(RouteDestination, RefusesWhatMayBeTheSourceAndWritesStandardStreamsThroughThem) {
    const seen_file unseen;
    const route_case cases[] = {
        {"a file of its own", plain_run(), new_file, route::opened_file, -1},
        {"the source", plain_run(), source, route::refuse, -1},
        {"the source seen through a network mount", plain_run(),
         through_mount(source, storage::remote), route::refuse, -1},
        {"a file that could not be looked at", plain_run(), unseen, route::refuse, -1},
        {"a source that could not be looked at",
         plain_run_with([](run_record& run) { run.source = {}; }), new_file, route::refuse, -1},
        // Read and written, a terminal, a serial port or the null device loses nothing.
        {"the terminal that is the source", plain_run_with([](run_record& run) {
             run.source = of_type(source, file_type::character_device);
         }),
         of_type(source, file_type::character_device), route::opened_file, -1},
        {"the terminal that is the source, named as standard output",
         plain_run_with([](run_record& run) {
             run.source = of_type(output_file, file_type::character_device);
             run.output = as_terminal(given_as(run.source));
             run.descriptor_named = 1;
         }),
         of_type(output_file, file_type::character_device), route::through_descriptor, 1},
        {"a disk that is the source", plain_run_with([](run_record& run) {
             run.source = of_type(source, file_type::block_device);
         }),
         of_type(source, file_type::block_device), route::refuse, -1},
        {"a named descriptor", plain_run_with([](run_record& run) { run.descriptor_named = 5; }),
         other_file, route::through_descriptor, 5},
        {"a named descriptor that is the source",
         plain_run_with([](run_record& run) { run.descriptor_named = 1; }), source, route::refuse,
         -1},
        {"a named descriptor that is standard error's file",
         plain_run_with([](run_record& run) { run.descriptor_named = 5; }), error_file,
         route::through_descriptor, 5},
        {"standard output's file", plain_run(), output_file, route::through_descriptor, 1},
        {"standard error's file", plain_run(), error_file, route::through_descriptor, 2},
        {"the file of both streams (2>&1)",
         plain_run_with([](run_record& run) { run.error = given_as(output_file); }), output_file,
         route::through_descriptor, 1},
        {"the file of a stream that was not given",
         plain_run_with([](run_record& run) { run.output.given = false; }), output_file,
         route::opened_file, -1},
        // Another spelling of a descriptor's name (/dev/fd/./5) opens the file anew: known
        // as the file of descriptor 5, it is written through it where that is open for
        // writing, and opened by its name as any other where it is not.
        {"the file of another descriptor given", plain_run_with([](run_record& run) {
             run.destination.given_descriptor = 5;
             run.destination.given_descriptor_writable = true;
         }),
         other_file, route::through_descriptor, 5},
        {"the file of another descriptor given, open only for reading",
         plain_run_with([](run_record& run) { run.destination.given_descriptor = 5; }), other_file,
         route::opened_file, -1},
        // 1<b: standard output takes no data; the name is opened and cut as any other.
        {"standard output's file, open only for reading",
         plain_run_with([](run_record& run) { run.output = read_only(run.output); }), output_file,
         route::opened_file, -1},
        {"standard output's file seen through an overlay, open only for reading",
         plain_run_with([](run_record& run) { run.output = read_only(run.output); }),
         through_mount(output_file, storage::stacked), route::opened_file, -1},
        // Neither certainly standard output's file, to write through, nor certainly not, to
        // cut.
        {"standard output's file seen through an overlay", plain_run(),
         through_mount(output_file, storage::stacked), route::refuse, -1},
        {"standard error's file seen through a network mount", plain_run(),
         through_mount(error_file, storage::remote), route::refuse, -1},
        // Windows: a pipe has no id, and is neither the source nor a stream's file.
        {"a named pipe", plain_run_with([](run_record& run) {
             run.source = windows_file(7, 1, 0);
             run.output = run.error = given_unseen();
         }),
         windows_pipe(), route::opened_file, -1},
        {"from a pipe", plain_run_with([](run_record& run) {
             run.source = windows_pipe();
             run.output = run.error = given_unseen();
         }),
         windows_file(7, 1, 0), route::opened_file, -1},
        // Wine: x.nib and the file standard output appends to, on two tmpfs behind Z:, have
        // one serial number and one id, at two final paths: neither written through nor cut.
        {"standard output's id at another final path", plain_run_with([](run_record& run) {
             run.source = windows_file(7, 1, 0);
             run.output = given_as(windows_file(7, 2, 0, 70));
         }),
         windows_file(7, 2, 0, 71), route::refuse, -1},
        {"the source's id at another final path",
         plain_run_with([](run_record& run) { run.source = windows_file(7, 1, 0, 60); }),
         windows_file(7, 1, 0, 61), route::refuse, -1},
        {"standard output's file on Windows", plain_run_with([](run_record& run) {
             run.source = windows_file(7, 1, 0);
             run.output = given_as(windows_file(7, 2, 9));
         }),
         windows_file(7, 2, 9), route::through_descriptor, 1},
        {"a file whose id shares only its low half with standard output's file",
         plain_run_with([](run_record& run) {
             run.source = windows_file(7, 1, 0);
             run.output = given_as(windows_file(7, 2, 9));
         }),
         windows_file(7, 2, 8), route::opened_file, -1},
    };
    for (const auto& [what, run, destination, how, descriptor] : cases) {
        SCOPED_TRACE(what);
        const destination_route way = route_destination(run, destination);
        EXPECT_EQ(way.how, how);
        if (how == route::through_descriptor) {
            EXPECT_EQ(way.descriptor, descriptor);
        }
    }
}

TEST(LockThroughName, OnlyTheVeryFileTheDescriptorIs) {
    const seen_file named = posix_file(1, 20);
    const struct {
        const char* what;
        seen_file reopened;
        bool lock;
    } cases[] = {
        {"the name opens the descriptor's file", posix_file(1, 20), true},
        // The user may write through the descriptor but no longer open the file: it goes
        // unheld, and is written all the same.
        {"the name opens nothing", seen_file{}, false},
        // Another file put under the name: locking it would keep other runs off a file
        // that this run never writes.
        {"the name opens another file", posix_file(1, 21), false},
        {"the name opens a file alike on another device", posix_file(2, 20, storage::remote),
         false},
    };
    for (const auto& [what, reopened, lock] : cases) {
        SCOPED_TRACE(what);
        EXPECT_EQ(lock_through_name(named, reopened), lock);
    }
}

} // namespace
} // namespace nybblex
