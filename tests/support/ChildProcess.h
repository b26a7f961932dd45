#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testing_support {

struct ProcessResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Far more than any run of a test takes, under the sanitizers on a busy
// machine too: a child still running then hangs, and is killed so that the
// test fails on its own line rather than in the test runner's timeout.
inline constexpr std::chrono::seconds kHangLimit{30};

// Runs a program with arguments in directory cwd and collects what it prints.
// input, when given, is its standard input. A program still running after
// limit is killed: its status is 128 + SIGKILL (9, on Windows too), and err
// ends with a line that says so.
ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& cwd, const std::string* input = nullptr,
                         std::optional<std::chrono::milliseconds> limit = std::nullopt);

#ifdef _WIN32
// Runs the program as RunProgram does, in a console window of its own, and
// presses Ctrl+C there once moment() says so (asked every millisecond while
// it runs). The result says whether the moment came.
struct InterruptedResult {
    ProcessResult process;
    bool interrupted = false;
};
InterruptedResult RunProgramUntil(const std::string& program, const std::vector<std::string>& args,
                                  const std::string& cwd, const std::function<bool()>& moment);
#endif

// Whether the test may become another user; never on Windows.
bool IsRoot();

// What follows runs code in a forked child or as another user: POSIX only.
// On Windows each throws std::logic_error: a test that needs them is built
// for POSIX alone, or skips before it calls them.

// Starts a program in directory cwd after arrange has run in the child (to
// close or redirect its standard streams, say); returns its pid.
pid_t StartProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::string& cwd, const std::function<void()>& arrange);
// Waits for a child: its exit status, or 128 + the signal that ended it.
int WaitForExit(pid_t pid);
// The same, but a child still running after limit is killed (128 + SIGKILL).
int WaitForExit(pid_t pid, std::chrono::milliseconds limit);

// Runs body in a forked child that first applies setup (drop privileges, set
// limits). Returns what body returned: empty for success, else a message.
std::string RunInChild(const std::function<void()>& setup,
                       const std::function<std::string()>& body);

// For setup: become the unprivileged user "nobody" (no-op when not root)...
void BecomeNobody();
// ...a member of these groups besides its own (gid_t values).
void BecomeNobodyInGroups(const std::vector<std::uint32_t>& groups);

} // namespace testing_support
