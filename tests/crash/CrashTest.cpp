#include "TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using testing_support::ReadFile;
using testing_support::WriteFile;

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

// How far a run has come, as seen from outside: its working file has a part
// of the new content, all of it, the library's mode, or has become the
// library.
enum class Stage { Writing, Complete, ModeTakenOver, Replaced };

struct Moment {
    Stage stage;
    double written = 0; // of the new content, while writing
};

// The working file of a run in dir, if it has one now.
std::optional<struct stat> WorkingFileStatus(const std::string& dir) {
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(dir, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        struct stat status {};
        if (it->path().filename().string().starts_with("tmpSymLib.$$$.") &&
            ::stat(it->path().c_str(), &status) == 0)
            return status;
    }
    return std::nullopt;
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
    static constexpr mode_t kMode = 0640; // not the mode a new working file has

    void SetUp() override {
        WriteFile(dir / "add.txt", "Neu,@name1,1@,@NAME2,3@,x\r\n"
                                   "Noch,@Name4999,1@\r\n");
        WriteLibrary();
        ASSERT_EQ(Wait(StartMerge(dir.Path())), 0);
        newContent = ReadFile(library);
        ASSERT_NE(newContent, oldContent);
    }

    void WriteLibrary() {
        WriteFile(library, oldContent);
        ASSERT_EQ(::chmod(library.c_str(), kMode), 0);
    }

    // Starts a run and returns once it has come to moment, or has ended by
    // itself (status then receives how).
    pid_t StartUntil(const Moment& moment, std::optional<int>& status) {
        struct stat before {};
        EXPECT_EQ(::stat(library.c_str(), &before), 0);
        const pid_t pid = StartMerge(dir.Path());
        for (;;) {
            int ended = 0;
            if (::waitpid(pid, &ended, WNOHANG) == pid) {
                status = ended;
                return pid;
            }
            struct stat now {};
            const bool replaced = ::stat(library.c_str(), &now) == 0 && now.st_ino != before.st_ino;
            const std::optional<struct stat> working = WorkingFileStatus(dir.Path());
            const auto size = static_cast<double>(newContent.size());
            const bool reached =
                replaced ||
                (working &&
                 (moment.stage == Stage::Writing
                      ? static_cast<double>(working->st_size) >= moment.written * size
                  : moment.stage == Stage::Complete ? static_cast<double>(working->st_size) >= size
                  : moment.stage == Stage::ModeTakenOver ? (working->st_mode & 07777) == kMode
                                                         : false));
            if (reached)
                return pid;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    // Half the moments spread over the writing, the others crowd the end:
    // the flush, the mode, the rename.
    static Moment MomentOf(int i, int moments) {
        const int writing = moments / 2;
        if (i < writing)
            return {Stage::Writing, static_cast<double>(i) / writing};
        const int rest = i - writing, ends = moments - writing;
        return {rest * 3 < ends       ? Stage::Complete
                : rest * 3 < 2 * ends ? Stage::ModeTakenOver
                                      : Stage::Replaced};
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
            WriteLibrary();
        const Moment moment = MomentOf(i, kMoments);
        std::optional<int> ended;
        const pid_t pid = StartUntil(moment, ended);
        if (!ended) {
            ::kill(pid, SIGKILL);
            Wait(pid);
        }

        const std::string content = ReadFile(library);
        const bool isOld = content == oldContent;
        const bool isNew = content == newContent;
        ASSERT_TRUE(isOld || isNew)
            << "moment " << i << " of the run left " << content.size() << " bytes";
        libraryIsOld = isOld;
        sawOld += isOld;
        sawNew += isNew;
        RemoveWorkingFiles(dir.Path());
    }
    // Killed while it writes, the run leaves the old library; once replaced,
    // the new one.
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
            WriteLibrary();
            const Moment moment = MomentOf(i, kMoments);
            std::optional<int> ended;
            const pid_t pid = StartUntil(moment, ended);
            if (!ended) {
                ::kill(pid, signal);
                ended = Wait(pid);
            }
            const int status = *ended;

            const std::string content = ReadFile(library);
            const bool isOld = content == oldContent;
            const bool isNew = content == newContent;
            ASSERT_TRUE(isOld || isNew) << "signal " << signal << " at moment " << i;
            // A run that was done before the signal came ends normally.
            if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0 && isNew)) {
                ASSERT_TRUE(WIFSIGNALED(status)) << "signal " << signal << " at moment " << i;
                EXPECT_EQ(128 + WTERMSIG(status), 128 + signal);
            }
            EXPECT_EQ(testing_support::ListDirectory(dir.Path()), only)
                << "signal " << signal << " at moment " << i;
            RemoveWorkingFiles(dir.Path());
            sawOld += isOld;
            sawNew += isNew;
        }
        EXPECT_GT(sawOld, 0) << "signal " << signal;
        std::cout << "signal " << signal << ": old " << sawOld << ", new " << sawNew << "\n";
    }
}
