#include "TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using testing_support::ReadFile;
using testing_support::WriteFile;
using Clock = std::chrono::steady_clock;

namespace {

// About 100 MB, most of it in another type's block, so that the run is as
// much copy, flush and replace as key table.
std::string MakeLibrary() {
    std::string text;
    text.reserve(101'000'000);
    text += "  SYMBOLTYP,2\r\n";
    for (int i = 0; text.size() < 99'000'000; ++i)
        text += "  DIALOG," + std::to_string(1000 + i) + ",Name" + std::to_string(i % 5000) +
                ",Text des Eintrags ..........\r\n";
    text += "NAME\r\n  SYMBOLTYP,1\r\n";
    for (int i = 0; text.size() < 100'000'000; ++i)
        text += "  DIALOG," + std::to_string(i) + ",Name" + std::to_string(i % 5000) + ",x\r\n";
    return text + "  DIALOG,9000000,20000,\r\nNAME\r\n";
}

pid_t StartMerge(const std::string& cwd) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(cwd.c_str()) != 0)
            ::_exit(126);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(KESTRIN32_MERGE, KESTRIN32_MERGE, "--type", "1", "lib.sym", "add.txt", nullptr);
        ::_exit(127);
    }
    return pid;
}

int Wait(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

void RemoveWorkingFiles(const std::string& dir) {
    for (const auto& name : testing_support::ListDirectory(dir))
        if (name.starts_with("tmpSymLib.$$$"))
            std::filesystem::remove(dir + "/" + name);
}

class CrashTest : public ::testing::Test {
  protected:
    testing_support::ScratchDirectory dir;
    const std::string library = dir / "lib.sym";
    // Made once, when the first test starts (not while tests are listed).
    const std::string& oldContent = []() -> const std::string& {
        static const std::string library = MakeLibrary();
        return library;
    }();
    std::string newContent;
    Clock::duration runTime{};

    void SetUp() override {
        WriteFile(dir / "add.txt", "Neu,@name1,1@,@NAME2,3@,x\r\nNoch,@Name4999,1@\r\n");
        for (int i = 0; i < 2; ++i) {
            WriteFile(library, oldContent);
            const auto start = Clock::now();
            ASSERT_EQ(Wait(StartMerge(dir.Path())), 0);
            runTime += (Clock::now() - start) / 2;
        }
        newContent = ReadFile(library);
        ASSERT_NE(newContent, oldContent);
    }

    // Half the moments spread evenly, half crowd the end: the flush and the
    // replace, with room for runs slower than the ones measured.
    static double Moment(int i, int moments) {
        return i % 2 == 0 ? (i + 1.0) / moments : 0.8 + 0.5 * i / moments;
    }
};

} // namespace

// SIGKILL at moments spread over whole runs, the replace included: the
// library holds exactly the old or exactly the new content after each.
TEST_F(CrashTest, AKilledRunLeavesTheOldOrTheNewLibrary) {
    constexpr int kMoments = 40;
    int sawOld = 0, sawNew = 0;
    bool libraryIsOld = false;
    for (int i = 0; i < kMoments; ++i) {
        if (!libraryIsOld)
            WriteFile(library, oldContent);
        const double at = Moment(i, kMoments);
        const pid_t pid = StartMerge(dir.Path());
        std::this_thread::sleep_for(runTime * at);
        ::kill(pid, SIGKILL);
        Wait(pid);

        const std::string content = ReadFile(library);
        const bool isOld = content == oldContent;
        const bool isNew = content == newContent;
        ASSERT_TRUE(isOld || isNew)
            << "moment " << at << " of the run left " << content.size() << " bytes";
        libraryIsOld = isOld;
        sawOld += isOld;
        sawNew += isNew;
        RemoveWorkingFiles(dir.Path());
    }
    // Both outcomes occur, or the moments missed the run.
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
    std::cout << "old " << sawOld << ", new " << sawNew << " of " << kMoments << " kills\n";
}

// SIGINT, SIGTERM and SIGHUP: the run removes what it made and ends as the
// signal does; the library is old or new, never anything else.
TEST_F(CrashTest, AnInterruptedRunLeavesNothingBehind) {
    constexpr int kMoments = 10;
    const std::vector<std::string> only{"add.txt", "lib.sym"};
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        int sawOld = 0, sawNew = 0;
        for (int i = 0; i < kMoments; ++i) {
            WriteFile(library, oldContent);
            const double at = Moment(i, kMoments);
            const pid_t pid = StartMerge(dir.Path());
            std::this_thread::sleep_for(runTime * at);
            ::kill(pid, signal);
            const int status = Wait(pid);

            const std::string content = ReadFile(library);
            const bool isOld = content == oldContent;
            const bool isNew = content == newContent;
            ASSERT_TRUE(isOld || isNew) << "signal " << signal << " at " << at;
            // A run that was done before the signal came ends normally.
            if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0 && isNew)) {
                ASSERT_TRUE(WIFSIGNALED(status)) << "signal " << signal << " at " << at;
                EXPECT_EQ(128 + WTERMSIG(status), 128 + signal);
            }
            EXPECT_EQ(testing_support::ListDirectory(dir.Path()), only)
                << "signal " << signal << " at " << at;
            RemoveWorkingFiles(dir.Path());
            sawOld += isOld;
            sawNew += isNew;
        }
        EXPECT_GT(sawOld, 0) << "signal " << signal;
        std::cout << "signal " << signal << ": old " << sawOld << ", new " << sawNew << "\n";
    }
}
