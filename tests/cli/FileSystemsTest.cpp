#include "ChildProcess.h"
#include "OptionsTest.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sched.h>
#include <set>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using testing_support::ReadFile;
using testing_support::ScratchDirectory;
using testing_support::WriteFile;

// What users' own files and file systems do to a run: names that no
// permission lets a run replace, sticks without modes, edits made meanwhile.
namespace {

const std::string kKept = "kestrin32-merge: tmpSymLib.$$$: Hinweis: Diese Datei im aktuellen "
                          "Verzeichnis enthält den vollständigen neuen Inhalt; die Bibliothek "
                          "ist unverändert.\n";

testing_support::ProcessResult Merge(const std::string& cwd, std::vector<std::string> args) {
    args.insert(args.begin(), {"--type", "3"});
    return testing_support::RunProgram(KESTRIN32_MERGE, args, cwd, nullptr,
                                       testing_support::kHangLimit);
}

bool Shell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Mounts made from here on are this test process's and its children's
// alone: no other test that walks the mounts (the window's drive list) meets
// them, and they go with the process.
bool PrivateMounts() {
    return ::unshare(CLONE_NEWNS) == 0 &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Takes back a flag or a mount before the scratch directory goes.
struct Undo {
    std::function<void()> action = [] {};
    ~Undo() { action(); }
};

// Every name below a directory, as paths relative to it.
std::set<std::string> NamesBelow(const std::string& directory) {
    std::set<std::string> names;
    namespace sfs = std::filesystem;
    for (auto it = sfs::recursive_directory_iterator(directory);
         it != sfs::recursive_directory_iterator(); ++it)
        names.insert(sfs::relative(it->path(), directory).string());
    return names;
}

// The scratch directory holds lib, add and the current directory work.
class FileSystemsTest : public ::testing::Test {
  protected:
    ScratchDirectory dir;
    std::string work = dir / "work";
    void SetUp() override {
        WriteFile(dir / "lib", kLibrary);
        WriteFile(dir / "add", kAdd);
        ASSERT_EQ(::mkdir(work.c_str(), 0755), 0);
    }
};

} // namespace

// Flags and mounts that no permission overrides: the preview and the run
// both refuse before anything is read or written, with the reason, and no
// name is new anywhere.
TEST_F(FileSystemsTest, WhatCannotBeReplacedIsRefusedUpFront) {
    if (!testing_support::IsRoot() || !PrivateMounts())
        GTEST_SKIP() << "sets file flags and mounts in a mount namespace of its own";
    const std::string immutable = "Die Datei ist als unveränderlich markiert (chattr +i) und "
                                  "lässt sich nicht ersetzen.\n";
    const std::string appendOnly =
        "Die Datei lässt nur Anhängen zu (chattr +a) und lässt sich nicht ersetzen.\n";
    const std::string directoryAppendOnly = "Das Verzeichnis lässt nur Anhängen zu (chattr +a); "
                                            "darin lässt sich keine Datei umbenennen oder "
                                            "ersetzen.\n";
    const std::string directoryImmutable = "Das Verzeichnis ist als unveränderlich markiert "
                                           "(chattr +i); darin lässt sich keine Datei anlegen "
                                           "oder ersetzen.\n";
    const std::string mounted =
        "Die Datei ist eingehängt (ein Einhängepunkt) und lässt sich nicht ersetzen.\n";
    enum Needs { kNothing, kFlags, kMount };
    const struct {
        const char* what;
        Needs needs;
        std::string target; // in the scratch directory: what gets the flag or the mount
        const char* flag;   // for chattr
        std::vector<std::string> args;
        std::string err; // @ is the scratch directory
    } rows[] = {
        {"a file of /proc",
         kNothing,
         "",
         "",
         {"/proc/self/status", "../add"},
         "/proc/self/status: Dateizugriff verweigert.\n"},
        {"an immutable library", kFlags, "lib", "+i", {"../lib", "../add"}, "../lib: " + immutable},
        {"an append-only library",
         kFlags,
         "lib",
         "+a",
         {"../lib", "../add"},
         "../lib: " + appendOnly},
        {"the library's directory append-only",
         kFlags,
         ".",
         "+a",
         {"../lib", "../add"},
         "../lib: " + directoryAppendOnly},
        {"the library's directory immutable",
         kFlags,
         ".",
         "+i",
         {"../lib", "../add"},
         "../lib: " + directoryImmutable},
        {"the current directory append-only",
         kFlags,
         "work",
         "+a",
         {"../lib", "../add"},
         "@/work: " + directoryAppendOnly},
        {"the current directory immutable",
         kFlags,
         "work",
         "+i",
         {"../lib", "../add"},
         "@/work: " + directoryImmutable},
        {"an older backup immutable",
         kFlags,
         "lib~",
         "+i",
         {"-b", "../lib", "../add"},
         "@/lib~: " + immutable},
        {"an older backup append-only",
         kFlags,
         "lib~",
         "+a",
         {"-b", "../lib", "../add"},
         "@/lib~: " + appendOnly},
        {"a library bound into place",
         kMount,
         "lib",
         "",
         {"../lib", "../add"},
         "../lib: " + mounted},
        {"an output bound into place",
         kMount,
         "out",
         "",
         {"-o", "../out", "../lib", "../add"},
         "../out: " + mounted},
        {"a backup bound into place",
         kMount,
         "lib~",
         "",
         {"-b", "../lib", "../add"},
         "@/lib~: " + mounted},
    };
    int skipped = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ScratchDirectory scratch;
        const std::string d = scratch.Path();
        WriteFile(d + "/lib", kLibrary);
        WriteFile(d + "/add", kAdd);
        WriteFile(d + "/lib~", "ein altes Backup");
        WriteFile(d + "/out", "alt");
        WriteFile(d + "/elsewhere", kLibrary); // what a mount shows under its name
        ASSERT_EQ(::mkdir((d + "/work").c_str(), 0755), 0);
        const std::string target = d + "/" + row.target;
        Undo undo;
        if (row.needs == kFlags) {
            if (!Shell("chattr " + std::string(row.flag) + " '" + target + "'")) {
                std::cout << "[  SKIPPED ] " << row.what << ": no file flags here\n";
                ++skipped;
                continue;
            }
            undo.action = [=] { Shell("chattr -i -a '" + target + "'"); };
        } else if (row.needs == kMount) {
            if (::mount((d + "/elsewhere").c_str(), target.c_str(), nullptr, MS_BIND, nullptr) !=
                0) {
                std::cout << "[  SKIPPED ] " << row.what << ": no bind mounts here\n";
                ++skipped;
                continue;
            }
            undo.action = [=] { ::umount(target.c_str()); };
        }
        std::string err = "kestrin32-merge: " + row.err;
        if (const std::size_t at = err.find('@'); at != std::string::npos)
            err.replace(at, 1, d);
        const std::set<std::string> names = NamesBelow(d);
        for (const std::string mode : {"-n", "--diff", ""}) {
            std::vector<std::string> args = row.args;
            if (!mode.empty())
                args.insert(args.begin(), mode);
            const auto result = Merge(d + "/work", args);
            EXPECT_EQ(result.exitCode, 1) << mode;
            EXPECT_EQ(result.out, "") << mode;
            EXPECT_EQ(result.err, err) << mode;
            EXPECT_EQ(ReadFile(d + "/lib"), kLibrary) << mode;
            EXPECT_EQ(NamesBelow(d), names) << mode;
        }
    }
    if (skipped == static_cast<int>(std::size(rows)) - 1)
        GTEST_SKIP() << "neither file flags nor bind mounts here; only /proc was tried";
}

