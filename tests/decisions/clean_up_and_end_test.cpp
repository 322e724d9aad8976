// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// What a run does with its source and destination beyond where they go: which source it
// refuses, the permissions of a file it makes, whether the source changed, what a clean-up
// may do to the destination, and what the run's end comes to.

#include "decisions.hpp"
#include "seen_files.hpp"

#include <cstdint>
#include <gtest/gtest.h>

namespace nybblex {
namespace {

using test::of_type;
using test::posix_file;

// Each row gives whether the open succeeded, how the source was seen and its lock state.
// refuse_source is expected to refuse only a failed open, a directory, a file another run holds,
// or a default `seen_file` that was never looked at. A regular file passes whether it is held or
// sits where no locks are kept (`hold::none`), so a missing lock alone is never grounds for
// refusal. Pipes and character devices pass too.
TEST(RefuseSource, WhatCannotBeOpenedIsADirectoryOrIsBeingWritten) {
    const struct {
        const char* what;
        bool opened;
        seen_file source;
        // The lock state found on the source. Only `held_by_another` leads to a refusal in these
        // rows.
        hold held;
        bool refused;
    } cases[] = {
        {"not opened", false, posix_file(1, 2), hold::none, true},
        {"a directory", true, of_type(posix_file(1, 2), file_type::directory), hold::none, true},
        {"a regular file", true, posix_file(1, 2), hold::held, false},
        {"a regular file where no locks are kept", true, posix_file(1, 2), hold::none, false},
        // Another run writes it: what it holds now is a part of that run's result.
        {"a file another run writes", true, posix_file(1, 2), hold::held_by_another, true},
        {"a pipe", true, of_type(posix_file(1, 2), file_type::pipe), hold::none, false},
        {"a device", true, of_type(posix_file(1, 2), file_type::character_device), hold::none,
         false},
        // Nothing could tell it from the destination, which might be it.
        {"opened, but not looked at", true, seen_file{}, hold::none, true},
    };
    // The structured binding unpacks the anonymous struct's fields in declaration order, so each
    // row's initialisers must keep the order of the struct's members.
    for (const auto& [what, opened, source, held, refused] : cases) {
        // Puts the row's description into any failure message below, so a failed expectation names
        // the row it came from.
        SCOPED_TRACE(what);
        EXPECT_EQ(refuse_source(opened, source, held), refused);
    }
}

// Starts from the same file id for every row and overwrites only the permission bits, so rows
// differ by file type and mode alone.
seen_file with_permissions(file_type type, std::uint32_t permissions) {
    seen_file file = of_type(posix_file(1, 2), type);
    file.permissions = permissions;
    return file;
}

// For regular files and devices, the expected mode is the source's read and write bits alone:
// 07777 masked to rw for owner, group and others gives 0666, while 0600 and 0640 pass through as
// they are. For a pipe or any other type, the source's mode is ignored and 0666 is expected even
// from 0600 or 0700.
TEST(NewFilePermissions, TheSourcesReadAndWriteBitsWhereItHoldsData) {
    const struct {
        const char* what;
        seen_file source;
        std::uint32_t permissions;
    } cases[] = {
        {"a private file", with_permissions(file_type::regular, 0600), 0600},
        {"a file its group reads", with_permissions(file_type::regular, 0640), 0640},
        {"no execute, set-id or sticky bit", with_permissions(file_type::regular, 07777), 0666},
        {"a private device", with_permissions(file_type::character_device, 0600), 0600},
        {"a disk", with_permissions(file_type::block_device, 0660), 0660},
        {"a pipe's own mode says nothing of its data", with_permissions(file_type::pipe, 0600),
         0666},
        {"nor a socket's", with_permissions(file_type::other, 0700), 0666},
    };
    for (const auto& [what, source, permissions] : cases) {
        SCOPED_TRACE(what);
        EXPECT_EQ(new_file_permissions(source), permissions);
    }
}

// `unchanged` compares the source as seen at the open with how it is seen now. A regular file
// counts as changed when its size or change time differs, but not when only its modification time
// does. A source that is not measured now counts as changed. One that was not measured at the open
// counts as unchanged even when it later grew. Pipes and block devices count as unchanged even
// after growing.
TEST(Unchanged, ARegularSourceKeepsItsSizeAndChangeTime) {
    const seen_file at_open = posix_file(1, 2);
    seen_file grown = at_open;
    grown.size += 1;
    seen_file chmodded = at_open;
    // A one-nanosecond move of the change time must be caught, so the nanosecond part takes part
    // in the comparison and not only the seconds.
    chmodded.changed.nanoseconds += 1;
    seen_file touched = at_open; // its modification time alone moved, as no change does
    touched.modified.seconds += 1;
    seen_file unmeasured = at_open;
    unmeasured.measured = false;
    const struct {
        const char* what;
        seen_file at_open;
        seen_file now;
        bool unchanged;
    } cases[] = {
        {"as it was", at_open, at_open, true},
        {"grown", at_open, grown, false},
        {"its mode changed", at_open, chmodded, false},
        {"its modification time alone moved", at_open, touched, true},
        {"not measured now", at_open, unmeasured, false},
        {"not measured at the open", unmeasured, grown, true},
        {"a pipe has no such marks", of_type(at_open, file_type::pipe),
         of_type(grown, file_type::pipe), true},
        {"nor a device", of_type(at_open, file_type::block_device),
         of_type(grown, file_type::block_device), true},
    };
    // The field `at_open` is bound here as `before`. Binding goes by position, so the name may
    // differ from the member's.
    for (const auto& [what, before, now, expected] : cases) {
        SCOPED_TRACE(what);
        EXPECT_EQ(unchanged(before, now), expected);
    }
}

// Builds a destination that every plan below reads. The opened file is always `posix_file(1, 30)`
// given the requested type, and `written_from` and `appending` stay at the record's defaults.
destination_record destination(reach reached, file_type type, hold held) {
    destination_record record;
    record.reached = reached;
    record.opened = of_type(posix_file(1, 30), type);
    record.held = held;
    return record;
}

// Written through a descriptor from offset from (-1: unknown), appending or not.
destination_record written_through(reach reached, file_type type, std::int64_t from,
                                   bool appending) {
    // A destination written through a descriptor is always marked held here, whatever its type.
    destination_record record = destination(reached, type, hold::held);
    record.written_from = from;
    record.appending = appending;
    return record;
}

// `flush_to_device` is expected to be true only for a block device that was actually looked at.
// Regular files, terminals, pipes and other types give false.
TEST(FlushToDevice, OnlyADisk) {
    EXPECT_TRUE(flush_to_device(destination(reach::found, file_type::block_device, hold::none)));
    for (const file_type type :
         {file_type::regular, file_type::character_device, file_type::pipe, file_type::other}) {
        // The enum is cast to int so the trace prints a readable number for the failing type.
        SCOPED_TRACE(static_cast<int>(type));
        EXPECT_FALSE(flush_to_device(destination(reach::found, type, hold::none)));
    }
    destination_record unseen = destination(reach::found, file_type::block_device, hold::none);
    // Clearing `seen` on an otherwise qualifying block device shows that the type alone is not
    // enough: an unseen file gets no flush.
    unseen.opened.seen = false;
    EXPECT_FALSE(flush_to_device(unseen));
}

// Only regular files reached by name must keep it: found, made, or made where a link led, even
// unlocked. A file written through a descriptor, a device or FIFO found by name, and a file made
// to stay only at success are all expected false.
TEST(MustStayNamed, ARegularFileOpenedOrMadeByItsName) {
    const struct {
        const char* what;
        destination_record destination;
        bool must;
    } cases[] = {
        {"found", destination(reach::found, file_type::regular, hold::held), true},
        {"made", destination(reach::made, file_type::regular, hold::held), true},
        {"made where a link led", destination(reach::made_at_link, file_type::regular, hold::none),
         true},
        {"written through a descriptor",
         destination(reach::descriptor, file_type::regular, hold::held), false},
        {"a device found by its name",
         destination(reach::found, file_type::character_device, hold::none), false},
        {"a FIFO found by its name", destination(reach::found, file_type::pipe, hold::none), false},
        // It has no name until the run succeeds (Linux), or cannot lose it (Windows).
        {"made to stay only at success",
         destination(reach::made_until_success, file_type::regular, hold::held), false},
    };
    for (const auto& [what, record, must] : cases) {
        SCOPED_TRACE(what);
        EXPECT_EQ(must_stay_named(record), must);
    }
}

// `plan_clean_up` yields four flags. At the ending, a regular file the run made is cut and
// removed; an existing regular file is cut only; devices, FIFOs and nothing opened get nothing.
// After a failed open nothing is cut, but a file the run made is still removed, even of type
// other. Files written through a stream or descriptor are cut back at the ending when the start
// offset is known (0, or 3 when appending), never when it is -1 or for a pipe. At closing, only
// `through_stream` from offset 0 without appending is cut after.
TEST(PlanCleanUp, RemovesWhatTheRunMadeAndEmptiesWhatItCut) {
    constexpr auto ending = clean_up_moment::ending;
    constexpr auto open_failed = clean_up_moment::open_failed;
    constexpr auto closing = clean_up_moment::closing;
    const struct {
        const char* what;
        destination_record destination;
        clean_up_moment moment;
        bool cut;
        bool remove;
        // Default member initialisers let rows with five values leave `cut_back` and `cut_after`
        // false.
        bool cut_back = false;
        bool cut_after = false;
    } cases[] = {
        {"a file it made", destination(reach::made, file_type::regular, hold::held), ending, true,
         true},
        {"a file it made where a link led",
         destination(reach::made_at_link, file_type::regular, hold::held), ending, true, true},
        {"an existing file", destination(reach::found, file_type::regular, hold::held), ending,
         true, false},
        {"an existing file where no locks are kept",
         destination(reach::found, file_type::regular, hold::none), ending, true, false},
        {"a terminal", destination(reach::found, file_type::character_device, hold::none), ending,
         false, false},
        {"a disk", destination(reach::found, file_type::block_device, hold::none), ending, false,
         false},
        {"a FIFO", destination(reach::found, file_type::pipe, hold::none), ending, false, false},
        {"nothing opened", destination(reach::none, file_type::regular, hold::none), ending, false,
         false},
        // Nothing was cut before the open failed; what it made goes, even when it could not
        // be looked at.
        {"a file it made and could not look at, its open failed",
         destination(reach::made, file_type::other, hold::none), open_failed, false, true},
        {"a file it made, its open failed",
         destination(reach::made, file_type::regular, hold::held), open_failed, false, true},
        {"an existing file, its open failed",
         destination(reach::found, file_type::regular, hold::held), open_failed, false, false},
        {"standard output's file written through it, from its start (>)",
         written_through(reach::through_stream, file_type::regular, 0, false), ending, false, false,
         true, false},
        {"standard output's file appended to (>>)",
         written_through(reach::descriptor, file_type::regular, 3, true), ending, false, false,
         true, false},
        {"a descriptor's file, where the run began unknown",
         written_through(reach::descriptor, file_type::regular, -1, false), ending, false, false,
         false, false},
        {"a pipe written through", written_through(reach::descriptor, file_type::pipe, 0, false),
         ending, false, false, false, false},
        // At the close: a file named by its own name holds the result and nothing after it.
        {"a named file written through standard output (1<>b), closing",
         written_through(reach::through_stream, file_type::regular, 0, false), closing, false,
         false, false, true},
        {"a named file appended to through standard output, closing",
         written_through(reach::through_stream, file_type::regular, 3, true), closing, false, false,
         false, false},
        {"/dev/stdout (1<>b), closing: what follows is the shell's",
         written_through(reach::descriptor, file_type::regular, 0, false), closing, false, false,
         false, false},
        {"a file it made, closing", destination(reach::made, file_type::regular, hold::held),
         closing, false, false, false, false},
        // It goes by itself, however the run ends, unless the run succeeds.
        {"a file it made to stay only at success",
         destination(reach::made_until_success, file_type::regular, hold::held), ending, false,
         false, false, false},
        {"a file it made to stay only at success, its open failed",
         destination(reach::made_until_success, file_type::regular, hold::held), open_failed, false,
         false, false, false},
        // Another run opened the file this run made before this run could lock it: that
        // run's file now, to be left exactly as it is.
        {"a file it made that another run holds",
         destination(reach::made, file_type::regular, hold::held_by_another), open_failed, false,
         false},
        {"an existing file that another run holds",
         destination(reach::found, file_type::regular, hold::held_by_another), open_failed, false,
         false},
    };
    for (const auto& [what, record, moment, cut, remove, cut_back, cut_after] : cases) {
        SCOPED_TRACE(what);
        // One plan per row, then all four flags checked, so a row also pins down the flags it
        // expects false.
        const clean_up plan = plan_clean_up(record, moment);
        EXPECT_EQ(plan.cut, cut);
        EXPECT_EQ(plan.remove, remove);
        EXPECT_EQ(plan.cut_back, cut_back);
        EXPECT_EQ(plan.cut_after, cut_after);
    }
}

// Bad data and a failed read give status 1 and win over a failed close. A changed source alone
// also gives 1 with the read line, but a failed close overrides it to 2. A write failure wins over
// a changed source. A changed source turns bad data into a read failure. Only the whole run gives
// status 0 and keeps the result.
TEST(JudgeEnd, TheStatusTheLineAndWhetherTheResultStands) {
    // These three constants let each row read as `closed`/`!closed`, `named`/`!named` and
    // `same`/`!same` instead of bare booleans.
    constexpr bool closed = true;
    constexpr bool named = true;
    constexpr bool same = true;
    const struct {
        const char* what;
        stream_status converted;
        bool closed;
        bool still_named;
        bool source_unchanged;
        run_end end;
    } cases[] = {
        {"a whole run", stream_status::ok, closed, named, same, {0, failure_line::none, true}},
        {"a write failed",
         stream_status::write_failed,
         closed,
         named,
         same,
         {2, failure_line::write, false}},
        {"the close failed (a full disk)",
         stream_status::ok,
         !closed,
         named,
         same,
         {2, failure_line::write, false}},
        {"the name lost", stream_status::ok, closed, !named, same, {2, failure_line::write, false}},
        {"a read failed",
         stream_status::read_failed,
         closed,
         named,
         same,
         {1, failure_line::read, false}},
        {"a read and the close failed",
         stream_status::read_failed,
         !closed,
         named,
         same,
         {1, failure_line::read, false}},
        {"the source changed",
         stream_status::ok,
         closed,
         named,
         !same,
         {1, failure_line::read, false}},
        {"the source changed and the close failed",
         stream_status::ok,
         !closed,
         named,
         !same,
         {2, failure_line::write, false}},
        {"a write failed and the source changed",
         stream_status::write_failed,
         closed,
         named,
         !same,
         {2, failure_line::write, false}},
        {"a byte above 0x0F",
         stream_status::not_a_nibble,
         closed,
         named,
         same,
         {1, failure_line::bad_data, false}},
        {"an odd length",
         stream_status::odd_length,
         closed,
         named,
         same,
         {1, failure_line::bad_data, false}},
        {"a byte above 0x0F, the close failed",
         stream_status::not_a_nibble,
         !closed,
         named,
         same,
         {1, failure_line::bad_data, false}},
        // What a changed source held says nothing of the file.
        {"a byte above 0x0F in a changed source",
         stream_status::not_a_nibble,
         closed,
         named,
         !same,
         {1, failure_line::read, false}},
        {"an odd length of a changed source",
         stream_status::odd_length,
         closed,
         named,
         !same,
         {1, failure_line::read, false}},
    };
    // Bound as `closed_` so it does not shadow the `closed` constant declared at the top of the
    // test.
    for (const auto& [what, converted, closed_, still_named, source_unchanged, end] : cases) {
        SCOPED_TRACE(what);
        const run_end judged = judge_end(converted, closed_, still_named, source_unchanged);
        EXPECT_EQ(judged.status, end.status);
        EXPECT_EQ(judged.line, end.line);
        EXPECT_EQ(judged.keep, end.keep);
    }
}

// Among all the reaches listed, only `made_until_success` is expected to report that the file is
// kept only when the run succeeds.
TEST(KeptOnlyAtSuccess, AFileMadeToGoWithTheRun) {
    EXPECT_TRUE(kept_only_at_success(
        destination(reach::made_until_success, file_type::regular, hold::held)));
    for (const reach reached : {reach::none, reach::found, reach::made, reach::made_at_link,
                                reach::descriptor, reach::through_stream}) {
        SCOPED_TRACE(static_cast<int>(reached));
        EXPECT_FALSE(kept_only_at_success(destination(reached, file_type::regular, hold::held)));
    }
}

// `judge_kept` turns a success whose result could not be kept into status 2 with the write line
// and nothing kept. A failure passes through unchanged whether or not the file was kept, so a read
// failure stays status 1 even when kept.
TEST(JudgeKept, AResultThatCouldNotBeKeptIsAFailedWrite) {
    const run_end success{0, failure_line::none, true};
    const run_end read_failure{1, failure_line::read, false};
    const struct {
        const char* what;
        run_end end;
        bool kept;
        run_end judged;
    } cases[] = {
        {"kept", success, true, success},
        // Its name taken meanwhile, or its mark for deletion that would not come off.
        {"not kept", success, false, {2, failure_line::write, false}},
        {"a failure, not kept", read_failure, false, read_failure},
        {"a failure, kept regardless", read_failure, true, read_failure},
    };
    for (const auto& [what, end, kept, judged] : cases) {
        SCOPED_TRACE(what);
        const run_end after = judge_kept(end, kept);
        EXPECT_EQ(after.status, judged.status);
        EXPECT_EQ(after.line, judged.line);
        EXPECT_EQ(after.keep, judged.keep);
    }
}

} // namespace
} // namespace nybblex
