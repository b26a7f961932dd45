/*
 * Exercises how MergeEngine puts a merged library on disk. The cases cover symbolic and hard
 * links, permission bits, owner, extended attributes and the Windows DACL, and a working directory
 * on another file system. They also cover runs that fail on access rights, a full disk, too little
 * memory or a signal. Each test writes the fixture's library and add file into a scratch
 * directory, then merges either in this process or in a forked child first set up as another user
 * or under a resource limit. It then compares the resulting bytes and the directory listing, so a
 * stray or lost file shows as a failure.
 */
#include "ChildProcess.h"
#include "RecordingServices.h"
#include "StringList.h"
#include "TestFiles.h"
#include "kestrin32/EngineError.h"
#include "kestrin32/MergeEngine.h"
#include "kestrin32/ProcessSetup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#ifdef _WIN32
#include "WindowsText.h"

#include <aclapi.h>
#include <sddl.h>
#else
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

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

// One block of type 1 whose last entry is a marker (name 20000, code 10). Merging kAdd's reference
// to "a" turns that marker into "N,7", the code of entry a, as kMerged shows.
const std::string kLibrary = "  SYMBOLTYP,1\r\n  DIALOG,7,a,\r\n  DIALOG,10,20000,\r\n";
const std::string kAdd = "N,@a,1@\r\n";
const std::string kMerged = "  SYMBOLTYP,1\r\n  DIALOG,7,a,\r\n  DIALOG,10,N,7\r\n";
// A name the tests plant in the working directory as a symbolic link, as a stale file, or as the
// library or add file itself.
const std::string kWorkName = "tmpSymLib.$$$";

#ifndef _WIN32
// The mask 07777 keeps the permission bits plus the set-user-ID, set-group-ID and sticky bits, and
// drops the file type.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
}

// lstat examines the link itself instead of its target. A missing path also gives false.
bool IsLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}
#endif

// Runs in the current process; returns the error message, or "" on success.
std::string Merge(const std::string& library, const std::string& add,
                  RecordingServices&& services = RecordingServices()) {
    // Only EngineError becomes a message; any other exception leaves the function and fails the
    // test.
    MergeEngine engine(services);
    try {
        engine.Run(library, add, 1);
    } catch (const EngineError& error) {
        return error.what();
    }
    return "";
}

#ifndef _WIN32
// The same in a child process set up first (other user, limits).
std::string MergeInChild(const std::string& cwd, const std::string& library, const std::string& add,
                         const std::function<void()>& setup) {
    // chdir runs inside the child after setup, so relative names resolve in cwd. A failed chdir
    // returns a text that no test expects, which fails the comparison.
    return RunInChild(setup, [&] {
        if (::chdir(cwd.c_str()) != 0)
            return std::string("cannot enter ") + cwd;
        return Merge(library, add);
    });
}
#endif

class FileSafetyTest : public ::testing::Test {
  protected:
    // Members initialise in declaration order, so dir exists before library and addFile build
    // their paths from it. SetUp then writes fresh content before each test.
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
#ifdef _WIN32
    GTEST_SKIP() << "a symbolic link made with symlink(2): POSIX only";
#else
    CurrentDirectory cwd(dir.Path());
    WriteFile(dir / "victim", "keep");
    // The working-file name in the working directory is a link to victim. Afterwards victim must
    // still read "keep", so the run did not write through that name.
    ASSERT_EQ(::symlink((dir / "victim").c_str(), kWorkName.c_str()), 0);
    EXPECT_EQ(Merge(library, addFile), "");
    EXPECT_EQ(ReadFile(library), kMerged);
    EXPECT_EQ(ReadFile(dir / "victim"), "keep");

