// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// Every system call that a run makes once it has begun its own work, failed in turn by
// strace, once each, with each error that the call can really give: whatever fails, the run
// either succeeds in full or reports exactly its one line and status, with the source
// unchanged and the destination holding nothing that could pass for a result.

#include "command_line.hpp"
#include "file_bytes.hpp"
#include "nibble_streams.hpp"
#include "reference.hpp"
#include "same_bytes.hpp"

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace nybblex {
namespace {

namespace fs = std::filesystem;
using test::line;
using test::read_file;
using test::same_bytes;
using test::write_file;

// The errors each call can give a run of nybblex: its files on a local or network file
// system, full, failing or over a quota or limit, and memory running out. Calls made only
// by the C library's start-up are never reached: the sweep begins at the source's open.
// The errors each call can give a run of nybblex, by the names strace knows them by: its
// files on a local or network file system, full, failing, over a quota or a limit, and
// memory running out. The C library's start-up is never failed: the sweep begins at the
// source's open.
using error_names = std::vector<std::string>;
const std::map<std::string, error_names>& errors_of_call() {
    static const error_names opening = {"EACCES", "EMFILE", "ENFILE", "ENOSPC",
                                        "EDQUOT", "ENOMEM", "EINTR",  "EROFS"};
    static const error_names status = {"EIO", "ENOMEM", "EOVERFLOW", "EACCES"};
    static const error_names memory = {"ENOMEM"};
    static const std::map<std::string, error_names> table = {
        {"openat", opening},
        {"open", opening},
        {"read", {"EIO", "EINTR"}},
        {"write", {"EIO", "ENOSPC", "EDQUOT", "EFBIG", "EINTR"}},
        {"ftruncate", {"EIO", "EPERM", "EINTR"}},
        // The lock's own refusal, and a file system that keeps no locks; the descriptor
        // limit for a duplicate. (A lock held by another run has a test of its own.)
        {"fcntl", {"ENOLCK", "EINVAL", "EMFILE"}},
        {"close", {"EIO", "EINTR"}},
        {"newfstatat", status},
        {"fstat", status},
        {"statx", status},
        {"lstat", status},
        {"stat", status},
        {"rt_sigaction", {"EINVAL"}},
        {"rt_sigprocmask", {"EINVAL"}},
        {"mmap", memory},
        {"munmap", memory},
        {"brk", memory},
        {"mremap", memory},
        {"lseek", {"EINVAL", "ESPIPE"}},
    };
    return table;
}

struct system_call {
    std::string name;
    int occurrence; // among the process's calls of that name, from its start, from 1
};

// The calls of a run, from the one that opens the source on, as strace lists them.
std::vector<system_call> calls_from(const std::string& trace, const std::string& source) {
    std::vector<system_call> calls;
    std::map<std::string, int> seen;
    bool begun = false;
    std::istringstream lines(trace);
    for (std::string text; std::getline(lines, text);) {
        const auto parenthesis = text.find('(');
        if (parenthesis == std::string::npos || text.find_first_of(" -+") < parenthesis) {
            continue; // a signal, or the end of the process
        }
        const std::string name = text.substr(0, parenthesis);
        const int occurrence = ++seen[name];
        begun = begun || ((name == "openat" || name == "open") &&
                          text.find('"' + source + '"') != std::string::npos);
        if (begun && name != "exit_group") {
            calls.push_back({name, occurrence});
        }
    }
    return calls;
}

class SystemCallFailures : public test::CommandLine {};

TEST_F(SystemCallFailures, EveryCallFailedInTurnEndsInAnOutcomeThatTellsTheTruth) {
#if defined(NYBBLEX_UNDER_SANITIZER)
    GTEST_SKIP() << "a sanitizer's runtime makes calls of its own, which it does not survive "
                    "failing";
#endif
    if (const std::string why = why_strace_cannot_watch(); !why.empty()) {
        GTEST_SKIP() << why;
    }

    // Several blocks, and a last one that is not full.
    const std::string packed = test::random_bytes(3 * packed_block_bytes + 1000);
    const std::string expanded = test::result_of(packed);
    // Longer than the result, so that a cut that failed unseen would leave its tail.
    const std::string earlier = "earlier content" + std::string(expanded.size(), 'e');
    write_file("in.bin", test::source_of(packed));
    const std::string read_line = line("Error: Unable to read file IN.BIN !");
    const std::string open_line = line("Error: Unable to open file IN.BIN !");
    const std::string write_line = line("Error: Unable to write file OUT.NIB !");
    const std::string overwrite_line = line("Error: Unable to overwrite file OUT.NIB !");

    const std::vector<std::string> arguments = {"in.bin", "out.nib"};
    for (const bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "an existing destination" : "a new destination");
        const auto prepare = [&] {
            fs::remove("out.nib");
            if (existed) {
                write_file("out.nib", earlier);
            }
        };
        prepare();
        const std::string trace_path = (root_ / "trace").string();
        const auto traced = run_command(wrapped({"strace", "-qq", "-o", trace_path}, arguments));
        test::expect_outcome(traced, 0, "");
        const auto calls = calls_from(read_file(trace_path), "in.bin");
        ASSERT_GT(calls.size(), 10U) << "no calls found in the trace";

        for (const auto& [name, occurrence] : calls) {
            const auto known = errors_of_call().find(name);
            // A call the table does not know yet, from another C library, gets the two
            // errors that nearly every call can give.
            const error_names errors =
                known != errors_of_call().end() ? known->second : error_names{"EIO", "ENOMEM"};
            for (const std::string& error : errors) {
                std::string injection = "inject=";
                injection.append(name).append(":error=").append(error);
                injection.append(":when=").append(std::to_string(occurrence));
                SCOPED_TRACE(injection);
                prepare();
                const auto result = run_command(
                    wrapped({"strace", "-qq", "-o", "/dev/null", "-e", injection}, arguments));

                ASSERT_TRUE(result.exited) << "ended by signal " << result.signal;
                EXPECT_EQ(result.err, "") << "nothing may ever go to standard error";
                EXPECT_TRUE(same_bytes(read_file("in.bin"), test::source_of(packed)))
                    << "the source changed";
                const bool left = fs::exists("out.nib");
                const std::string destination = left ? read_file("out.nib") : "";
                if (result.status == 0) {
                    EXPECT_EQ(result.out, "");
                    EXPECT_TRUE(same_bytes(destination, expanded));
                } else if (result.out == overwrite_line || result.out == open_line) {
                    // Nothing was cut, and nothing this run created is left.
                    EXPECT_EQ(result.status, result.out == open_line ? 1 : 2);
                    EXPECT_EQ(left, existed);
                    EXPECT_TRUE(same_bytes(destination, existed ? earlier : ""));
                } else {
                    // A failure after the open: nothing of the result, a new file gone.
                    EXPECT_TRUE((result.status == 1 && result.out == read_line) ||
                                (result.status == 2 && result.out == write_line))
                        << "status " << result.status << ", line " << result.out;
                    EXPECT_EQ(left, existed);
                    EXPECT_EQ(destination, "");
                }
            }
            if (HasFatalFailure()) {
                return;
            }
        }
    }
}

// What a lock call's failure means: a file system that keeps no locks (ENOLCK, EINVAL)
// lets the run go on unheld, as every run before locking did, to its whole result; a lock
// that another holds (EAGAIN, EACCES) refuses the file, touching nothing: the destination,
// which another run reads or writes, with status 2; the source, which another run writes,
// with status 1, before any destination is made.
TEST_F(SystemCallFailures, LockThatCannotBeHadIsToldFromOneThatIsHeld) {
    if (const std::string why = why_strace_cannot_watch(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const std::string packed = test::random_bytes(1000);
    write_file("in.bin", test::source_of(packed));
    const std::vector<std::string> arguments = {"in.bin", "out.nib"};
    // Which of the run's fcntl calls are the locks, counted from the start of the process.
    const std::string trace_path = (root_ / "trace").string();
    test::expect_outcome(
        run_command(wrapped({"strace", "-qq", "-e", "trace=" + test::fcntl_calls, "-o", trace_path},
                            arguments)),
        0, "");
    const std::string trace = read_file(trace_path);
    const int source_lock = test::fcntl_call_holding(trace, test::source_lock_call);
    const int destination_lock = test::fcntl_call_holding(trace, test::destination_lock_call);
    ASSERT_GT(source_lock, 0) << "no lock of the source in the trace: " << trace;
    ASSERT_GT(destination_lock, 0) << "no lock of the destination in the trace: " << trace;

    const std::string overwrite_line = line("Error: Unable to overwrite file OUT.NIB !");
    const std::string open_line = line("Error: Unable to open file IN.BIN !");
    struct lock_case {
        const std::string* lock_text;
        int call;
        const char* error;
        bool existed;
        int status;
        const std::string* out;
    };
    const std::string none;
    const lock_case cases[] = {
        {&test::destination_lock_call, destination_lock, "ENOLCK", false, 0, &none},
        {&test::destination_lock_call, destination_lock, "ENOLCK", true, 0, &none},
        {&test::destination_lock_call, destination_lock, "EINVAL", false, 0, &none},
        {&test::destination_lock_call, destination_lock, "EINVAL", true, 0, &none},
        // A new file that the run made is another run's once that run holds it, so only an
        // existing one shows that nothing was touched.
        {&test::destination_lock_call, destination_lock, "EAGAIN", true, 2, &overwrite_line},
        {&test::destination_lock_call, destination_lock, "EACCES", true, 2, &overwrite_line},
        {&test::source_lock_call, source_lock, "ENOLCK", false, 0, &none},
        {&test::source_lock_call, source_lock, "EINVAL", true, 0, &none},
        {&test::source_lock_call, source_lock, "EAGAIN", false, 1, &open_line},
        {&test::source_lock_call, source_lock, "EACCES", true, 1, &open_line},
    };
    for (const auto& [lock_text, call, error, existed, status, out] : cases) {
        const std::string injection =
            "inject=" + test::fcntl_calls + ":error=" + error + ":when=" + std::to_string(call);
        SCOPED_TRACE(injection + (existed ? " over an existing destination" : ""));
        fs::remove("out.nib");
        if (existed) {
            write_file("out.nib", "earlier content");
        }
        const auto result =
            run_command(wrapped({"strace", "-qq", "-e", "trace=" + test::fcntl_calls, "-o",
                                 trace_path, "-e", injection},
                                arguments));
        const std::string injected = read_file(trace_path);
        const auto failed = injected.find(std::string(" = -1 ") + error + " (");
        const auto line_start = injected.rfind('\n', failed);
        EXPECT_TRUE(failed != std::string::npos &&
                    injected.find(*lock_text, line_start == std::string::npos ? 0 : line_start) <
                        failed)
            << "the lock call did not fail: " << injected;
        test::expect_outcome(result, status, *out);
        if (status == 0) {
            EXPECT_TRUE(same_bytes(read_file("out.nib"), test::result_of(packed)));
        } else if (existed) {
            EXPECT_EQ(read_file("out.nib"), "earlier content");
        } else {
            EXPECT_FALSE(fs::exists("out.nib"));
        }
    }
}

} // namespace
} // namespace nybblex
