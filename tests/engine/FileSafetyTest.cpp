#include "ChildProcess.h"
#include "EngineError.h"
#include "MergeEngine.h"
#include "RecordingServices.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kestrin;
using testing_support::CurrentDirectory;
using testing_support::Exists;
using testing_support::ListDirectory;
using testing_support::ReadFile;
using testing_support::RecordingServices;
using testing_support::RunInChild;
using testing_support::ScratchDirectory;
using testing_support::WriteFile;

namespace {

const std::string kLibrary = "  SYMBOLTYP,1\r\n  DIALOG,7,a,\r\n  DIALOG,10,20000,\r\n";
const std::string kAdd = "N,@a,1@\r\n";
const std::string kMerged = "  SYMBOLTYP,1\r\n  DIALOG,7,a,\r\n  DIALOG,10,N,7\r\n";
const std::string kWorkName = "tmpSymLib.$$$";

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
}

// Runs in the current process; returns the error message, or "" on success.
std::string Merge(const std::string& library, const std::string& add) {
    RecordingServices services;
    MergeEngine engine(services);
    try {
        engine.Run(library, add, 1);
    } catch (const EngineError& error) {
        return error.what();
    }
    return "";
}

// The same in a child process set up first (other user, limits).
std::string MergeInChild(const std::string& cwd, const std::string& library, const std::string& add,
                         const std::function<void()>& setup) {
    return RunInChild(setup, [&] {
        if (::chdir(cwd.c_str()) != 0)
            return std::string("cannot enter ") + cwd;
        return Merge(library, add);
    });
}

class FileSafetyTest : public ::testing::Test {
  protected:
    ScratchDirectory dir;
    std::string library = dir / "lib.sym";
    std::string addFile = dir / "add.txt";
    void SetUp() override {
        WriteFile(library, kLibrary);
        WriteFile(addFile, kAdd);
    }
};

} // namespace

TEST_F(FileSafetyTest, AnExistingWorkingFileIsReplacedNeverWrittenThrough) {
    CurrentDirectory cwd(dir.Path());
    WriteFile(dir / "victim", "keep");
    ASSERT_EQ(::symlink((dir / "victim").c_str(), kWorkName.c_str()), 0);
    EXPECT_EQ(Merge(library, addFile), "");
    EXPECT_EQ(ReadFile(library), kMerged);
    EXPECT_EQ(ReadFile(dir / "victim"), "keep");

    WriteFile(kWorkName, "old junk");
    EXPECT_EQ(Merge(library, addFile), "");
    EXPECT_EQ(ListDirectory(dir.Path()),
              (std::vector<std::string>{"add.txt", "lib.sym", "victim"}));
}

TEST_F(FileSafetyTest, TheWorkingFileNameAsLibraryOrAddFileLosesNothing) {
    CurrentDirectory cwd(dir.Path());
    WriteFile(kWorkName, kLibrary);
    EXPECT_EQ(Merge(kWorkName, addFile), "");
    EXPECT_EQ(ReadFile(kWorkName), kMerged);

    ::unlink(kWorkName.c_str());
    WriteFile(kWorkName, kAdd);
    EXPECT_EQ(Merge(library, kWorkName), "");
    EXPECT_EQ(ReadFile(library), kMerged);
    EXPECT_EQ(ReadFile(kWorkName), kAdd);
}

TEST_F(FileSafetyTest, TheNewLibraryKeepsThePermissionBits) {
    CurrentDirectory cwd(dir.Path());
    for (const mode_t mode : {0640, 0604, 0755}) {
        WriteFile(library, kLibrary);
        ASSERT_EQ(::chmod(library.c_str(), mode), 0);
        EXPECT_EQ(Merge(library, addFile), "");
        EXPECT_EQ(ModeOf(library), mode);
    }
}

TEST_F(FileSafetyTest, ReplacesAcrossFileSystems) {
    ScratchDirectory elsewhere("/dev/shm");
    struct stat a {
    }, b{};
    ASSERT_EQ(::stat(dir.Path().c_str(), &a), 0);
    ASSERT_EQ(::stat(elsewhere.Path().c_str(), &b), 0);
    if (a.st_dev == b.st_dev)
        GTEST_SKIP() << "/dev/shm is on the same file system here";
    ASSERT_EQ(::chmod(library.c_str(), 0640), 0);
    CurrentDirectory cwd(elsewhere.Path());
    EXPECT_EQ(Merge(library, addFile), "");
    EXPECT_EQ(ReadFile(library), kMerged);
    EXPECT_EQ(ModeOf(library), 0640u);
    EXPECT_TRUE(ListDirectory(elsewhere.Path()).empty());
    EXPECT_EQ(ListDirectory(dir.Path()), (std::vector<std::string>{"add.txt", "lib.sym"}));
}

TEST_F(FileSafetyTest, ReadOnlyLibraryIsNotReplacedAndTheContentIsKept) {
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
    ASSERT_EQ(::chmod(library.c_str(), 0444), 0);
    EXPECT_EQ(MergeInChild(dir.Path(), library, addFile, testing_support::BecomeNobody),
              "Dateizugriff verweigert");
    EXPECT_EQ(ReadFile(library), kLibrary);
    EXPECT_EQ(ReadFile(dir / kWorkName), kMerged);
}

TEST_F(FileSafetyTest, UnwritableWorkingDirectoryStopsTheRun) {
    ScratchDirectory work;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
    ASSERT_EQ(::chmod(work.Path().c_str(), 0555), 0);
    EXPECT_EQ(MergeInChild(work.Path(), library, addFile, testing_support::BecomeNobody),
              "Dateizugriff verweigert");
    EXPECT_EQ(ReadFile(library), kLibrary);
    EXPECT_TRUE(ListDirectory(work.Path()).empty());
}

TEST_F(FileSafetyTest, FullDiskStopsTheRunAndCleansUp) {
    std::string big = "  SYMBOLTYP,1\r\n";
    while (big.size() < 256 * 1024)
        big += "  DIALOG,7,a,some more text to fill the library\r\n";
    big += "  DIALOG,10,20000,\r\n";
    WriteFile(library, big);
    const auto smallDisk = [] {
        const rlimit limit{64 * 1024, 64 * 1024};
        ::signal(SIGXFSZ, SIG_IGN);
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            throw std::runtime_error("setrlimit");
    };
    EXPECT_EQ(MergeInChild(dir.Path(), library, addFile, smallDisk), "Zu wenig Speicherplatz");
    EXPECT_EQ(ReadFile(library), big);
    EXPECT_EQ(ListDirectory(dir.Path()), (std::vector<std::string>{"add.txt", "lib.sym"}));
}
