#include "CliTest.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using testing_support::ReadFile;
using testing_support::ScratchDirectory;
using testing_support::WriteFile;

// What only POSIX has: sockets and FIFOs by name, standard streams closed or
// redirected in a forked child, /dev/full.

TEST_F(CliTest, ErrorsEndTheRunWithOneLineAndExitOne) {
    WriteFile(dir / "add", "A");
    WriteFile(dir / "bad", "  SYMBOLTYP,\xFC\r\n");
    // A socket is no file, whichever file it stands for.
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string sockPath = dir / "sock";
    ASSERT_LT(sockPath.size(), sizeof address.sun_path);
    sockPath.copy(address.sun_path, sockPath.size());
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // A library no one writes to: an open that waited for a writer would hang.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"missing", "add"}, "kestrin32-merge: missing: Datei nicht gefunden.\n"},
        {{"add", "missing"}, "kestrin32-merge: missing: Datei nicht gefunden.\n"},
        {{"bad", "add"}, "kestrin32-merge: bad: 'ü' ist kein gültiger Integerwert.\n"},
        {{".", "add"}, "kestrin32-merge: .: Dateizugriff verweigert.\n"},
        {{"sock", "add"}, "kestrin32-merge: sock: Dateizugriff verweigert.\n"},
        {{"add", "sock"}, "kestrin32-merge: sock: Dateizugriff verweigert.\n"},
        {{"fifo", "add"}, "kestrin32-merge: fifo: Dateizugriff verweigert.\n"},
    };
    for (const auto& [args, err] : cases) {
        const auto result = Run(args);
        EXPECT_EQ(result.exitCode, 1) << args[0];
        EXPECT_EQ(result.err, err) << args[0];
        EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(ReadFile(dir / "bad"), "  SYMBOLTYP,\xFC\r\n");
    ::close(sock);
}

// The help or version that was asked for and could not be written is an
// error, said on standard error.
TEST_F(CliTest, HelpAndVersionIntoAFullDiskFail) {
    const ScratchDirectory elsewhere;
    const std::string err = elsewhere / "err";
    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        const pid_t pid = testing_support::StartProgram(KESTRIN32_MERGE, {option}, dir.Path(), [&] {
            ::dup2(::open("/dev/full", O_WRONLY), 1);
            ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        });
        EXPECT_EQ(testing_support::WaitForExit(pid, testing_support::kHangLimit), 1);
        EXPECT_EQ(ReadFile(err), "kestrin32-merge: Standardausgabe: Zu wenig Speicherplatz.\n");
    }
}

namespace {

const std::string kOneUnresolved = "  SYMBOLTYP,1\r\n  DIALOG,5,a,\r\n  DIALOG,9,20000,\r\n";
const std::string kOneUnresolvedAdd = "N,@a,1@,@Q,1@\r\n";
const std::string kOneUnresolvedResult =
    "  SYMBOLTYP,1\r\n  DIALOG,5,a,\r\n  DIALOG,9,N,5,ERROR\r\n";

void CloseStream(int fd) {
    ::close(fd);
}

void Redirect(int fd, const char* path) {
    const int file = ::open(path, O_WRONLY);
    ::dup2(file, fd);
    ::close(file);
}

} // namespace