    // A successful run does not use the name at all: what is there stays.
    ::unlink(kWorkName.c_str());
    // A stale file under the name must survive a successful run, and the listing must show no
    // extra file.
    WriteFile(kWorkName, "old junk");
    WriteFile(library, kLibrary);
    EXPECT_EQ(Merge(library, addFile), "");
    EXPECT_EQ(ReadFile(library), kMerged);
    EXPECT_EQ(ReadFile(kWorkName), "old junk");
    EXPECT_EQ(ListDirectory(dir.Path()),
              (std::vector<std::string>{"add.txt", "lib.sym", kWorkName, "victim"}));
#endif
}

TEST_F(FileSafetyTest, TheWorkingFileNameAsLibraryOrAddFileLosesNothing) {
    CurrentDirectory cwd(dir.Path());
    // The library itself bears the working-file name, and it must still end with the merged
    // content.
    WriteFile(kWorkName, kLibrary);
    EXPECT_EQ(Merge(kWorkName, addFile), "");
    EXPECT_EQ(ReadFile(kWorkName), kMerged);

    std::filesystem::remove(kWorkName);
    // As the add file the same name is only read, so its content must be unchanged afterwards.
    WriteFile(kWorkName, kAdd);
    EXPECT_EQ(Merge(library, kWorkName), "");
    EXPECT_EQ(ReadFile(library), kMerged);
    EXPECT_EQ(ReadFile(kWorkName), kAdd);
}

TEST_F(FileSafetyTest, TheNewLibraryKeepsThePermissionBits) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX permission bits: Windows has the read-only attribute alone";
#else
    CurrentDirectory cwd(dir.Path());
    // The set-user-ID, set-group-ID and sticky bits too.
    for (const mode_t mode : {0640, 0604, 0755, 04755, 02750, 01644}) {
        WriteFile(library, kLibrary);
        ASSERT_EQ(::chmod(library.c_str(), mode), 0);
        EXPECT_EQ(Merge(library, addFile), "");
        // std::oct prints the expected mode in octal when the check fails.
        EXPECT_EQ(ModeOf(library), mode) << std::oct << mode;
    }
#endif
}

TEST_F(FileSafetyTest, ALibraryThroughLinksIsReplacedWhereItLives) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links made with symlink(2): POSIX only";
#else
    ScratchDirectory other;
    CurrentDirectory cwd(other.Path());
    ASSERT_EQ(::symlink(library.c_str(), "link.sym"), 0);
    // chain.sym reaches the library through two links. Each run must replace lib.sym in dir, leave
    // both names in other as links, and add no file to dir.
    ASSERT_EQ(::symlink("link.sym", "chain.sym"), 0);
    for (const char* name : {"link.sym", "chain.sym"}) {
        SCOPED_TRACE(name);
        WriteFile(library, kLibrary);
        EXPECT_EQ(Merge(name, addFile), "");
        EXPECT_EQ(ReadFile(library), kMerged);
        EXPECT_TRUE(IsLink("link.sym"));
        EXPECT_TRUE(IsLink(name));
        EXPECT_EQ(ListDirectory(dir.Path()), (std::vector<std::string>{"add.txt", "lib.sym"}));
    }

    // A link whose target is missing gives "Datei nicht gefunden". The target must not be created,
    // and other must keep just its three links.
    ASSERT_EQ(::symlink("nowhere", "dangling.sym"), 0);
    EXPECT_EQ(Merge("dangling.sym", addFile), "Datei nicht gefunden");
    EXPECT_FALSE(Exists("nowhere"));
    EXPECT_EQ(ListDirectory(other.Path()),
              (std::vector<std::string>{"chain.sym", "dangling.sym", "link.sym"}));
#endif
}

TEST_F(FileSafetyTest, ALinkToAFileNamedLikeTheWorkingFileLosesNothing) {
#ifdef _WIN32
    GTEST_SKIP() << "a symbolic link made with symlink(2): POSIX only";
#else
    CurrentDirectory cwd(dir.Path());
    WriteFile(kWorkName, kLibrary);
    // The library is reached through a link whose target bears the working-file name. The merged
    // content must still land in that target.
    ASSERT_EQ(::symlink(kWorkName.c_str(), "link.sym"), 0);
    EXPECT_EQ(Merge("link.sym", addFile), "");
    EXPECT_EQ(ReadFile(kWorkName), kMerged);
    EXPECT_TRUE(IsLink("link.sym"));
#endif
}

