/*
 * Tests that need root start the merge program as an unprivileged user in scratch directories set
 * up with chosen modes, owners and sticky bits, then check the exit status, the one stderr line
 * and that no file or name changed. Each test skips unless it runs as root. RunAsNobody sends the
 * child's stdout and stderr into files in the scratch directory, switches user inside the setup
 * callback given to StartProgram, waits for the exit, then reads and removes those files. FilesIn
 * and NamesBelow take snapshots before and after a run so the two can be compared.
 */
#include "OptionsTest.h"

#include "ChildProcess.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using testing_support::ReadFile;
using testing_support::ScratchDirectory;
using testing_support::WriteFile;

// The option tests that run the program as another user, under root as
// POSIX has it.

TEST(OptionsTest, AnOutputInADirectoryThatCannotBeWrittenWritesNothing) {
    // Skipped without root, because making files for other owners and switching user both need it.
    if (!testing_support::IsRoot())
        GTEST_SKIP() << "runs the program as another user";
    ScratchDirectory dir;
    // The child runs as another user and must still be able to enter the scratch directory.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
    // Mode 0555 means the unprivileged user cannot create nurlesen/neu.
    ASSERT_EQ(::mkdir((dir / "nurlesen").c_str(), 0555), 0);
    WriteFile(dir / "lib", kLibrary);
    WriteFile(dir / "add", kAdd);
    const std::string err = dir / "err";
    // Created beforehand because the child opens it with O_WRONLY and no O_CREAT.
    WriteFile(err, "");
    ASSERT_EQ(::chmod(err.c_str(), 0666), 0);
    const pid_t pid = testing_support::StartProgram(
        KESTRIN32_MERGE, {"-o", "nurlesen/neu", "--type", "3", "lib", "add"}, dir.Path(), [&] {
            // Opened before the user switch and put on descriptor 2, so the program's error line
            // lands in err.
            const int file = ::open(err.c_str(), O_WRONLY);
            ::dup2(file, 2);
            testing_support::BecomeNobody();
        });
    EXPECT_EQ(testing_support::WaitForExit(pid), 1);
    EXPECT_EQ(ReadFile(err), "kestrin32-merge: nurlesen/neu: Dateizugriff verweigert.\n");
    ::unlink(err.c_str());
    EXPECT_EQ(ReadFile(dir / "lib"), kLibrary);
    EXPECT_TRUE(testing_support::ListDirectory(dir / "nurlesen").empty());
    EXPECT_EQ(testing_support::ListDirectory(dir.Path()),
              (std::vector<std::string>{"add", "lib", "nurlesen"}));
}

