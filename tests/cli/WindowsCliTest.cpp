#include "CliTest.h"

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