TEST_F(FileSafetyTest, AHardLinkedLibraryIsReplacedAtItsNameAndSaysSo) {
    // Two names, one file. After the run only library's name shows the merged bytes, while
    // other.sym keeps the old ones. The name thus got a new file instead of the shared file being
    // overwritten, and the run reports that other names keep the old content.
    testing_support::MakeHardLink(library, dir / "other.sym");
    CurrentDirectory cwd(dir.Path());
    RecordingServices services;
    MergeEngine(services).Run(library, addFile, 1);
    EXPECT_EQ(ReadFile(library), kMerged);
    EXPECT_EQ(ReadFile(dir / "other.sym"), kLibrary);
    EXPECT_EQ(services.notices, std::vector<RunNotice>{RunNotice::OtherNamesKeepOldContent});

    services.notices.clear();
    // The first run replaced the marker with "N,7" (kMerged has no 20000 entry), so this run has
    // nowhere to insert and reports that. It no longer reports other names, since library now has
    // a file of its own.
    MergeEngine(services).Run(library, addFile, 1); // one name left, and no marker
    EXPECT_EQ(services.notices, std::vector<RunNotice>{RunNotice::NothingInserted});
}

#ifdef _WIN32
// The DACL of a file in the system's own notation, or what went wrong.
std::string AccessOf(const std::string& path) {
    // Returns "unreadable" or "unconvertible" instead of failing, so a mismatch shows which step
    // went wrong. Both buffers are released with LocalFree.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(testing_support::Wide(path).c_str(), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr,
                              &descriptor) != ERROR_SUCCESS)
        return "unreadable";
    wchar_t* text = nullptr;
    std::string access = "unconvertible";
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(
            descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
        access = testing_support::Utf8(text);
        LocalFree(text);
    }
    LocalFree(descriptor);
    return access;
}

bool SetAccess(const std::string& path, const wchar_t* sddl) {
    // Applies a DACL given as SDDL text. Returns false when the text cannot be converted or the
    // file's security cannot be set.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor,
                                                              nullptr))
        return false;
    const bool set = SetFileSecurityW(testing_support::Wide(path).c_str(),
                                      DACL_SECURITY_INFORMATION, descriptor);
    LocalFree(descriptor);
    return set;
}
#endif

