// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers

#include "file_bytes.hpp"
#include "run_process.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves this declaration to the program.
extern char** environ; // NOLINT(readability-redundant-declaration)

namespace nybblex::test {

namespace {

// Starts command with the given changes to its standard streams; -1 when it cannot start.
pid_t spawn(const std::vector<std::string>& command, const posix_spawn_file_actions_t& actions) {
    // posix_spawn wants mutable strings; copies keep the caller's vector untouched.
    std::vector<std::string> words(command);
    std::vector<char*> argv(words.size() + 1, nullptr);
    for (std::size_t i = 0; i < words.size(); ++i) {
        argv[i] = words[i].data();
    }
    // Every signal with its default action and none blocked, whatever the test runner
    // inherited or set (Python, for one, ignores SIGPIPE), as a shell would start a program.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t every_signal;
    sigset_t no_signal;
    sigfillset(&every_signal);
    sigemptyset(&no_signal);
    posix_spawnattr_setsigdefault(&attributes, &every_signal);
    posix_spawnattr_setsigmask(&attributes, &no_signal);
    // A process group of its own, so that one that hangs is killed with whatever it started.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK |
                                              POSIX_SPAWN_SETPGROUP);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    return error == 0 ? pid : -1;
}

// The wait status of a process that has ended, or -1 when waiting failed. One that has not
// ended within deadline is killed, with its process group, and the test fails, naming
// command.
int wait_status_of(pid_t pid, const std::string& command, std::chrono::seconds deadline) {
    const auto give_up_at = std::chrono::steady_clock::now() + deadline;
    int wait_status = 0;
    for (;;) {
        const pid_t waited = waitpid(pid, &wait_status, WNOHANG);
        if (waited == pid) {
            return wait_status;
        }
        if (waited < 0 && errno != EINTR) {
            return -1;
        }
        if (std::chrono::steady_clock::now() >= give_up_at) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "waited " << deadline.count()
                  << " s for this to end, and killed it: " << command;
    kill(-pid, SIGKILL);
    pid_t waited = 0;
    do {
        waited = waitpid(pid, &wait_status, 0);
    } while (waited < 0 && errno == EINTR);
    return waited == pid ? wait_status : -1;
}

} // namespace

int wait_for_exit(const piped_process& process, std::chrono::seconds deadline) {
    const int wait_status = wait_status_of(process.pid, process.command, deadline);
    return wait_status >= 0 && WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
}

started_process start_process(const std::vector<std::string>& command,
                              const std::filesystem::path& capture_dir) {
    const auto out_path = capture_dir / "stdout";
    const auto err_path = capture_dir / "stderr";

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    const pid_t pid = spawn(command, actions);
    posix_spawn_file_actions_destroy(&actions);
    return {pid, capture_dir, described(command)};
}

process_result finish_process(const started_process& process, std::chrono::seconds deadline) {
    process_result result;
    if (process.pid < 0) {
        return result;
    }
    const int wait_status = wait_status_of(process.pid, process.command, deadline);
    result.exited = wait_status >= 0 && WIFEXITED(wait_status);
    result.status = result.exited ? WEXITSTATUS(wait_status) : -1;
    result.signal = wait_status >= 0 && WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
    result.out = read_file(process.capture_dir / "stdout");
    result.err = read_file(process.capture_dir / "stderr");
    return result;
}

piped_process start_with_output_pipe(const std::vector<std::string>& command) {
    int ends[2] = {-1, -1};
    if (pipe(ends) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    posix_spawn_file_actions_addclose(&actions, ends[1]);
    const pid_t pid = spawn(command, actions);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        return {};
    }
    return {pid, fdopen(ends[0], "rb"), described(command)};
}

} // namespace nybblex::test
