/*
 * Runs programs and functions in forked child processes on POSIX and waits for them, with optional
 * time limits. RunProgram feeds optional input on standard input, collects standard output and
 * error by polling both pipes, and kills the child with SIGKILL once the deadline passes;
 * WaitUntil waits on a pidfd so the same deadline bounds the final wait. StartProgram runs an
 * arrange callback in the child before exec, RunInChild returns a function's text through a pipe,
 * and the Become functions drop root. A child killed by a signal reports 128 plus the signal
 * number.
 */
#include "ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <grp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;
using Deadline = std::optional<Clock::time_point>;

// For poll: what is left until the deadline, -1 for none.
int Timeout(const Deadline& deadline) {
    if (!deadline)
        return -1;
    // ceil rounds up, so a deadline 0.4 ms away waits 1 ms instead of polling with 0; a past
    // deadline clamps to 0 and polls once without waiting.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
}

// Polls until one of fds is ready; false when the deadline came first.
bool PollReady(pollfd* fds, nfds_t count, const Deadline& deadline) {
    for (;;) {
        const int ready = ::poll(fds, count, Timeout(deadline));
        if (ready > 0)
            return true;
        if (ready == 0)
            return false;
        // EINTR restarts poll with a freshly computed timeout, so interruptions never stretch the
        // deadline.
        if (errno != EINTR)
            throw std::runtime_error("poll failed");
    }
}

// Waits for the child until the deadline, then kills it.
int WaitUntil(pid_t pid, const Deadline& deadline, bool& killed) {
    // Without a deadline only the blocking waitpid below runs.
    if (deadline) {
        // A pidfd becomes readable when the child ends, so poll can wait for it.
        const int child = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (child < 0)
            throw std::runtime_error("pidfd_open failed");
        pollfd entry{child, POLLIN, 0};
        // Not ready by the deadline means the child still runs; after SIGKILL the waitpid below
        // reaps it and reports 128 + 9 = 137.
        killed = !PollReady(&entry, 1, deadline);
        ::close(child);
        if (killed)
            ::kill(pid, SIGKILL);
    }
    return WaitForExit(pid);
}

std::string Drain(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    // Stops at end of file, which arrives only once every write end of the pipe is closed; a read
    // error also ends the loop.
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

[[noreturn]] void Exec(const std::string& program, const std::vector<std::string>& args) {
    // argv[0] is the program path itself, followed by args and the null terminator execv requires.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

} // namespace

int WaitForExit(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        throw std::runtime_error("waitpid failed");
    // A normal exit gives the child's own code; death by a signal gives 128 plus its number, e.g.
    // 137 for SIGKILL.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int WaitForExit(pid_t pid, std::chrono::milliseconds limit) {
    bool killed = false;
    return WaitUntil(pid, Clock::now() + limit, killed);
}

pid_t StartProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::string& cwd, const std::function<void()>& arrange) {
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    // chdir and arrange run in the child before exec, so their effects apply to the new program;
    // exit code 126 marks a failed chdir, 127 a failed exec.
    if (pid == 0) {
        if (::chdir(cwd.c_str()) != 0)
            ::_exit(126);
        arrange();
        Exec(program, args);
    }
    return pid;
}

ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& cwd, const std::string* input,
                         std::optional<std::chrono::milliseconds> limit) {
    // The deadline is fixed once and shared by the reading loop and the final wait, so the limit
    // covers the whole run.
    const Deadline deadline = limit ? Deadline(Clock::now() + *limit) : std::nullopt;
    int out[2], err[2], in[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0 || ::pipe(in) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        // Without input the child keeps the parent's standard input.
        if (input != nullptr)
            ::dup2(in[0], 0);
        ::close(out[0]), ::close(out[1]), ::close(err[0]), ::close(err[1]);
        ::close(in[0]), ::close(in[1]);
        if (::chdir(cwd.c_str()) != 0)
            ::_exit(126);
        Exec(program, args);
    }
    ::close(out[1]);
    ::close(err[1]);
    ::close(in[0]);
    // Small inputs only: the pipe's buffer holds them.
    if (input != nullptr && ::write(in[1], input->data(), input->size()) < 0)
        throw std::runtime_error("write failed");
    ::close(in[1]);
    ProcessResult result;
    // Both at once: a child that fills one pipe while the other is read waits forever.
    pollfd streams[] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* const texts[] = {&result.out, &result.err};
    bool killed = false;
    // Ends once both streams reach end of file, which needs the parent's own write ends closed
    // above; a finished stream's fd is set to -1.
    while (streams[0].fd >= 0 || streams[1].fd >= 0) {
        if (!PollReady(streams, 2, deadline)) {
            killed = true;
            ::kill(pid, SIGKILL);
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (streams[i].fd < 0 || streams[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(streams[i].fd, buffer, sizeof buffer);
            // Zero bytes means end of file; an error other than EINTR also closes the stream,
            // while EINTR leaves it open to be polled again.
            if (n > 0) {
                texts[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(streams[i].fd);
                streams[i].fd = -1; // poll passes over it
            }
        }
    }
    for (const pollfd& stream : streams)
        if (stream.fd >= 0)
            ::close(stream.fd);
    bool killedLater = false;
    // After a kill during reading this returns at once; otherwise it can still kill a child that
    // closed its output but runs past the deadline.
    result.exitCode = WaitUntil(pid, deadline, killedLater);
    // A kill happens only when a deadline exists, so limit holds a value whenever this message is
    // built.
    if (killed || killedLater)
        result.err += "[killed: still running after " + std::to_string(limit->count()) + " ms]\n";
    return result;
}

std::string RunInChild(const std::function<void()>& setup,
                       const std::function<std::string()>& body) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        std::string answer;
        // Exceptions from setup or body become the answer text, and _exit ends the forked copy
        // without running the parent's exit handlers or static destructors.
        try {
            setup();
            answer = body();
        } catch (const std::exception& error) {
            answer = std::string("child failed: ") + error.what();
        }
        const ssize_t written = ::write(pipeFds[1], answer.data(), answer.size());
        ::_exit(written == static_cast<ssize_t>(answer.size()) ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string answer = Drain(pipeFds[0]);
    // A nonzero exit means a short write or a child that died, e.g. by a signal; whatever text
    // arrived is returned after the prefix.
    if (WaitForExit(pid) != 0)
        return "child process died: " + answer;
    return answer;
}

bool IsRoot() {
    return ::geteuid() == 0;
}

void BecomeNobody() {
    BecomeNobodyInGroups({});
}

void BecomeNobodyInGroups(const std::vector<std::uint32_t>& groups) {
    // Without root nothing changes, so tests run unchanged as an ordinary user.
    if (!IsRoot())
        return;
    // Groups and group ID are set before the user ID, because once setuid gives up root the other
    // two calls would be refused.
    if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(65534) != 0 ||
        ::setuid(65534) != 0)
        throw std::runtime_error("cannot become nobody");
}

} // namespace testing_support