TEST_F(FileSafetyTest, TheOwnerAndExtendedAttributesAreKept) {
#ifdef _WIN32
    // Windows' counterparts: who may do what, and the attributes that are no
    // permission. The owner is whoever runs the program.
    CurrentDirectory cwd(dir.Path());
    ASSERT_TRUE(SetAccess(library, L"D:P(A;;FA;;;WD)(A;;FR;;;BU)"));
    // The DACL is read back after being set, so the later comparison uses the system's own text
    // for it.
    const std::string access = AccessOf(library);
    // Hidden and archive are attributes that grant no permission. The replaced library must carry
    // exactly these.
    const DWORD attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
    ASSERT_TRUE(SetFileAttributesW(testing_support::Wide(library).c_str(), attributes));
    EXPECT_EQ(Merge(library, addFile), "");
    EXPECT_EQ(ReadFile(library), kMerged);
    EXPECT_EQ(AccessOf(library), access);
    EXPECT_EQ(GetFileAttributesW(testing_support::Wide(library).c_str()), attributes);
#else
    CurrentDirectory cwd(dir.Path());
    // Changing the owner needs root. chmod follows chown because a change of owner may clear the
    // set-user-ID bit, so the final check shows the engine's own handling kept it.
    if (testing_support::IsRoot()) {
        ASSERT_EQ(::chown(library.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(library.c_str(), 04640), 0);
    }
    const std::string value = "Wert";
    // setxattr fails on file systems without user attributes. The result decides whether the
    // attribute is checked after the merge.
    const bool attributes =
        ::setxattr(library.c_str(), "user.kestrin", value.data(), value.size(), 0) == 0;
    EXPECT_EQ(Merge(library, addFile), "");
    EXPECT_EQ(ReadFile(library), kMerged);
    struct stat st {};
    ASSERT_EQ(::stat(library.c_str(), &st), 0);
    if (testing_support::IsRoot()) {
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
        EXPECT_EQ(st.st_mode & 07777, 04640u); // the change of owner did not clear it
    }
    if (attributes) {
        // The zero-filled buffer leaves room for the four bytes read plus a terminator for the
        // string comparison.
        char read[16] = {};
        EXPECT_EQ(::getxattr(library.c_str(), "user.kestrin", read, sizeof read),
                  static_cast<ssize_t>(value.size()));
        EXPECT_EQ(std::string(read), value);
    } else {
        std::cout << "no user attributes on this file system; only the owner checked\n";
    }
#endif
}

TEST_F(FileSafetyTest, ADirectoryThatMayNotBeListedStillGetsItsLibrary) {
#ifdef _WIN32
    GTEST_SKIP() << "runs as another user in a forked child: POSIX only";
#else
    if (!testing_support::IsRoot())
        GTEST_SKIP() << "needs root to run as another user";
    ScratchDirectory work;
    // work is the child's working directory, open to any user.
    ASSERT_EQ(::chmod(work.Path().c_str(), 0777), 0);
    ASSERT_EQ(::chmod(library.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(addFile.c_str(), 0644), 0);
    // With 0333 the other user may create files in dir and enter it, but not list it. The library
    // must still be found and replaced.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0333), 0); // write and search only
    EXPECT_EQ(MergeInChild(work.Path(), library, addFile, testing_support::BecomeNobody), "");
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    EXPECT_EQ(ReadFile(library), kMerged);
#endif
}

TEST_F(FileSafetyTest, ReplacesAcrossFileSystems) {
#ifdef _WIN32
    GTEST_SKIP() << "needs /dev/shm, another file system: POSIX only";
#else
    ScratchDirectory elsewhere("/dev/shm");
    struct stat a {
    }, b{};
    ASSERT_EQ(::stat(dir.Path().c_str(), &a), 0);
    ASSERT_EQ(::stat(elsewhere.Path().c_str(), &b), 0);
    // On one device the run would test nothing new, so the test is skipped.
    if (a.st_dev == b.st_dev)
        GTEST_SKIP() << "/dev/shm is on the same file system here";
    ASSERT_EQ(::chmod(library.c_str(), 0640), 0);
    // The working directory lies on the other file system, where rename(2) onto the library's
    // directory cannot work. The library must still get the merged bytes and mode 0640, and
    // neither directory may keep an extra file.
    CurrentDirectory cwd(elsewhere.Path());
    EXPECT_EQ(Merge(library, addFile), "");
    EXPECT_EQ(ReadFile(library), kMerged);
    EXPECT_EQ(ModeOf(library), 0640u);
    EXPECT_TRUE(ListDirectory(elsewhere.Path()).empty());
    EXPECT_EQ(ListDirectory(dir.Path()), (std::vector<std::string>{"add.txt", "lib.sym"}));
#endif
}

TEST_F(FileSafetyTest, ReadOnlyLibraryIsRefusedBeforeAnythingIsWritten) {
#ifdef _WIN32
    GTEST_SKIP() << "runs as another user in a forked child: POSIX only";
#else
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
    // The library is read-only for everyone while its directory is open to all. The other user's
    // run must fail before it writes anything: the library is unchanged and no file is left
    // behind.
    ASSERT_EQ(::chmod(library.c_str(), 0444), 0);
    EXPECT_EQ(MergeInChild(dir.Path(), library, addFile, testing_support::BecomeNobody),
              "Dateizugriff verweigert");
    EXPECT_EQ(ReadFile(library), kLibrary);
    EXPECT_EQ(ListDirectory(dir.Path()), (std::vector<std::string>{"add.txt", "lib.sym"}));
#endif
}

TEST_F(FileSafetyTest, UnwritableWorkingDirectoryStopsTheRun) {
#ifdef _WIN32
    GTEST_SKIP() << "runs as another user in a forked child: POSIX only";
#else
    ScratchDirectory work;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
    // The child's working directory is not writable for the other user. The run fails, creates
    // nothing there, and leaves the library alone.
    ASSERT_EQ(::chmod(work.Path().c_str(), 0555), 0);
    EXPECT_EQ(MergeInChild(work.Path(), library, addFile, testing_support::BecomeNobody),
              "Dateizugriff verweigert");
    EXPECT_EQ(ReadFile(library), kLibrary);
    EXPECT_TRUE(ListDirectory(work.Path()).empty());
#endif
}

TEST_F(FileSafetyTest, FullDiskStopsTheRunAndCleansUp) {
#ifdef _WIN32
    GTEST_SKIP() << "a file size limit (setrlimit) in a forked child: POSIX only";
#else
    // About 256 KiB of library, four times the 64 KiB file size limit, so writing the new library
    // must fail partway.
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
    // The old library is intact and the partly written file is gone.
    EXPECT_EQ(ReadFile(library), big);
    EXPECT_EQ(ListDirectory(dir.Path()), (std::vector<std::string>{"add.txt", "lib.sym"}));
#endif
}

#ifndef _WIN32
// The bytes of address space this process holds.
std::size_t AddressSpace() {
    std::size_t pages = 0;
    // The first field of statm is the total size in pages. pages stays 0 if the file cannot be
    // read.
    std::ifstream("/proc/self/statm") >> pages;
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}
#endif

TEST_F(FileSafetyTest, RunningOutOfMemoryEndsTheRunInGerman) {
#ifdef _WIN32
    GTEST_SKIP() << "an address space limit (setrlimit) in a forked child: POSIX only";
#else
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer reserves more address space than the limit allows";
#endif
    // One line of 256 MiB (a sparse file, no CR in it) cannot be held in 128.
    {
        WriteFile(library, "");
        // truncate extends the empty file to 256 MiB of zero bytes without writing them. With no
        // CR, that is one line of twice the 128 MiB address-space limit.
        ASSERT_EQ(::truncate(library.c_str(), 256 << 20), 0);
    }
    const auto littleMemory = [] {
        // 128 << 20 is 134,217,728 bytes, for both the soft and the hard limit.
        const rlimit limit{128 << 20, 128 << 20};
        if (::setrlimit(RLIMIT_AS, &limit) != 0)
            throw std::runtime_error("setrlimit");
    };
    EXPECT_EQ(MergeInChild(dir.Path(), library, addFile, littleMemory), "Zu wenig Arbeitsspeicher");
    struct stat st {};
    ASSERT_EQ(::stat(library.c_str(), &st), 0);
    // The size shows the library was left as it was.
    EXPECT_EQ(st.st_size, 256 << 20);
    EXPECT_EQ(ListDirectory(dir.Path()), (std::vector<std::string>{"add.txt", "lib.sym"}));

    // An endless add file is named as the cause, whether it is one endless
    // line or endless lines; what it filled is given back at once.
    WriteFile(library, kLibrary);
    for (const bool lines : {false, true}) {
        SCOPED_TRACE(lines ? "endless lines" : "one endless line");
        // Without lines, /dev/zero serves as an add file that is one endless line of zero bytes.
        // With lines, a grandchild writes CRLF-ended references into a pipe that becomes standard
        // input.
        const std::string endless = RunInChild(littleMemory, [&] {
            RunOptions options;
            if (lines) {
                int fds[2];
                if (::pipe(fds) != 0)
                    return std::string("pipe");
                if (::fork() == 0) {
                    ::close(fds[0]);
                    std::string block;
                    while (block.size() < 4096)
                        block += "N,@a,1@\r\n";
                    // The writer keeps writing until a write fails, as when the reading side is
                    // gone.
                    while (::write(fds[1], block.data(), block.size()) > 0) {
                    }
                    ::_exit(0);
                }
                ::dup2(fds[0], 0);
                ::close(fds[0]), ::close(fds[1]);
                // The data then comes from the pipe, and "endlos" is only the name the error must
                // carry in Path.
                options.addFromStandardInput = true;
            }
            RecordingServices services;
            MergeEngine engine(services);
            const std::size_t before = AddressSpace();
            try {
                engine.Run(library, lines ? "endlos" : "/dev/zero", 1, options);
            } catch (const EngineError& error) {
                // While the engine lives on, what the run took is free again.
                const bool givenBack = AddressSpace() < before + (16 << 20);
                return error.Path() + ": " + error.what() + (givenBack ? ", given back" : ", held");
            }
            return std::string("taken");
        });
        EXPECT_EQ(endless, (lines ? "endlos" : "/dev/zero") +
                               std::string(": Zu wenig Arbeitsspeicher, given back"));
        EXPECT_EQ(ReadFile(library), kLibrary);
    }
#endif
}

#ifndef _WIN32
namespace {

// A host that is ended by a signal while it shows a message, as the window
// is when the session ends during a run.
class SignalledServices : public RecordingServices {
  public:
    // Raises the given signal from within ShowMessage, that is, while a run is in progress.
    explicit SignalledServices(int signal) : signal_(signal) {}
    void ShowMessage(const std::string&) override { ::raise(signal_); }

  private:
    int signal_;
};

} // namespace
#endif

TEST_F(FileSafetyTest, ASignalDuringARunRemovesItsWorkingFile) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX signals in a forked child";
#else
    // The reference names an entry that does not exist, so the run shows an error message, and
    // that raises the signal.
    WriteFile(addFile, "N,@nirgends,1@\r\n");
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            kestrin::PrepareProcess();
            if (::chdir(dir.Path().c_str()) != 0)
                ::_exit(126);
            SignalledServices services(signal);
            Merge(library, addFile, std::move(services));
            ::_exit(0);
        }
        // The expected status is 128 plus the signal number, so the child must die of the signal,
        // not reach _exit(0).
        EXPECT_EQ(testing_support::WaitForExit(pid), 128 + signal);
        EXPECT_EQ(ReadFile(library), kLibrary);
        // The listing shows that no working file outlived the signal.
        EXPECT_EQ(ListDirectory(dir.Path()), (std::vector<std::string>{"add.txt", "lib.sym"}));
    }
