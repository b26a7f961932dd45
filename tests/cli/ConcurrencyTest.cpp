#include "ChildProcess.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <numeric>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

using testing_support::ReadFile;
using testing_support::ScratchDirectory;
using testing_support::WriteFile;

namespace {

// Enough of another block that two runs overlap for a while.
std::string Padding() {
    std::string text = "  SYMBOLTYP,2\r\n";
    while (text.size() < 2'000'000)
        text += "  DIALOG,5,Fuellung,Text eines Eintrags in einem anderen Block\r\n";
    return text + "NAME\r\n";
}

const std::string kPadding = Padding();
const std::string kHead = "  SYMBOLTYP,1\r\n  DIALOG,7,a,\r\n";
const std::string kLibrary = kPadding + kHead + "  DIALOG,100,20000,\r\nNAME\r\n";

// MergeCall k adds its own line and a new marker after it, for the next run.
std::string AddFileOf(int k) {
    return "Lauf" + std::to_string(k) + ",@a,1@\r\n20000,\r\n";
}

// The one library that runs in the given order leave behind.
std::string AfterRuns(const std::vector<int>& order) {
    std::string text = kPadding + kHead;
    int code = 100;
    for (const int k : order)
        text += "  DIALOG," + std::to_string(code++) + ",Lauf" + std::to_string(k) + ",7\r\n";
    return text + "  DIALOG," + std::to_string(code) + ",20000,\r\nNAME\r\n";
}

// The order in which the runs got the library, read from what they wrote.
std::vector<int> OrderIn(const std::string& library) {
    std::vector<int> order;
    const std::string mark = ",Lauf";
    for (std::size_t at = library.find(mark); at != std::string::npos;
         at = library.find(mark, at + 1))
        order.push_back(std::stoi(library.substr(at + mark.size())));
    return order;
}

struct MergeCall {
    std::string cwd;
    std::string library;
    std::string addFile;
};

// Starts every run at the same moment: each child waits on one pipe that is
// closed when all are forked. Returns each run's exit status and stderr.
std::vector<std::pair<int, std::string>> RunTogether(const std::vector<MergeCall>& runs) {
    int gate[2];
    if (::pipe(gate) != 0)
        throw std::runtime_error("pipe");
    std::vector<pid_t> pids;
    std::vector<std::string> errFiles;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        errFiles.push_back(runs[i].cwd + "/../err" + std::to_string(i));
        const std::string& errFile = errFiles.back();
        pids.push_back(testing_support::StartProgram(
            KESTRIN32_MERGE, {"--type", "1", runs[i].library, runs[i].addFile}, runs[i].cwd, [&] {
                ::close(gate[1]);
                char byte;
                (void)::read(gate[0], &byte, 1);
                const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                ::dup2(err, 2);
            }));
    }
    ::close(gate[0]);
    ::close(gate[1]);
    std::vector<std::pair<int, std::string>> results;
    for (std::size_t i = 0; i < pids.size(); ++i) {
        const int status = testing_support::WaitForExit(pids[i]);
        results.emplace_back(status, ReadFile(errFiles[i]));
        ::unlink(errFiles[i].c_str());
    }
    return results;
}

const std::string kWaiting = "kestrin32-merge: Die Bibliothek wird von einem anderen Lauf "
                             "bearbeitet; es wird gewartet, bis er fertig ist.\n";

