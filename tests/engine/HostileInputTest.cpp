/*
 * Runs MergeEngine on extreme inputs and checks the exact output and messages. The inputs are a
 * 100 MB line, a million entries sharing one name, an add line of 100,000 references, random and
 * NUL bytes judged against a model, and library paths that are not regular files. Each test works
 * in a fresh scratch directory on a memory-backed base, entered for the fixture's lifetime, with
 * one engine reporting to recording services.
 */
#include "ModelComparison.h"
#include "RecordingServices.h"
#include "TestFiles.h"
#include "kestrin32/EngineError.h"
#include "kestrin32/MergeEngine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace kestrin;
using testing_support::ReadFile;
using testing_support::RecordingServices;
using testing_support::WriteFile;

namespace {

// Shapes no library should have: each must run through, correctly. How their
// time grows is measured by bench/hostile.sh.
class HostileInputTest : public ::testing::Test {
  protected:
    // Declaration order matters: the directory exists before cwd enters it, and services exists
    // before the engine that uses it.
    testing_support::ScratchDirectory dir{testing_support::MemoryBackedBase()};
    testing_support::CurrentDirectory cwd{dir.Path()};
    RecordingServices services;
    MergeEngine engine{services};

    // Each call overwrites lib.sym and add.txt, merges into the block of the given symbol type,
    // and returns the library's new bytes.
    std::string Merge(const std::string& library, const std::string& add, int type = 1) {
        WriteFile("lib.sym", library);
        WriteFile("add.txt", add);
        engine.Run("lib.sym", "add.txt", type);
        return ReadFile("lib.sym");
    }
};

} // namespace

TEST_F(HostileInputTest, ALineOf100Megabytes) {
    const std::string huge(100'000'000, 'x');
    const std::string result = Merge(
        "  SYMBOLTYP,1\r\n  DIALOG,5,big," + huge + "\r\n  DIALOG,9,20000,\r\n", "N,@big,1@\r\n");
    EXPECT_EQ(result, "  SYMBOLTYP,1\r\n  DIALOG,5,big," + huge + "\r\n  DIALOG,9,N,5\r\n");
}

TEST_F(HostileInputTest, AMillionEntriesOfOneName) {
    std::string library = "  SYMBOLTYP,1\r\n";
    for (int i = 1; i <= 1'000'000; ++i)
        library += "  DIALOG," + std::to_string(i) + ",same,\r\n";
    // Names match regardless of case: SAME and Same find the entries. Codes 500000 and 1000000
    // exist, but 1000001 does not, giving ERROR and exactly one message.
    const std::string result = Merge(library + "  DIALOG,2000000,20000,\r\n",
                                     "N,@SAME,1@,@same,500000@,@Same,1000000@,@same,1000001@");
    EXPECT_EQ(result, library + "  DIALOG,2000000,N,1,500000,1000000,ERROR\r\n");
    EXPECT_EQ(services.messages,
              std::vector<std::string>{"Fehler : Codenummer same,1000001 nicht vorhanden!"});
}

TEST_F(HostileInputTest, AnAddLineWith100000References) {
    std::string add = "N";
    std::string expected = "  DIALOG,9,N";
    for (int i = 0; i < 100'000; ++i) {
        add += i % 2 == 0 ? ",@a,1@" : ",@b,1@";
        expected += i % 2 == 0 ? ",7" : ",ERROR";
    }
    // The library lacks a final CRLF, and the output gains one. References to a resolve to 7.
    // References to b, which has no entry, give ERROR with one message each, so 50,000 in all.
    const std::string result = Merge("  SYMBOLTYP,1\r\n  DIALOG,7,a,\r\n  DIALOG,9,20000,", add);
    EXPECT_EQ(result, "  SYMBOLTYP,1\r\n  DIALOG,7,a,\r\n" + expected + "\r\n");
    EXPECT_EQ(services.messages.size(), 50'000u);
}

TEST_F(HostileInputTest, NulAndRandomBytesDoWhatTheModelDoes) {
    // An empty result means the engine and the model agree.
    EXPECT_EQ(
        testing_support::CompareWithModel(std::string(1 << 20, '\0'), std::string(1000, '\0'), 1),
        "");
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        std::string library(std::uniform_int_distribution<int>(0, 1 << 18)(random), '\0');
        for (char& c : library)
            c = static_cast<char>(random());
        std::string add(std::uniform_int_distribution<int>(0, 4096)(random), '\0');
        for (char& c : add)
            c = static_cast<char>(random() % 4 == 0 ? '@' : random());
        EXPECT_EQ(testing_support::CompareWithModel(library, add, -1), "") << round;
        // Random bytes under a block of the chosen type.
        EXPECT_EQ(testing_support::CompareWithModel("  SYMBOLTYP,1\r\n" + library, add, 1), "")
            << round;
    }
}

TEST_F(HostileInputTest, LibrariesThatAreNoFiles) {
    WriteFile("add.txt", "A");
    ASSERT_TRUE(std::filesystem::create_directory("folder"));
    // Each path must be refused with an IoError of the paired text.
    std::vector<std::pair<const char*, const char*>> cases = {
        {"folder", "Dateizugriff verweigert"},
    };
#ifdef _WIN32
    // No FIFOs, links made by symlink(2), /dev or /proc there: its device.
    cases.push_back({"NUL", "Dateizugriff verweigert"});
#else
    ASSERT_EQ(::mkfifo("pipe", 0644), 0);
    // Two links naming each other never resolve, which gives "Ungültiger Dateiname".
    ASSERT_EQ(::symlink("loop-b", "loop-a"), 0);
    ASSERT_EQ(::symlink("loop-a", "loop-b"), 0);
    cases.insert(cases.end(), {
                                  {"pipe", "Dateizugriff verweigert"}, // refused, not waited on
                                  {"loop-a", "Ungültiger Dateiname"},
                                  {"/dev/null", "Dateizugriff verweigert"},
                                  // a file, but none to replace
                                  {"/proc/self/status", "Dateizugriff verweigert"},
                              });
#endif
    for (const auto& [name, message] : cases) {
        try {
            engine.Run(name, "add.txt", 1);
            ADD_FAILURE() << name << " was accepted";
        } catch (const IoError& error) {
            EXPECT_STREQ(error.what(), message) << name;
        }
    }
    // The runs all threw, yet busyOn and busyOff must still agree in the recording.
    EXPECT_EQ(services.busyOn, services.busyOff);
}
