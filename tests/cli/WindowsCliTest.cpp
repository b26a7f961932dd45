#include "CliTest.h"
#include "FileSystem.h"
#include "WindowsHandle.h"
#include "WindowsText.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <thread>

using testing_support::ReadFile;
using testing_support::WriteFile;

// What the batch front does on Windows alone: the command line in UTF-16,
// names Windows keeps for itself, runs started together.

// A name reaches the engine as it was typed, also with characters that the
// ANSI code page (Windows-1252 here) has no place for.
TEST_F(CliTest, NamesOutsideTheAnsiCodePageAreTaken) {
    const std::string library = "  SYMBOLTYP,3\r\n  DIALOG,7,20000,\r\n";
    const struct {
        const char* what;
        std::string libraryName, addName;
    } rows[] = {
        {"umlauts, which Windows-1252 has", "Bibliothek-\xC3\x84.lib", "Zus\xC3\xA4tze.add"},
        {"Greek and Japanese, which it has not", "\xCE\xA9mega.lib",
         "\xE6\x97\xA5\xE6\x9C\xAC.add"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        WriteFile(dir / row.libraryName, library);
        WriteFile(dir / row.addName, "Neu\r\n");
        const auto result = Run({"--type", "3", row.libraryName, row.addName});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(ReadFile(dir / row.libraryName), "  SYMBOLTYP,3\r\n  DIALOG,7,Neu\r\n");
        const auto missing = Run({"--type", "3", "x" + row.libraryName, row.addName});
        EXPECT_EQ(missing.exitCode, 1);
        EXPECT_EQ(missing.err,
                  "kestrin32-merge: x" + row.libraryName + ": Datei nicht gefunden.\n");
    }
}

// A backup suffix with "\" would put the backup into another directory, one
// with ":" into a stream of the library.
TEST_F(CliTest, ABackupSuffixWithABackslashOrAColonIsRefused) {
    const std::pair<std::string, std::string> rows[] = {
        {"--backup=x\\y", "--backup braucht eine Endung ohne „\\“."},
        {"--backup=:alt", "--backup braucht eine Endung ohne „:“."},
    };
    WriteFile(dir / "lib", "  SYMBOLTYP,1\r\n");
    WriteFile(dir / "add", "A\r\n");
    for (const auto& [option, problem] : rows) {
        const auto result = Run({option, "--type", "1", "lib", "add"});
        EXPECT_EQ(result.exitCode, 2) << option;
        EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1),
                  "kestrin32-merge: " + problem + "\n");
    }
    EXPECT_EQ(testing_support::ListDirectory(dir.Path()), (std::vector<std::string>{"add", "lib"}));
}

// What Windows has in place of a FIFO or /dev/null is no library either.
TEST_F(CliTest, ADirectoryOrADeviceIsNoLibrary) {
    WriteFile(dir / "add", "A\r\n");
    for (const std::string library : {".", "NUL"}) {
        const auto result = Run({"--type", "1", library, "add"});
        EXPECT_EQ(result.exitCode, 1) << library;
        EXPECT_EQ(result.err, "kestrin32-merge: " + library + ": Dateizugriff verweigert.\n");
        EXPECT_EQ(result.out, "");
    }
}