#endif
}

// Its own lines would come in as new entries: refused before anything is
// written, whatever name the add file has.
TEST_F(FileSafetyTest, TheLibraryAsItsOwnAddFileIsRefused) {
    CurrentDirectory cwd(dir.Path());
    testing_support::MakeHardLink(library, dir / "hart");
    // The same file given as an absolute path, a relative path and a hard link, plus a symbolic
    // link on POSIX. Each must be recognised as the library whatever its name.
    std::vector<std::string> adds{library, std::string("./lib.sym"), dir / "hart"};
    std::vector<std::string> names{"add.txt", "hart", "lib.sym"};
#ifndef _WIN32 // symbolic links made with symlink(2): POSIX only
    ASSERT_EQ(::symlink("lib.sym", (dir / "weich").c_str()), 0);
    adds.push_back(dir / "weich");
    names.push_back("weich");
#endif
    for (const std::string& add : adds) {
        SCOPED_TRACE(add);
        RecordingServices services;
        MergeEngine run(services);
        try {
            run.Run("lib.sym", add, 1);
            ADD_FAILURE() << "taken";
        } catch (const EngineError& error) {
            EXPECT_STREQ(error.what(), "Die Zusatzdatei ist die Bibliothek selbst");
            // The error names the add file as it was passed.
            EXPECT_EQ(error.Path(), add);
        }
        EXPECT_EQ(ReadFile(library), kLibrary);
    }
    // After all refused runs only the planted names exist, listed in order.
    EXPECT_EQ(ListDirectory(dir.Path()), names);
}

