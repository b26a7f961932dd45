#include "ChildProcess.h"
#include "WindowsHandle.h"
#include "WindowsText.h"

#include <functional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace testing_support {
namespace {

// What a POSIX shell reports for SIGKILL, so that tests read one status.
constexpr DWORD kKilledStatus = 128 + 9;

[[noreturn]] void Fail(const std::string& what) {
    const DWORD error = GetLastError();
    throw std::runtime_error(what + " failed (Windows error " + std::to_string(error) + ")");
}

using Handle = WindowsHandle;

// A pipe whose child end is inherited and whose own end is not.
struct Pipe {
    Handle read, write;
};

Pipe MakePipe(bool childReads) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!CreatePipe(&read, &write, &inherit, 0))
        Fail("CreatePipe");
    Pipe pipe{Handle(read), Handle(write)};
    if (!SetHandleInformation(childReads ? write : read, HANDLE_FLAG_INHERIT, 0))
        Fail("SetHandleInformation");
    return pipe;
}

Handle OpenNul() {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE nul = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inherit, OPEN_EXISTING, 0, nullptr);
    if (nul == INVALID_HANDLE_VALUE)
        Fail("opening NUL");
    return Handle(nul);
}

// As the C runtime and CommandLineToArgvW split a command line again:
// backslashes count only before a quote.
std::wstring Quoted(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return arg;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, L'\\');
    return quoted + L'"';
}

// Reads until the child's end is closed.
std::thread Drain(HANDLE from, std::string& text) {
    return std::thread([from, &text] {
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(from, buffer, sizeof buffer, &got, nullptr) && got > 0)
            text.append(buffer, got);
    });
}

// Writes the input, if any, and closes the pipe; a child that ends without
// reading breaks it, which ends this too.
std::thread Feed(Handle& to, const std::string* input) {
    return std::thread([&to, input] {
        DWORD written = 0;
        for (std::size_t at = 0; input != nullptr && at < input->size(); at += written)
            if (!WriteFile(to.Get(), input->data() + at, static_cast<DWORD>(input->size() - at),
                           &written, nullptr))
                break;
        to.Close();
    });
}

// Ctrl+C as a user presses it in the child's console window: sent to every
// process of that console, which this one joins for the moment, ignoring it.
bool PressCtrlC(DWORD child) {
    FreeConsole();
    if (!AttachConsole(child))
        return false;
    SetConsoleCtrlHandler(nullptr, TRUE);
    const bool sent = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    FreeConsole();
    SetConsoleCtrlHandler(nullptr, FALSE);
    AttachConsole(ATTACH_PARENT_PROCESS);
    return sent;
}

// How a child is started, and what is done with it while it runs.
struct Start {
    DWORD flags = 0;
    std::function<bool()> moment; // when to send Ctrl+Break, if ever
};

ProcessResult RunWith(const std::string& program, const std::vector<std::string>& args,
                      const std::string& cwd, const std::string* input,
                      std::optional<std::chrono::milliseconds> limit, const Start& how,
                      bool* interrupted) {
    const std::wstring application = Wide(program);
    // The program's name is taken up to the next quote, with no escapes.
    std::wstring commandLine = L"\"" + application + L"\"";
    for (const std::string& arg : args)
        commandLine += L" " + Quoted(Wide(arg));

    Pipe out = MakePipe(false), err = MakePipe(false);
    Pipe in;
    Handle nul;
    if (input != nullptr)
        in = MakePipe(true);
    else
        nul = OpenNul();
    HANDLE inherited[] = {input != nullptr ? in.read.Get() : nul.Get(), out.write.Get(),
                          err.write.Get()};

    // Only these three handles go to the child: one started meanwhile by
    // another thread gets none of them and cannot hold a pipe open.
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> attributes(size);
    const auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size) ||
        !UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                   sizeof inherited, nullptr, nullptr))
        Fail("setting up the handle list");
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = inherited[0];
    startup.StartupInfo.hStdOutput = inherited[1];
    startup.StartupInfo.hStdError = inherited[2];
    startup.lpAttributeList = list;
    PROCESS_INFORMATION process{};
    const std::wstring directory = Wide(cwd);
    const bool started = CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr,
                                        TRUE, EXTENDED_STARTUPINFO_PRESENT | how.flags, nullptr,
                                        directory.c_str(), &startup.StartupInfo, &process);
    DeleteProcThreadAttributeList(list);
    if (!started)
        Fail("starting " + program + " in " + cwd);
    const Handle child(process.hProcess);
    CloseHandle(process.hThread);
    // The child holds its ends now; ours would keep the pipes from ending.
    out.write.Close(), err.write.Close(), in.read.Close(), nul.Close();

    ProcessResult result;
    // All three at once: a child that fills one pipe while another waits
    // for it would wait forever.
    std::thread streams[] = {Drain(out.read.Get(), result.out), Drain(err.read.Get(), result.err),
                             Feed(in.write, input)};
    if (how.moment) {
        while (WaitForSingleObject(child.Get(), 1) == WAIT_TIMEOUT)
            if (how.moment()) {
                *interrupted = PressCtrlC(process.dwProcessId);
                break;
            }
    }
    const DWORD wait = limit ? static_cast<DWORD>(limit->count()) : INFINITE;
    const bool killed = WaitForSingleObject(child.Get(), wait) == WAIT_TIMEOUT;
    if (killed) {
        TerminateProcess(child.Get(), kKilledStatus);
        WaitForSingleObject(child.Get(), INFINITE);
    }
    for (std::thread& stream : streams)
        stream.join();
    DWORD status = 0;
    if (!GetExitCodeProcess(child.Get(), &status))
        Fail("GetExitCodeProcess");
    result.exitCode = static_cast<int>(status);
    if (killed)
        result.err += "[killed: still running after " + std::to_string(limit->count()) + " ms]\n";
    return result;
}

} // namespace

ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& cwd, const std::string* input,
                         std::optional<std::chrono::milliseconds> limit) {
    return RunWith(program, args, cwd, input, limit, Start(), nullptr);
}

InterruptedResult RunProgramUntil(const std::string& program, const std::vector<std::string>& args,
                                  const std::string& cwd, const std::function<bool()>& moment) {
    InterruptedResult result;
    result.process = RunWith(program, args, cwd, nullptr, kHangLimit,
                             Start{CREATE_NEW_CONSOLE, moment}, &result.interrupted);
    return result;
}

bool IsRoot() {
    return false; // no user here becomes another one
}

pid_t StartProgram(const std::string&, const std::vector<std::string>&, const std::string&,
                   const std::function<void()>&) {
    throw std::logic_error("StartProgram runs code in a forked child: POSIX only");
}

int WaitForExit(pid_t) {
    throw std::logic_error("WaitForExit waits for a POSIX child");
}

int WaitForExit(pid_t, std::chrono::milliseconds) {
    throw std::logic_error("WaitForExit waits for a POSIX child");
}

std::string RunInChild(const std::function<void()>&, const std::function<std::string()>&) {
    throw std::logic_error("RunInChild runs code in a forked child: POSIX only");
}

void BecomeNobody() {
    throw std::logic_error("BecomeNobody makes a POSIX process another user");
}

void BecomeNobodyInGroups(const std::vector<std::uint32_t>&) {
    throw std::logic_error("BecomeNobodyInGroups makes a POSIX process another user");
}

} // namespace testing_support
