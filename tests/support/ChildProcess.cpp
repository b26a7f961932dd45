/*
 * Starts child processes for the tests and waits for them, through fork, execv and waitpid.
 * RunProgram connects the child's standard streams to pipes and collects what it prints.
 * StartProgram leaves the streams to the caller's arrange function. RunInChild runs a function
 * instead of a program and sends its string back over a pipe. Each forked child ends through exec
 * or _exit and never returns into the test. WaitForExit turns a status into an exit code, or 128
 * plus the signal for a killed child.
 */
#include "ChildProcess.h"

#include <cstdlib>
#include <grp.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {
namespace {

// Reads until end of file or an error, then closes fd. End of file comes only once every write end
// is closed, the child's included.
std::string Drain(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

// argv[0] is the program path itself. If execv returns, the child exits with 127.
[[noreturn]] void Exec(const std::string& program, const std::vector<std::string>& args) {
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
    // A child killed by SIGKILL gives 128 + 9 = 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

pid_t StartProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::string& cwd, const std::function<void()>& arrange) {
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        // A failed chdir exits with 126, which keeps it apart from 127 for a failed exec.
        if (::chdir(cwd.c_str()) != 0)
            ::_exit(126);
        arrange();
        Exec(program, args);
    }
    return pid;
}

ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& cwd, const std::string* input) {
    // The child writes to out[1] and err[1] and reads from in[0]. The parent must close its own
    // copies of those ends, or Drain would never see end of file.
    int out[2], err[2], in[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0 || ::pipe(in) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        // Without input, the child keeps the test's own standard input.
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
    // Small outputs only: the pipes' buffers hold them while the other drains.
    result.out = Drain(out[0]);
    result.err = Drain(err[0]);
    // The child is reaped only after both of its streams have been read to the end.
    result.exitCode = WaitForExit(pid);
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
        // An exception becomes the answer, so a failing body still reports through the pipe. _exit
        // skips the child's copies of atexit handlers and static destructors.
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
    // A nonzero exit means a short write or a crash. Whatever arrived is still kept in the
    // message.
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

void BecomeNobodyInGroups(const std::vector<gid_t>& groups) {
    // Only root may change its user or groups; anyone else carries on unchanged.
    if (!IsRoot())
        return;
    if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(65534) != 0 ||
        ::setuid(65534) != 0)
        throw std::runtime_error("cannot become nobody");
}

} // namespace testing_support