// A second name of the library is a path of its own: as the backup it holds
// the old content already, as the output it takes the result.
TEST_F(FileSafetyTest, HardLinksOfTheLibraryAsBackupOrOutput) {
    CurrentDirectory cwd(dir.Path());
    // An empty outputPath writes the result back to the library. With an empty backupSuffix no
    // backup file appears in the listings below.
    const auto run = [&](const std::string& output, const std::string& suffix) {
        RunOptions options;
        options.outputPath = output;
        options.backupSuffix = suffix;
        RecordingServices services;
        MergeEngine engine(services);
        engine.Run("lib.sym", addFile, 1, options);
    };

    // The backup's name is already a hard link to the library. Afterwards it must hold the old
    // content, with no extra file.
    testing_support::MakeHardLink(library, dir / "lib.sym~");
    run("", "~");
    EXPECT_EQ(ReadFile(library), kMerged);
    EXPECT_EQ(ReadFile(dir / "lib.sym~"), kLibrary);
    EXPECT_EQ(ListDirectory(dir.Path()),
              (std::vector<std::string>{"add.txt", "lib.sym", "lib.sym~"}));

    WriteFile(library, kLibrary);
    testing_support::MakeHardLink(library, dir / "hart");
    // The output is a second name of the library. The result goes to hart alone, and library keeps
    // the old bytes, so hart got a file of its own.
    run("hart", "");
    EXPECT_EQ(ReadFile(dir / "hart"), kMerged);
    EXPECT_EQ(ReadFile(library), kLibrary);
    EXPECT_EQ(ListDirectory(dir.Path()),
              (std::vector<std::string>{"add.txt", "hart", "lib.sym", "lib.sym~"}));

#ifndef _WIN32 // symbolic links made with symlink(2): POSIX only
    // The library's own path through a symbolic link is the library.
    ASSERT_EQ(::symlink("lib.sym", (dir / "weich").c_str()), 0);
    // weich resolves to lib.sym, so the library itself gets the result and weich stays a link.
    run("weich", "");
    EXPECT_EQ(ReadFile(library), kMerged);
    EXPECT_TRUE(IsLink(dir / "weich"));
#endif
}