// Runs started together on one library follow each other: each run's line is
// in the library once, each took the marker the run before it left.
TEST_F(CliTest, RunsStartedTogetherFollowEachOther) {
    // A long block first, so that the runs overlap.
    std::string library = "  SYMBOLTYP,2\r\n";
    while (library.size() < 2'000'000)
        library += "  DIALOG,5,Fuellung,Text eines Eintrags in einem anderen Block\r\n";
    library += "NAME\r\n  SYMBOLTYP,1\r\n  DIALOG,7,a,\r\n  DIALOG,100,20000,\r\nNAME\r\n";
    constexpr int kRuns = 4;
    for (int k = 0; k < kRuns; ++k)
        WriteFile(dir / ("add" + std::to_string(k)),
                  "Lauf" + std::to_string(k) + ",@a,1@\r\n20000,\r\n");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        WriteFile(dir / "lib", library);
        testing_support::ProcessResult results[kRuns];
        std::vector<std::thread> runs;
        for (int k = 0; k < kRuns; ++k)
            runs.emplace_back([&, k] {
                results[k] = Run({"--type", "1", "lib", "add" + std::to_string(k)});
            });
        for (std::thread& run : runs)
            run.join();
        for (const auto& result : results) {
            EXPECT_EQ(result.exitCode, 0) << result.err;
            EXPECT_TRUE(result.err.empty() ||
                        result.err == "kestrin32-merge: Die Bibliothek wird von einem anderen "
                                      "Lauf bearbeitet; es wird gewartet, bis er fertig ist.\n")
                << result.err;
        }
        const std::string merged = ReadFile(dir / "lib");
        const std::string tail = merged.substr(merged.find("  SYMBOLTYP,1\r\n"));
        for (int k = 0; k < kRuns; ++k) {
            const std::string line = ",Lauf" + std::to_string(k) + ",7\r\n";
            const std::size_t at = tail.find(line);
            EXPECT_TRUE(at != std::string::npos && tail.find(line, at + 1) == std::string::npos)
                << tail;
        }
        EXPECT_NE(tail.find("  DIALOG,104,20000,\r\nNAME\r\n"), std::string::npos) << tail;
        EXPECT_EQ(testing_support::ListDirectory(dir.Path()).size(), kRuns + 1u);
    }
}

namespace {

const std::string kKept = "kestrin32-merge: tmpSymLib.$$$: Hinweis: Diese Datei im aktuellen "
                          "Verzeichnis enthält den vollständigen neuen Inhalt; die Bibliothek "
                          "ist unverändert.\n";

// Long enough that a test meets the run while it copies.
std::string LongLibrary() {
    std::string big = "  SYMBOLTYP,3\r\n  DIALOG,101,Alpha,b\r\n";
    while (big.size() < (40 << 20))
        big += "  DIALOG,7,Eintrag,mit etwas Text, damit die Bibliothek groß wird\r\n";
    return big + "  DIALOG,200,20000,\r\nNAME\r\n";
}

// A file held as an editor or a spreadsheet holds it: readable by others,
// but neither renamed nor removed while it is open.
testing_support::WindowsHandle HoldWithoutDeleteSharing(const std::string& path) {
    return testing_support::WindowsHandle(
        CreateFileW(testing_support::Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
}

} // namespace

// What keeps a library from being replaced on Windows: the run says which,
// and the library and the directory stay as they were, but for the new
// content where a failed replace keeps it.
TEST_F(CliTest, ALibraryThatMayNotBeReplacedIsLeftAsItIs) {
    const std::string library = "  SYMBOLTYP,3\r\n  DIALOG,7,20000,\r\n";
    WriteFile(dir / "add", "Neu\r\n");
    {
        SCOPED_TRACE("held open by another program without delete sharing");
        WriteFile(dir / "lib", library);
        const auto held = HoldWithoutDeleteSharing(dir / "lib");
        ASSERT_TRUE(held.IsOpen());
        const auto result = Run({"--type", "3", "lib", "add"});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, "kestrin32-merge: lib: E/A-Fehler 32: Die Datei wird von einem "
                              "anderen Programm verwendet.\n" +
                                  kKept);
        EXPECT_EQ(ReadFile(dir / "lib"), library);
        EXPECT_EQ(ReadFile(dir / "tmpSymLib.$$$"), "  SYMBOLTYP,3\r\n  DIALOG,7,Neu\r\n");
        testing_support::RemoveFile(dir / "tmpSymLib.$$$");
    }
    {
        SCOPED_TRACE("the read-only attribute, refused before anything is made");
        const std::wstring name = testing_support::Wide(dir / "lib");
        ASSERT_TRUE(SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_READONLY));
        for (const bool preview : {true, false}) {
            std::vector<std::string> args = {"--type", "3", "lib", "add"};
            if (preview)
                args.insert(args.begin(), "--dry-run");
            const auto result = Run(args);
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(result.err, "kestrin32-merge: lib: Dateizugriff verweigert.\n");
            EXPECT_EQ(result.out, "");
        }
        EXPECT_EQ(ReadFile(dir / "lib"), library);
        ASSERT_TRUE(SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL));
    }
    EXPECT_EQ(testing_support::ListDirectory(dir.Path()), (std::vector<std::string>{"add", "lib"}));
}