// What fd brings up to its end, or up to a first whole line; none when
// nothing ends it within the hang limit.
std::optional<std::string> ReadFrom(int fd, bool firstLine) {
    std::string text;
    pollfd entry{fd, POLLIN, 0};
    const int limit =
        static_cast<int>(std::chrono::milliseconds(testing_support::kHangLimit).count());
    while (!(firstLine && text.find('\n') != std::string::npos)) {
        if (::poll(&entry, 1, limit) != 1)
            return std::nullopt;
        char buffer[512];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return firstLine ? std::nullopt : std::optional(text);
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

} // namespace

// Runs started together on one library follow each other: each one's lines
// are in the library afterwards, exactly once, whichever directory it ran in.
TEST(ConcurrencyTest, RunsOnOneLibraryAllAddTheirLines) {
    ScratchDirectory root;
    for (const char* name : {"lib", "w0", "w1", "w2", "w3"})
        ASSERT_EQ(::mkdir((root / name).c_str(), 0755), 0);
    const std::string library = root / "lib/lib.sym";
    for (int k = 0; k < 4; ++k)
        WriteFile(root / ("add" + std::to_string(k)), AddFileOf(k));

    for (const int together : {2, 4}) {
        for (const bool sharedDirectory : {true, false}) {
            for (int round = 0; round < 5; ++round) {
                SCOPED_TRACE(std::to_string(together) + " runs, round " + std::to_string(round) +
                             (sharedDirectory ? ", one directory" : ", several directories"));
                WriteFile(library, kLibrary);
                std::vector<MergeCall> runs;
                for (int k = 0; k < together; ++k)
                    runs.push_back({root / (sharedDirectory ? "w0" : "w" + std::to_string(k)),
                                    library, root / ("add" + std::to_string(k))});
                for (const auto& [status, err] : RunTogether(runs)) {
                    EXPECT_EQ(status, 0) << err;
                    EXPECT_TRUE(err.empty() || err == kWaiting) << err;
                }
                const std::string content = ReadFile(library);
                std::vector<int> order = OrderIn(content);
                // Whole libraries differ in their tails; gtest would print megabytes.
                EXPECT_TRUE(content == AfterRuns(order)) << content.substr(kPadding.size());
                std::sort(order.begin(), order.end());
                std::vector<int> everyRun(together);
                std::iota(everyRun.begin(), everyRun.end(), 0);
                EXPECT_EQ(order, everyRun);
                for (int k = 0; k < 4; ++k)
                    EXPECT_TRUE(
                        testing_support::ListDirectory(root / ("w" + std::to_string(k))).empty());
            }
        }
    }
}

// Runs on different libraries in one directory never see each other's content.
TEST(ConcurrencyTest, RunsOnLibrariesOfOneDirectoryKeepTheirOwnContent) {
    ScratchDirectory dir;
    constexpr int kRuns = 4;
    const auto headOf = [](int k) {
        return kPadding + "  SYMBOLTYP,1\r\n  DIALOG,7,a,Bibliothek " + std::to_string(k) + "\r\n";
    };
    for (int k = 0; k < kRuns; ++k)
        WriteFile(dir / ("add" + std::to_string(k)), AddFileOf(k));
    for (int round = 0; round < 5; ++round) {
        std::vector<MergeCall> runs;
        for (int k = 0; k < kRuns; ++k) {
            const std::string name = "lib" + std::to_string(k);
            WriteFile(dir / name, headOf(k) + "  DIALOG,100,20000,\r\n");
            runs.push_back({dir.Path(), name, "add" + std::to_string(k)});
        }
        for (const auto& [status, err] : RunTogether(runs))
            EXPECT_EQ(status, 0) << err;
        for (int k = 0; k < kRuns; ++k) {
            const std::string n = std::to_string(k);
            const std::string content = ReadFile(dir / ("lib" + n));
            EXPECT_TRUE(content ==
                        headOf(k) + "  DIALOG,100,Lauf" + n + ",7\r\n  DIALOG,101,20000,\r\n")
                << "library " << k << ", round " << round << ": "
                << content.substr(kPadding.size());
        }
        EXPECT_EQ(testing_support::ListDirectory(dir.Path()).size(), 2u * kRuns);
    }
}

// A run that finds the library locked says once that it waits, and does its
// work when the lock is let go.
TEST(ConcurrencyTest, ARunThatMustWaitSaysSo) {
    ScratchDirectory dir;
    WriteFile(dir / "lib", kHead + "  DIALOG,100,20000,\r\nNAME\r\n");
    WriteFile(dir / "add", AddFileOf(0));
    // As another run holds it; the child must not inherit the lock's descriptor.
    const int held = ::open((dir / "lib").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    int err[2];
    ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
    const pid_t pid = testing_support::StartProgram(KESTRIN32_MERGE, {"--type", "1", "lib", "add"},
                                                    dir.Path(), [&] { ::dup2(err[1], 2); });
    ::close(err[1]);
    // Only once it has said so is it sure to be waiting.
    const std::optional<std::string> said = ReadFrom(err[0], true);
    EXPECT_EQ(said, kWaiting);
    if (!said)
        ::kill(pid, SIGKILL);
    ::close(held);
    EXPECT_EQ(ReadFrom(err[0], false), "");
    ::close(err[0]);
    EXPECT_EQ(testing_support::WaitForExit(pid, testing_support::kHangLimit), 0);
    EXPECT_EQ(ReadFile(dir / "lib"),
              kHead + "  DIALOG,100,Lauf0,7\r\n  DIALOG,101,20000,\r\nNAME\r\n");
}