// A library large enough for the write-behind thread, under a process limit
// that allows no thread: the run writes without it.
TEST_F(FileSafetyTest, NoSecondThreadMeansWritingWithoutIt) {
#ifdef _WIN32
    GTEST_SKIP() << "a process limit (setrlimit) as another user: POSIX only";
#else
    if (!testing_support::IsRoot())
        GTEST_SKIP() << "root ignores the process limit; runs as another user";
    std::string big = "  SYMBOLTYP,1\r\n  DIALOG,7,a,\r\n";
    // More than 3 MiB, which is large enough to use the write-behind thread.
    while (big.size() < 3 * 1024 * 1024)
        big += "  DIALOG,8,some more text to fill the library\r\n";
    big += "  DIALOG,10,20000,\r\n";
    WriteFile(library, big);
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
    ASSERT_EQ(::chmod(library.c_str(), 0666), 0);
    const auto oneProcess = [] {
        testing_support::BecomeNobody();
        // The child is already that user's one process, so the limit of 1 leaves no room for a
        // second thread.
        const rlimit limit{1, 1};
        if (::setrlimit(RLIMIT_NPROC, &limit) != 0)
            throw std::runtime_error("setrlimit");
    };
    EXPECT_EQ(MergeInChild(dir.Path(), library, addFile, oneProcess), "");
    std::string merged = big;
    // The last 8 bytes are the marker's "20000," and its CRLF. They become "N,7\r\n", the
    // reference to entry a with code 7.
    merged.replace(merged.size() - 8, 8, "N,7\r\n");
    EXPECT_TRUE(ReadFile(library) == merged); // no diff of megabytes
    EXPECT_EQ(ListDirectory(dir.Path()), (std::vector<std::string>{"add.txt", "lib.sym"}));
#endif
}