namespace {

// A FAT file system, as on a USB stick, mounted through FUSE: it keeps no
// modes, owners, attributes or second names, and chmod answers ENOSYS.
class FatMount {
  public:
    explicit FatMount(const std::string& at) : at_(at) {
        const std::string image = at + ".img";
        mounted_ = ::mkdir(at.c_str(), 0755) == 0 && Shell("truncate -s 16M '" + image + "'") &&
                   Shell("mkfs.vfat '" + image + "'") &&
                   // fusefat loops on the hidden name FUSE gives a replaced
                   // file still open; a stick's own driver has no such name.
                   Shell("fusefat -o rw+,hard_remove '" + image + "' '" + at + "'");
    }
    ~FatMount() {
        if (mounted_)
            Shell("fusermount -u '" + at_ + "'");
    }
    bool Mounted() const { return mounted_; }

  private:
    std::string at_;
    bool mounted_ = false;
};

} // namespace

// A library or a current directory on a stick: the run replaces the library
// as on any disk, the preview agrees, and nothing is left behind.
TEST_F(FileSystemsTest, ALibraryOrDirectoryOnAStickIsReplaced) {
    if (!PrivateMounts())
        GTEST_SKIP() << "mounts in a mount namespace of its own";
    const FatMount fat(dir / "stick");
    if (!fat.Mounted())
        GTEST_SKIP() << "no FAT file system through FUSE here (fusefat, mkfs.vfat, /dev/fuse)";
    ASSERT_EQ(::mkdir((dir / "stick/work").c_str(), 0755), 0);
    const struct {
        const char* what;
        std::string library, cwd;
        bool backup = false;
    } rows[] = {
        {"the current directory on the stick", dir / "lib", dir / "stick/work"},
        {"the library on the stick", dir / "stick/lib", work},
        {"both on the stick", dir / "stick/lib", dir / "stick/work"},
        {"a backup on the stick", dir / "stick/lib", work, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A fresh file: fusefat does not shorten a file opened with O_TRUNC.
        ::unlink(row.library.c_str());
        WriteFile(row.library, kLibrary);
        std::vector<std::string> args = {row.library, dir / "add"};
        if (row.backup)
            args.insert(args.begin(), "-b");
        const std::set<std::string> names = NamesBelow(dir.Path());
        args.insert(args.begin(), "-n");
        const auto preview = Merge(row.cwd, args);
        EXPECT_EQ(preview.exitCode, 0);
        EXPECT_EQ(preview.err, "");
        EXPECT_EQ(NamesBelow(dir.Path()), names);
        args.erase(args.begin());
        const auto run = Merge(row.cwd, args);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(ReadFile(row.library), kMerged);
        std::set<std::string> after = names;
        if (row.backup) {
            EXPECT_EQ(ReadFile(row.library + "~"), kLibrary);
            after.insert("stick/lib~");
        }
        EXPECT_EQ(NamesBelow(dir.Path()), after);
        ::unlink((row.library + "~").c_str());
    }
}

// An editor saves over the library, or mv puts another version in its place,
// while a long run works: the run replaces nothing, says why, and keeps its
// content where it keeps it after any failed replace.
TEST_F(FileSystemsTest, AnEditMadeWhileARunWorksIsKept) {
    std::string big = "  SYMBOLTYP,3\r\n  DIALOG,101,Alpha,b\r\n";
    while (big.size() < (40 << 20))
        big += "  DIALOG,7,Eintrag,mit etwas Text, damit die Bibliothek groß wird\r\n";
    big += "  DIALOG,200,20000,\r\nNAME\r\n";
    WriteFile(dir / "lib", big);
    ASSERT_EQ(Merge(work, {"-o", "../merged", "../lib", "../add"}).exitCode, 0);
    const std::string edited = "  SYMBOLTYP,3\r\n  DIALOG,5,bearbeitet,\r\n";
    WriteFile(dir / "edited", edited);

    const std::string errFile = dir / "err";
    const pid_t pid = testing_support::StartProgram(
        KESTRIN32_MERGE, {"--type", "3", "../lib", "../add"}, work, [&] {
            const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(err, 2);
        });
    // Held once its working file is there: it has read the library and
    // locked it, and is copying.
    const auto deadline = std::chrono::steady_clock::now() + testing_support::kHangLimit;
    while (testing_support::ListDirectory(work).empty() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
    if (!WIFSTOPPED(status))
        GTEST_SKIP() << "the run was through before it could be held";
    ASSERT_EQ(::rename((dir / "edited").c_str(), (dir / "lib").c_str()), 0);
    ASSERT_EQ(::kill(pid, SIGCONT), 0);

    EXPECT_EQ(testing_support::WaitForExit(pid, testing_support::kHangLimit), 1);
    EXPECT_EQ(ReadFile(errFile), "kestrin32-merge: ../lib: Die Bibliothek wurde während des "
                                 "Laufs von einem anderen Programm ersetzt oder geändert.\n" +
                                     kKept);
    EXPECT_EQ(ReadFile(dir / "lib"), edited);
    EXPECT_TRUE(ReadFile(work + "/tmpSymLib.$$$") == ReadFile(dir / "merged"));
    EXPECT_EQ(testing_support::ListDirectory(work), std::vector<std::string>{"tmpSymLib.$$$"});
}