// However a user names the file: backslashes and a drive letter, a path
// past the 260 characters of MAX_PATH, a share's name.
TEST_F(CliTest, EveryFormOfAPathIsTaken) {
    std::string deep = dir.Path();
    for (int k = 0; deep.size() < 300; ++k) {
        deep += "/Verzeichnis-mit-langem-Namen-" + std::to_string(k);
        testing_support::MakeDirectory(deep);
    }
    std::string backslashed = dir / "lib";
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    // C:\dir becomes \\localhost\C$\dir, the drive's administrative share.
    const std::string share =
        "\\\\localhost\\" + backslashed.substr(0, 1) + "$" + backslashed.substr(2);
    const struct {
        const char* what;
        std::string library;
    } rows[] = {
        {"backslashes and a drive letter", backslashed},
        {"past MAX_PATH", deep + "/lib"},
        {"a share", share},
    };
    WriteFile(dir / "add", "Neu\r\n");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        WriteFile(row.library == share ? dir / "lib" : row.library,
                  "  SYMBOLTYP,3\r\n  DIALOG,7,20000,\r\n");
        const auto result = Run({"--type", "3", row.library, "add"});
        if (row.library == share && result.exitCode != 0) {
            std::cout << "no administrative share here: " << result.err;
            continue;
        }
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(ReadFile(row.library), "  SYMBOLTYP,3\r\n  DIALOG,7,Neu\r\n");
    }
}

// A second run finds the library locked by the first: it says so once,
// waits, and takes the marker the first one left.
TEST_F(CliTest, ARunThatMustWaitSaysSoAndGoesOn) {
    WriteFile(dir / "lib", "  SYMBOLTYP,3\r\n  DIALOG,7,20000,\r\n");
    WriteFile(dir / "add", "Neu\r\n");
    auto& env = kestrin::fs::SystemEnv();
    auto held = kestrin::fs::OpenForReading(env, dir / "lib");
    ASSERT_TRUE(kestrin::fs::Lock(env, held.Get(), false));
    testing_support::ProcessResult result;
    std::thread run([&] { result = Run({"--type", "3", "lib", "add"}); });
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(ReadFile(dir / "lib"), "  SYMBOLTYP,3\r\n  DIALOG,7,20000,\r\n");
    held.Close();
    run.join();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "kestrin32-merge: Die Bibliothek wird von einem anderen Lauf "
                          "bearbeitet; es wird gewartet, bis er fertig ist.\n");
    EXPECT_EQ(ReadFile(dir / "lib"), "  SYMBOLTYP,3\r\n  DIALOG,7,Neu\r\n");
}

// Ctrl+C while the run copies: its half-made working file goes, the library
// stays, and the status is the one a POSIX shell gives for SIGINT.
TEST_F(CliTest, CtrlCWhileARunWorksRemovesWhatItMade) {
    const std::string big = LongLibrary();
    WriteFile(dir / "lib", big);
    WriteFile(dir / "add", "Neu\r\n");
    const auto result = testing_support::RunProgramUntil(
        KESTRIN32_MERGE, {"--type", "3", "lib", "add"}, dir.Path(),
        [&] { return testing_support::ListDirectory(dir.Path()).size() > 2; });
    if (!result.interrupted && result.process.exitCode == 0)
        GTEST_SKIP() << "the run was through before it could be interrupted";
    ASSERT_TRUE(result.interrupted) << "GenerateConsoleCtrlEvent failed";
    EXPECT_EQ(result.process.exitCode, 130) << result.process.err;
    EXPECT_TRUE(ReadFile(dir / "lib") == big);
    EXPECT_EQ(testing_support::ListDirectory(dir.Path()), (std::vector<std::string>{"add", "lib"}));
}