namespace {

// One finished child: its exit status and everything it wrote to stdout and stderr.
struct Outcome {
    int exitCode;
    std::string out, err;
};

// The program as the unprivileged user, its output caught in files that user
// may write.
Outcome RunAsNobody(const ScratchDirectory& dir, const std::string& cwd,
                    const std::vector<std::string>& args, const std::vector<gid_t>& groups = {}) {
    // The capture files sit in dir, not in cwd, and are unlinked at 70, so snapshots of dir taken
    // before and after a run list the same names.
    const std::string out = dir / ".out", err = dir / ".err";
    for (const std::string& name : {out, err}) {
        // Made empty, since the child opens them without O_CREAT, and given mode 0666.
        WriteFile(name, "");
        EXPECT_EQ(::chmod(name.c_str(), 0666), 0);
    }
    const pid_t pid = testing_support::StartProgram(KESTRIN32_MERGE, args, cwd, [&] {
        ::dup2(::open(out.c_str(), O_WRONLY), 1);
        ::dup2(::open(err.c_str(), O_WRONLY), 2);
        // With an empty list the user gets no supplementary groups;
        // AnOwnerOrGroupThatCannotBeKeptIsSaid passes groups to grant membership.
        testing_support::BecomeNobodyInGroups(groups);
    });
    Outcome outcome{testing_support::WaitForExit(pid), ReadFile(out), ReadFile(err)};
    ::unlink(out.c_str()), ::unlink(err.c_str());
    return outcome;
}

// Maps each entry of one directory to its content. lstat does not follow symlinks, so a symlink, a
// directory, or an entry lstat cannot read maps to "(not a file)". Subdirectories are not entered.
Files FilesIn(const std::string& directory) {
    Files files;
    for (const std::string& name : testing_support::ListDirectory(directory)) {
        struct stat st {};
        if (::lstat((directory + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            files[name] = ReadFile(directory + "/" + name);
        else
            files[name] = "(not a file)";
    }
    return files;
}

// A directory everyone may write, as /tmp, where a name may be removed only
// by its owner or the directory's.
void MakeStickyDirectory(const std::string& path) {
    // mkdir's mode is reduced by the umask, so the chmod that follows sets the bits exactly,
    // including the sticky bit 01000.
    ASSERT_EQ(::mkdir(path.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(path.c_str(), 01777), 0);
}

// Every name in the directory and in the directories in it, as "sub/name".
std::set<std::string> NamesBelow(const std::string& directory) {
    std::set<std::string> names;
    for (const std::string& name : testing_support::ListDirectory(directory)) {
        names.insert(name);
        struct stat st {};
        // lstat keeps a symlink to a directory from being descended into.
        if (::lstat((directory + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            for (const std::string& inner : testing_support::ListDirectory(directory + "/" + name))
                names.insert(name + "/" + inner);
    }
    return names;
}

} // namespace

// A preview fails where the run would, with the same line and status, and
// writes nothing; the run, tried second as the user would, fails alike
// before it has written anything.
TEST(OptionsTest, APreviewFailsWhereTheRunWould) {
    if (!testing_support::IsRoot())
        GTEST_SKIP() << "runs the program as another user";
    // "lib" plus 253 'x' gives a name of 256 bytes.
    const std::string longSuffix(253, 'x'); // one byte past the longest name
    // Root's library, which everyone may write, where only its owner may
    // replace it.
    const auto rootsLibraryInStickyDirectory = [](const ScratchDirectory& dir) {
        MakeStickyDirectory(dir / "klebrig");
        WriteFile(dir / "klebrig/lib", kLibrary);
        ASSERT_EQ(::chmod((dir / "klebrig/lib").c_str(), 0666), 0);
    };
    const struct {
        const char* what;
        std::function<void(const ScratchDirectory&)> arrange;
        std::string cwd; // in the scratch directory
        std::vector<std::string> args;
        // The error line may contain one '@', which 210 replaces with the scratch directory's
        // path.
        std::string err; // @ is the scratch directory
    } cases[] = {
        {"a library the user may not write",
         [](const ScratchDirectory&) {},
         "frei",
         {"../lib", "../add"},
         "kestrin32-merge: ../lib: Dateizugriff verweigert.\n"},
        {"a working directory the user may not write is named",
         [](const ScratchDirectory& dir) {
             // This directory also becomes the working directory, so the run cannot create
             // anything next to its own files.
             ASSERT_EQ(::mkdir((dir / "nurlesen").c_str(), 0555), 0);
         },
         "nurlesen",
         {"../frei/lib", "../add"},
         "kestrin32-merge: @/nurlesen: Dateizugriff verweigert.\n"},
        {"a library of another user in a sticky directory",
         rootsLibraryInStickyDirectory,
         "frei",
         {"../klebrig/lib", "../add"},
         "kestrin32-merge: ../klebrig/lib: Dateizugriff verweigert.\n"},
        {"a backup of a library of another user in a sticky directory: none is made",
         rootsLibraryInStickyDirectory,
         "frei",
         {"-b", "../klebrig/lib", "../add"},
         "kestrin32-merge: ../klebrig/lib: Dateizugriff verweigert.\n"},
        {"a backup of another user in a sticky directory",
         [](const ScratchDirectory& dir) {
             MakeStickyDirectory(dir / "klebrig");
             WriteFile(dir / "klebrig/lib", kLibrary);
             // lib belongs to uid 65534 while the existing backup lib~ stays root's, so in the
             // sticky directory only the backup cannot be replaced.
             ASSERT_EQ(::chown((dir / "klebrig/lib").c_str(), 65534, 65534), 0);
             WriteFile(dir / "klebrig/lib~", "ein altes Backup");
         },
         "frei",
         {"-b", "../klebrig/lib", "../add"},
         "kestrin32-merge: @/klebrig/lib~: Dateizugriff verweigert.\n"},
        {"a library in a directory the user may not write",
         [](const ScratchDirectory& dir) {
             // The library itself can be written (0666). Only its directory becomes read-only,
             // after the file has been created.
             ASSERT_EQ(::mkdir((dir / "nurlesen").c_str(), 0777), 0);
             WriteFile(dir / "nurlesen/lib", kLibrary);
             ASSERT_EQ(::chmod((dir / "nurlesen/lib").c_str(), 0666), 0);
             ASSERT_EQ(::chmod((dir / "nurlesen").c_str(), 0555), 0);
         },
         "frei",
         {"../nurlesen/lib", "../add"},
         "kestrin32-merge: ../nurlesen/lib: Dateizugriff verweigert.\n"},
        {"an output in a directory the user may not write",
         [](const ScratchDirectory& dir) {
             ASSERT_EQ(::mkdir((dir / "nurlesen").c_str(), 0555), 0);
         },
         "frei",
         {"-o", "../nurlesen/neu", "lib", "../add"},
         "kestrin32-merge: ../nurlesen/neu: Dateizugriff verweigert.\n"},
        {"an output in a missing directory",
         [](const ScratchDirectory&) {},
         "frei",
         {"-o", "fehlt/neu", "lib", "../add"},
         "kestrin32-merge: fehlt/neu: Datei nicht gefunden.\n"},
        {"a backup name that is a directory",
         [](const ScratchDirectory& dir) {
             // The backup name is taken by a non-empty directory.
             ASSERT_EQ(::mkdir((dir / "frei/lib~").c_str(), 0777), 0);
             WriteFile(dir / "frei/lib~/drin", "");
         },
         "frei",
         {"-b", "lib", "../add"},
         "kestrin32-merge: @/frei/lib~: Dateizugriff verweigert.\n"},
        {"a backup name too long",
         [](const ScratchDirectory&) {},
         "frei",
         {"--backup=" + longSuffix, "lib", "../add"},
         "kestrin32-merge: @/frei/lib" + longSuffix + ": Ungültiger Dateiname.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDirectory dir;
        // Mode 0755 lets the unprivileged user pass through the scratch directory but not create
        // names in it.
        ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
        // Left at 0644; the first case points at it through "../lib".
        WriteFile(dir / "lib", kLibrary); // root's, 0644
        WriteFile(dir / "add", kAdd);
        ASSERT_EQ(::mkdir((dir / "frei").c_str(), 0777), 0);
        // The chmod repeats the mode because mkdir's mode is reduced by the umask.
        ASSERT_EQ(::chmod((dir / "frei").c_str(), 0777), 0);
        WriteFile(dir / "frei/lib", kLibrary);
        ASSERT_EQ(::chmod((dir / "frei/lib").c_str(), 0666), 0);
        // arrange runs after the common setup, so a case can add to that setup or tighten it.
        c.arrange(dir);
        const std::string cwd = dir / c.cwd;
        std::string err = c.err;
        if (const std::size_t at = err.find('@'); at != std::string::npos)
            err.replace(at, 1, dir.Path());
        // The snapshots are taken once, before any run, so each preview and the real run are
        // compared against the same starting state.
        const Files before = FilesIn(cwd), frei = FilesIn(dir / "frei");
        const std::set<std::string> names = NamesBelow(dir.Path());
        for (const char* preview : {"-n", "--diff"}) {
            std::vector<std::string> args = c.args;
            // Prepends the preview option and --type 3 ahead of the case's own options and files.
            args.insert(args.begin(), {preview, "--type", "3"});
            const Outcome outcome = RunAsNobody(dir, cwd, args);
            EXPECT_EQ(outcome.exitCode, 1) << preview;
            EXPECT_EQ(outcome.out, "") << preview;
            EXPECT_EQ(outcome.err, err) << preview;
            EXPECT_EQ(FilesIn(cwd), before) << preview;
            EXPECT_EQ(FilesIn(dir / "frei"), frei) << preview;
        }
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), {"--type", "3"});
        // The real run comes after both previews, so it also confirms that the previews left the
        // state the real run needs.
        const Outcome run = RunAsNobody(dir, cwd, args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, err);
        // Refused before anything was written: no name is new anywhere, and
        // no backup was made.
        EXPECT_EQ(NamesBelow(dir.Path()), names);
        ::chmod((dir / "nurlesen").c_str(), 0755); // for the scratch directory to go
    }
}

// The replace gives the file a new inode, which its user owns: where the old
// owner or group cannot be given to it, one line says so; the permission
// bits stay, and the run succeeds.
TEST(OptionsTest, AnOwnerOrGroupThatCannotBeKeptIsSaid) {
    if (!testing_support::IsRoot())
        GTEST_SKIP() << "runs the program as another user";
    // Example row one: the file belongs to 1234:1234 and the runner is in group 1234. The new
    // inode can keep group 1234 but not owner 1234, so it ends up owned by 65534:1234 and the
    // owner note appears.
    const struct {
        const char* what;
        uid_t owner;
        gid_t group;
        std::vector<gid_t> runnersGroups;
        std::vector<std::string> args;
        std::string named, err;
        uid_t newOwner;
        gid_t newGroup;
        // Defaults to false, so only the row that sets it gives the scratch directory to uid 65534
        // with the sticky bit.
        bool stickyOfTheRunner = false; // the directory, as a user's own /tmp
    } cases[] = {
        {"a member of the library's group",
         1234,
         1234,
         {1234},
         {"lib", "add"},
         "lib",
         "Der Eigentümer ließ sich nicht übernehmen; die Datei gehört jetzt dem aufrufenden "
         "Benutzer (Gruppe und Rechte bleiben).",
         65534,
         1234},
        {"the owner, not in the library's group",
         65534,
         1234,
         {},
         {"lib", "add"},
         "lib",
         "Die Gruppe ließ sich nicht übernehmen; die Datei hat jetzt eine andere Gruppe (die "
         "Rechte bleiben).",
         65534,
         65534},
        {"neither, as the output's",
         1234,
         1234,
         {},
         {"-o", "alt", "lib", "add"},
         "alt",
         "Eigentümer und Gruppe ließen sich nicht übernehmen; die Datei gehört jetzt dem "
         "aufrufenden Benutzer und hat eine andere Gruppe (die Rechte bleiben).",
         65534,
         65534},
        {"a member of the output's group",
         1234,
         1234,
         {1234},
         {"-o", "alt", "lib", "add"},
         "alt",
         "Der Eigentümer ließ sich nicht übernehmen; die Datei gehört jetzt dem aufrufenden "
         "Benutzer (Gruppe und Rechte bleiben).",
         65534,
         1234},
        {"the output's owner, not in its group",
         65534,
         1234,
         {},
         {"-o", "alt", "lib", "add"},
         "alt",
         "Die Gruppe ließ sich nicht übernehmen; die Datei hat jetzt eine andere Gruppe (die "
         "Rechte bleiben).",
         65534,
         65534},
        {"another user's library in a sticky directory of the runner, who may replace it",
         0,
         0,
         {},
         {"lib", "add"},
         "lib",
         "Eigentümer und Gruppe ließen sich nicht übernehmen; die Datei gehört jetzt dem "
         "aufrufenden Benutzer und hat eine andere Gruppe (die Rechte bleiben).",
         65534,
         65534,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDirectory dir;
        ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
        WriteFile(dir / "lib", kLibrary);
        WriteFile(dir / "alt", kLibrary);
        WriteFile(dir / "add", kAdd);
        // Only the file the run replaces, lib or alt, gets the case's owner and group; the other
        // files stay root's.
        ASSERT_EQ(::chown((dir / c.named).c_str(), c.owner, c.group), 0);
        // Mode 0666 lets the runner write the file and is the mode that 349 expects to survive.
        ASSERT_EQ(::chmod((dir / c.named).c_str(), 0666), 0);
        if (c.stickyOfTheRunner) {
            // As owner of the sticky directory, the runner may replace a root-owned file in it.
            ASSERT_EQ(::chown(dir.Path().c_str(), 65534, 65534), 0);
            ASSERT_EQ(::chmod(dir.Path().c_str(), 01777), 0);
        }
        // A preview replaces nothing, so it has nothing to say of owners.
        for (const auto& [preview, out] :
             {std::pair<std::string, std::string>{"-n", ""}, {"--diff", kWorkedDiff}}) {
            std::vector<std::string> args = c.args;
            args.insert(args.begin(), {preview, "--type", "3"});
            const Outcome outcome = RunAsNobody(dir, dir.Path(), args, c.runnersGroups);
            EXPECT_EQ(outcome.exitCode, 0) << preview;
            EXPECT_EQ(outcome.out, out) << preview;
            EXPECT_EQ(outcome.err, "") << preview;
            // A preview leaves the file's content as it was.
            EXPECT_EQ(ReadFile(dir / c.named), kLibrary) << preview;
        }
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), {"--type", "3"});
        const Outcome run = RunAsNobody(dir, dir.Path(), args, c.runnersGroups);
        EXPECT_EQ(run.exitCode, 0);
        // The note names the file the run replaced, the output under -o, and the run still exits
        // 0.
        EXPECT_EQ(run.err, "kestrin32-merge: " + c.named + ": Hinweis: " + c.err + "\n");
        EXPECT_EQ(ReadFile(dir / c.named), kMerged);
        struct stat st {};
        ASSERT_EQ(::stat((dir / c.named).c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, c.newOwner);
        EXPECT_EQ(st.st_gid, c.newGroup);
        // The mask 07777 also covers the setuid, setgid and sticky bits, so none of them may
        // appear on the new inode.
        EXPECT_EQ(st.st_mode & 07777, 0666u);
    }
}