// Whatever the standard streams are, no file of the run takes their place and
// the exit status is the one of the run.
TEST_F(CliTest, StandardStreamsThatAreClosedFullOrGoneChangeNothing) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::function<void()> arrange;
        int exitCode;
        bool libraryMerged;
    };
    const std::vector<std::string> run = {"--type", "1", "lib", "add"};
    const Case cases[] = {
        {">&- 2>&-", run, [] { CloseStream(1), CloseStream(2); }, 3, true},
        {"<&- 2>&-", run, [] { CloseStream(0), CloseStream(2); }, 3, true},
        {"<&- >&- 2>&-", run, [] { CloseStream(0), CloseStream(1), CloseStream(2); }, 3, true},
        {"stderr a pipe without reader", run,
         [] {
             int fds[2];
             if (::pipe(fds) == 0) {
                 ::dup2(fds[1], 2);
                 ::close(fds[0]), ::close(fds[1]);
             }
         },
         3, true},
        {"2>/dev/full", run, [] { Redirect(2, "/dev/full"); }, 3, true},
        {"--help >/dev/full", {"--help"}, [] { Redirect(1, "/dev/full"); }, 1, false},
        // Output asked for that no one would get.
        {"--version >&-", {"--version"}, [] { CloseStream(1); }, 1, false},
        {"--help >&-", {"--help"}, [] { CloseStream(1); }, 1, false},
        {"--diff >&-", {"--diff", "--type", "1", "lib", "add"}, [] { CloseStream(1); }, 1, false},
        {"-o - >&-", {"-o", "-", "--type", "1", "lib", "add"}, [] { CloseStream(1); }, 1, false},
        {"-o - >/dev/full",
         {"-o", "-", "--type", "1", "lib", "add"},
         [] { Redirect(1, "/dev/full"); },
         1,
         false},
        {"-o - >>lib",
         {"-o", "-", "--type", "1", "lib", "add"},
         [] {
             const int fd = ::open("lib", O_WRONLY | O_APPEND);
             ::dup2(fd, 1);
         },
         1,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(dir / "lib", kOneUnresolved);
        WriteFile(dir / "add", kOneUnresolvedAdd);
        const pid_t pid =
            testing_support::StartProgram(KESTRIN32_MERGE, c.args, dir.Path(), c.arrange);
        EXPECT_EQ(testing_support::WaitForExit(pid), c.exitCode);
        EXPECT_EQ(ReadFile(dir / "lib"), c.libraryMerged ? kOneUnresolvedResult : kOneUnresolved);
        EXPECT_EQ(testing_support::ListDirectory(dir.Path()),
                  (std::vector<std::string>{"add", "lib"}));
    }
}

// The diff is the output asked for: a pipe that no one reads says why it was
// lost, in German with the number (no full stop after a bracket, as in
// every error message).
TEST_F(CliTest, ADiffIntoAPipeWithoutReaderFails) {
    WriteFile(dir / "lib", kOneUnresolved);
    WriteFile(dir / "add", "N\r\n");
    const ScratchDirectory elsewhere;
    const std::string err = elsewhere / "err";
    const pid_t pid = testing_support::StartProgram(
        KESTRIN32_MERGE, {"--diff", "--type", "1", "lib", "add"}, dir.Path(), [&] {
            int fds[2];
            if (::pipe(fds) == 0) {
                ::dup2(fds[1], 1);
                ::close(fds[0]), ::close(fds[1]);
            }
            ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        });
    EXPECT_EQ(testing_support::WaitForExit(pid), 1);
    EXPECT_EQ(ReadFile(err), "kestrin32-merge: Standardausgabe: E/A-Fehler 32: "
                             "Datenübergabe unterbrochen (broken pipe)\n");
    EXPECT_EQ(ReadFile(dir / "lib"), kOneUnresolved);
}

// Standard input as the add file is named so in its errors: the library on
// it is the library as its add file; a directory on it is no file.
TEST_F(CliTest, StandardInputIsNamedInItsErrors) {
    WriteFile(dir / "lib", kOneUnresolved);
    const ScratchDirectory elsewhere;
    const std::string err = elsewhere / "err";
    const std::pair<std::string, std::string> cases[] = {
        {dir / "lib", "Die Zusatzdatei ist die Bibliothek selbst."},
        {dir.Path(), "Dateizugriff verweigert."},
    };
    for (const auto& [input, message] : cases) {
        const pid_t pid = testing_support::StartProgram(
            KESTRIN32_MERGE, {"--type", "1", "lib", "-"}, dir.Path(), [&] {
                ::dup2(::open(input.c_str(), O_RDONLY), 0);
                ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
            });
        EXPECT_EQ(testing_support::WaitForExit(pid), 1);
        EXPECT_EQ(ReadFile(err), "kestrin32-merge: Standardeingabe: " + message + "\n");
        EXPECT_EQ(ReadFile(dir / "lib"), kOneUnresolved);
        EXPECT_EQ(testing_support::ListDirectory(dir.Path()), (std::vector<std::string>{"lib"}));
    }
}