// An editor saves the library in place while a long run copies it: the run
// replaces nothing, says why, and keeps its content as after any failed
// replace.
TEST_F(CliTest, AnEditMadeWhileARunWorksIsKept) {
    WriteFile(dir / "lib", LongLibrary());
    WriteFile(dir / "add", "Neu\r\n");
    const std::string edited = "  SYMBOLTYP,3\r\n  DIALOG,5,bearbeitet,\r\n";
    testing_support::ProcessResult result;
    std::thread run([&] { result = Run({"--type", "3", "lib", "add"}); });
    const auto deadline = std::chrono::steady_clock::now() + testing_support::kHangLimit;
    // Its working file is there: it has read and locked the library.
    while (testing_support::ListDirectory(dir.Path()).size() <= 2 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    const testing_support::WindowsHandle editor(
        CreateFileW(testing_support::Wide(dir / "lib").c_str(), GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    TRUNCATE_EXISTING, 0, nullptr));
    DWORD written = 0;
    const bool saved =
        editor.IsOpen() && WriteFile(editor.Get(), edited.data(), static_cast<DWORD>(edited.size()),
                                     &written, nullptr);
    run.join();
    if (result.exitCode == 0)
        GTEST_SKIP() << "the run was through before the edit";
    ASSERT_TRUE(saved) << GetLastError();
    EXPECT_EQ(result.exitCode, 1);
    // A run that read the file as it was cut short may have missed its
    // marker and said so first.
    EXPECT_TRUE(result.err.ends_with("kestrin32-merge: lib: Die Bibliothek wurde während des "
                                     "Laufs von einem anderen Programm ersetzt oder geändert.\n" +
                                     kKept))
        << result.err;
    EXPECT_EQ(ReadFile(dir / "lib"), edited);
    EXPECT_TRUE(testing_support::Exists(dir / "tmpSymLib.$$$"));
}

// What checks POSIX alone, each skipped with the reason.

TEST_F(CliTest, ErrorsEndTheRunWithOneLineAndExitOne) {
    GTEST_SKIP() << "a socket and a FIFO as library are POSIX files (a directory and a device: "
                    "ADirectoryOrADeviceIsNoLibrary)";
}

TEST_F(CliTest, HelpAndVersionIntoAFullDiskFail) {
    GTEST_SKIP() << "standard output on /dev/full, set up in a forked child: POSIX";
}

TEST_F(CliTest, StandardStreamsThatAreClosedFullOrGoneChangeNothing) {
    GTEST_SKIP() << "standard streams closed or redirected in a forked child: POSIX";
}

TEST_F(CliTest, ADiffIntoAPipeWithoutReaderFails) {
    GTEST_SKIP() << "a pipe without reader set up in a forked child: POSIX";
}

TEST_F(CliTest, StandardInputIsNamedInItsErrors) {
    GTEST_SKIP() << "standard input on a file, set up in a forked child: POSIX";
}

TEST(OptionsTest, AnOutputInADirectoryThatCannotBeWrittenWritesNothing) {
    GTEST_SKIP() << "runs the program as user 65534 under root: POSIX";
}

TEST(OptionsTest, APreviewFailsWhereTheRunWould) {
    GTEST_SKIP() << "runs the program as user 65534 under root, in sticky directories: POSIX";
}

TEST(OptionsTest, AnOwnerOrGroupThatCannotBeKeptIsSaid) {
    GTEST_SKIP() << "POSIX owners and groups, the program run as user 65534 under root";
}

TEST(ConcurrencyTest, RunsOnOneLibraryAllAddTheirLines) {
    GTEST_SKIP() << "forked children held at a pipe: POSIX (on Windows: "
                    "CliTest.RunsStartedTogetherFollowEachOther)";
}

TEST(ConcurrencyTest, RunsOnLibrariesOfOneDirectoryKeepTheirOwnContent) {
    GTEST_SKIP() << "forked children held at a pipe: POSIX";
}

TEST(ConcurrencyTest, ARunThatMustWaitSaysSo) {
    GTEST_SKIP() << "holds the library with flock(2) and reads the child's stderr with poll: "
                    "POSIX";
}

TEST(FileSystemsTest, WhatCannotBeReplacedIsRefusedUpFront) {
    GTEST_SKIP() << "/proc, chattr flags and bind mounts: Linux";
}

TEST(FileSystemsTest, ALibraryOrDirectoryOnAStickIsReplaced) {
    GTEST_SKIP() << "a FAT image mounted through FUSE: Linux";
}

TEST(FileSystemsTest, AnEditMadeWhileARunWorksIsKept) {
    GTEST_SKIP() << "holds the run with SIGSTOP: POSIX";
}
