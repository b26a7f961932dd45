/*
 * Tests MergeEngine::Run end to end by writing a library and an add file into a scratch directory,
 * which is also the current directory, and running the engine with a symbol type. Each test then
 * compares the rewritten library bytes, the messages and busy counts that RecordingServices
 * records, the files left in the directory and the errors thrown. The last test checks the
 * TooLargeError limits of StringList and EntryKeyTable against reserved address space that is
 * never read.
 */
#include "EntryKeyTable.h"
#include "RecordingServices.h"
#include "StringList.h"
#include "TestFiles.h"
#include "kestrin32/EngineError.h"
#include "kestrin32/MergeEngine.h"

#include <gtest/gtest.h>

#include <functional>
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/mman.h>
#endif

using namespace kestrin;
using testing_support::CurrentDirectory;
using testing_support::ReadFile;
using testing_support::RecordingServices;
using testing_support::ScratchDirectory;
using testing_support::WriteFile;

namespace {

// Ends every line with CRLF, the last included, so Lines({"a", "b"}) gives "a\r\nb\r\n".
std::string Lines(std::initializer_list<std::string> lines) {
    std::string text;
    for (const auto& line : lines)
        text += line + "\r\n";
    return text;
}

// Alpha appears in both the type 2 and the type 3 block, so a reference to it shows which block's
// entries are searched; the marker line carries code 102.
const std::string kExampleLibrary = Lines({
    "  SYMBOLTYP,2",
    "  DIALOG,40,Alpha,a",
    "  SYMBOLTYP,3",
    "  DIALOG,101,Alpha,b",
    "  DIALOG,102,20000,c",
    "NAME",
});

// Members are built in declaration order: the scratch directory exists before the current
// directory moves into it, and services exists before the engine that is given it.
class MergeRunTest : public ::testing::Test {
  protected:
    ScratchDirectory dir;
    CurrentDirectory cwd{dir.Path()};
    RecordingServices services;
    MergeEngine engine{services};
    std::string library = dir / "lib.sym";
    std::string addFile = dir / "add.txt";

    // Runs on the given files and returns the new library.
    std::string Merge(const std::string& libraryBytes, const std::string& addBytes, int type) {
        // Both files are rewritten on every call, so each run starts from exactly the given bytes
        // even when the fixture is reused.
        WriteFile(library, libraryBytes);
        WriteFile(addFile, addBytes);
        engine.Run(library, addFile, type);
        return ReadFile(library);
    }
};

} // namespace

TEST_F(MergeRunTest, WorkedExampleByteForByte) {
    // Expected trace: @Alpha,1@ resolves to 101 from the type 3 block, not 40 from type 2. Gamma
    // takes the marker's code 102, the empty line takes 103, and Delta gets 104; the marker's
    // trailing text "c" is dropped.
    const std::string result = Merge(kExampleLibrary, "Gamma,@Alpha,1@,x\r\n\r\nDelta,y\r\n", 3);
    EXPECT_EQ(result, Lines({
                          "  SYMBOLTYP,2",
                          "  DIALOG,40,Alpha,a",
                          "  SYMBOLTYP,3",
                          "  DIALOG,101,Alpha,b",
                          "  DIALOG,102,Gamma,101,x",
                          "  DIALOG,104,Delta,y",
                          "NAME",
                      }));
    EXPECT_TRUE(services.messages.empty());
    // The busy cursor is switched on and off exactly once for the run.
    EXPECT_EQ(services.busyOn, 1);
    EXPECT_EQ(services.busyOff, 1);
    // Only the two input files remain, so the run leaves no temporary file behind.
    EXPECT_EQ(testing_support::ListDirectory(dir.Path()),
              (std::vector<std::string>{"add.txt", "lib.sym"}));
}

TEST_F(MergeRunTest, KeyTableExampleReportsTheUnknownKey) {
    const std::string result =
        Merge(Lines({"  SYMBOLTYP,5", "  DIALOG,101,Alpha,p", "  DIALOG,102,Beta,q",
                     "  DIALOG,103,alpha,r", "  DIALOG,200,20000,"}),
              "Gamma,@ALPHA,2@,@Beta,1@,@Delta,1@", 5);
    // Keys match regardless of case: @ALPHA,2@ is the second of Alpha (101) and alpha (103),
    // giving 103. Delta is unknown, so it becomes ERROR and produces one message.
    EXPECT_EQ(result, Lines({"  SYMBOLTYP,5", "  DIALOG,101,Alpha,p", "  DIALOG,102,Beta,q",
                             "  DIALOG,103,alpha,r", "  DIALOG,200,Gamma,103,102,ERROR"}));
    EXPECT_EQ(services.messages,
              std::vector<std::string>{"Fehler : Codenummer Delta,1 nicht vorhanden!"});
}

TEST_F(MergeRunTest, RunCases) {
    struct Case {
        const char* name;
        std::string library;
        std::string add;
        int type;
        std::string expected;
        // Number of messages the case must produce; zero unless given.
        std::size_t messages = 0;
    };
    // Used as both input and expected output for cases in which the run changes nothing.
    const std::string untouchedBlock = Lines({"  SYMBOLTYP,3", "  DIALOG,9,20000,c", "NAME"});
    // The two "block" key cases differ only in whether the first block holds a marker. After an
    // expanded marker, the next block's marker finds none of the earlier keys; without one, the
    // keys of a NAME-terminated block are still found.
    const Case cases[] = {
        {"no type: identical copy, line ends normalised, Ctrl-Z cut",
         "  SYMBOLTYP,3\r\n  DIALOG,9,20000,c\rNAME\nx\r\n\x1Atail", "A,1", -1,
         Lines({"  SYMBOLTYP,3", "  DIALOG,9,20000,c", "NAME\nx"})},
        {"type without a block", untouchedBlock, "A,1", 4, untouchedBlock},
        {"block without a marker", Lines({"  SYMBOLTYP,3", "  DIALOG,9,a,c", "NAME"}), "A,1", 3,
         Lines({"  SYMBOLTYP,3", "  DIALOG,9,a,c", "NAME"})},
        {"empty library", "", "A,1", 3, ""},
        {"empty add file removes the marker", untouchedBlock, "", 3,
         Lines({"  SYMBOLTYP,3", "NAME"})},
        {"marker code 0 inserts nothing", Lines({"  SYMBOLTYP,3", "  DIALOG,0,20000,", "NAME"}),
         "A,1", 3, Lines({"  SYMBOLTYP,3", "NAME"})},
        {"negative marker code inserts nothing",
         Lines({"  SYMBOLTYP,3", "  DIALOG,-4,20000,", "NAME"}), "A,1", 3,
         Lines({"  SYMBOLTYP,3", "NAME"})},
        {"hex marker code", Lines({"  SYMBOLTYP,3", "  DIALOG,$10,20000,"}), "A,1\r\nB,2", 3,
         Lines({"  SYMBOLTYP,3", "  DIALOG,16,A,1", "  DIALOG,17,B,2"})},
        {"second marker of a block is copied",
         Lines({"  SYMBOLTYP,3", "  DIALOG,9,20000,", "  DIALOG,50,20000,", "NAME"}), "A", 3,
         Lines({"  SYMBOLTYP,3", "  DIALOG,9,A", "  DIALOG,50,20000,", "NAME"})},
        {"each block's marker sees only its own entries",
         Lines({"  SYMBOLTYP,3", "  DIALOG,1,a,", "  DIALOG,10,20000,", "NAME", "  SYMBOLTYP,3",
                "  DIALOG,2,b,", "  DIALOG,20,20000,", "NAME"}),
         "N,@a,1@,@b,1@", 3,
         Lines({"  SYMBOLTYP,3", "  DIALOG,1,a,", "  DIALOG,10,N,1,ERROR", "NAME", "  SYMBOLTYP,3",
                "  DIALOG,2,b,", "  DIALOG,20,N,ERROR,2", "NAME"}),
         2},
        {"a terminated block keeps its keys for the next block of the type",
         Lines({"  SYMBOLTYP,3", "  DIALOG,1,a,", "NAME", "  SYMBOLTYP,3", "  DIALOG,2,a,",
                "  DIALOG,30,20000,"}),
         "N,@a,1@,@a,2@", 3,
         Lines({"  SYMBOLTYP,3", "  DIALOG,1,a,", "NAME", "  SYMBOLTYP,3", "  DIALOG,2,a,",
                "  DIALOG,30,N,1,2"})},
        {"entries after the marker and of other types are not recorded",
         Lines({"  SYMBOLTYP,2", "  DIALOG,5,x,", "  SYMBOLTYP,3", "  DIALOG,10,20000,",
                "  DIALOG,6,y,"}),
         "N,@x,1@,@y,1@", 3,
         Lines({"  SYMBOLTYP,2", "  DIALOG,5,x,", "  SYMBOLTYP,3", "  DIALOG,10,N,ERROR,ERROR",
                "  DIALOG,6,y,"}),
         2},
        {"invalid type line inside the block is opaque",
         Lines({"  SYMBOLTYP,3", "  SYMBOLTYP,zz", "  DIALOG,1,a,", "  DIALOG,10,20000,"}),
         "N,@a,1@", 3,
         Lines({"  SYMBOLTYP,3", "  SYMBOLTYP,zz", "  DIALOG,1,a,", "  DIALOG,10,N,1"})},
        {"an added line named 20000 becomes a marker",
         Lines({"  SYMBOLTYP,3", "  DIALOG,10,20000,"}), "20000,x", 3,
         Lines({"  SYMBOLTYP,3", "  DIALOG,10,20000,x"})},
        {"symbol type -1 block matches no type", untouchedBlock, "A", -1, untouchedBlock},
        {"codes up to the largest integer", Lines({"  SYMBOLTYP,3", "  DIALOG,2147483646,20000,"}),
         "A\r\nB\r\n\r\n", 3,
         Lines({"  SYMBOLTYP,3", "  DIALOG,2147483646,A", "  DIALOG,2147483647,B"})},
    };
    for (const auto& c : cases) {
        services.messages.clear();
        // Every case reuses the same two paths and engine; only the messages are reset between
        // cases.
        EXPECT_EQ(Merge(c.library, c.add, c.type), c.expected) << c.name;
        EXPECT_EQ(services.messages.size(), c.messages) << c.name;
    }
}

// Neither the first run's lines nor its keys reach the second: its one key
// is answered as the first of its own.
TEST_F(MergeRunTest, SecondRunUsesOnlyTheSecondAddFile) {
    const std::string marker =
        Lines({"  SYMBOLTYP,1", "  DIALOG,7,a,", "  DIALOG,8,b,", "  DIALOG,10,20000,"});
    Merge(marker, "First,@a,1@\r\nSecond", 1);
    // The second Merge rewrites both files from the original bytes. @B,1@ matches b
    // case-insensitively and resolves to 8, not to anything recorded in the first run.
    const std::string result = Merge(marker, "Third,@B,1@", 1);
    EXPECT_EQ(result,
              Lines({"  SYMBOLTYP,1", "  DIALOG,7,a,", "  DIALOG,8,b,", "  DIALOG,10,Third,8"}));
}

TEST_F(MergeRunTest, EmptyPathsDoNothing) {
    WriteFile(library, kExampleLibrary);
    // An empty path on either side returns before any file is touched or the cursor changes.
    engine.Run("", addFile, 3);
    engine.Run(library, "", 3);
    engine.Run("", "", 3);
    EXPECT_EQ(ReadFile(library), kExampleLibrary);
    EXPECT_EQ(services.busyOn, 0);
}

// Each failure leaves the library as it was, the directory without stray
// files and the cursor restored.
TEST_F(MergeRunTest, ErrorsLeaveTheLibraryUntouched) {
    struct Case {
        const char* name;
        std::string library;
        std::string add;
        std::string message;
    };
    const Case cases[] = {
        {"invalid symbol type outside a block",
         Lines({"  SYMBOLTYP,2", "  SYMBOLTYP,\xE4x", "  SYMBOLTYP,3"}), "A",
         "'\xC3\xA4x' ist kein gültiger Integerwert"},
        {"invalid marker code", Lines({"  SYMBOLTYP,3", "  DIALOG,1 2,20000,"}), "A",
         "'1 2' ist kein gültiger Integerwert"},
        {"code past the largest integer", Lines({"  SYMBOLTYP,3", "  DIALOG,2147483647,20000,"}),
         "A\r\nB", "'2147483648' ist kein gültiger Integerwert"},
    };
    for (const auto& c : cases) {
        WriteFile(library, c.library);
        WriteFile(addFile, c.add);
        // Counted before the run, so an unchanged count afterwards shows the failed run closed
        // every file it opened.
        const int descriptors = testing_support::OpenDescriptorCount();
        try {
            engine.Run(library, addFile, 3);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const ConversionError& error) {
            EXPECT_EQ(error.what(), c.message) << c.name;
        }
        EXPECT_EQ(ReadFile(library), c.library) << c.name;
        EXPECT_FALSE(services.busy) << c.name;
        EXPECT_EQ(testing_support::OpenDescriptorCount(), descriptors) << c.name;
        EXPECT_EQ(testing_support::ListDirectory(dir.Path()),
                  (std::vector<std::string>{"add.txt", "lib.sym"}))
            << c.name;
    }
}

TEST_F(MergeRunTest, MissingFilesAreReported) {
    WriteFile(library, kExampleLibrary);
    WriteFile(addFile, "A");
    const auto expectIoError = [&](const std::string& lib, const std::string& add, int code) {
        try {
            engine.Run(lib, add, 3);
            ADD_FAILURE() << "no error for " << lib << " " << add;
        } catch (const IoError& error) {
            EXPECT_EQ(error.Code(), code);
        }
    };
    // Code 2 is what a missing file reports, whether the add file or the library.
    expectIoError(library, dir / "none.txt", 2);
    EXPECT_EQ(services.busyOn, 0); // the add file is opened before the cursor changes
    expectIoError(dir / "none.sym", addFile, 2);
    // Windows says of a missing directory on the way that the path is not
    // found (3), as the table's own numbers have it.
    expectIoError(dir / "no/such/dir", addFile, testing_support::PosixSystem() ? 2 : 3);
    // Routing a path through a regular file yields 3, and opening a directory as the library
    // yields 5.
    expectIoError(addFile + "/x", addFile, 3); // a file used as a directory
    expectIoError(dir.Path(), addFile, 5);     // a directory used as a file
    EXPECT_EQ(ReadFile(library), kExampleLibrary);
    // Each time the cursor was switched on, it was also switched off, even on the runs that threw.
    EXPECT_EQ(services.busyOn, services.busyOff);
}

namespace {

// Address space that is never touched: views of it cost no memory, so a
// list's limit can be met without filling gigabytes.
// On Windows it is only reserved: the limits are met before a byte is read,
// and a read would fault.
class UntouchedMemory {
  public:
#ifdef _WIN32
    // Reserved with PAGE_NOACCESS, so the range takes address space but no memory; any read would
    // fault.
    explicit UntouchedMemory(std::size_t bytes)
        : data_(VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS)) {}
    ~UntouchedMemory() {
        if (data_ != nullptr)
            VirtualFree(data_, 0, MEM_RELEASE);
    }
    bool Mapped() const noexcept {
        return data_ != nullptr;
    }
#else
    // MAP_NORESERVE with untouched pages keeps the mapping from costing memory or swap; bytes_ is
    // kept because munmap needs the length.
    explicit UntouchedMemory(std::size_t bytes)
        : bytes_(bytes), data_(::mmap(nullptr, bytes, PROT_READ,
                                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)) {}
    ~UntouchedMemory() {
        if (data_ != MAP_FAILED)
            ::munmap(data_, bytes_);
    }
    bool Mapped() const noexcept {
        return data_ != MAP_FAILED;
    }
#endif
    // A copy would free the same region twice in its destructor.
    UntouchedMemory(const UntouchedMemory&) = delete;
    UntouchedMemory& operator=(const UntouchedMemory&) = delete;
    // Views the start of the region as T without reading it.
    template <class T> const T* As() const noexcept {
        return static_cast<const T*>(data_);
    }

  private:
#ifndef _WIN32
    std::size_t bytes_;
#endif
    void* data_;
};

} // namespace

// The limits of a run's own lists are no full disk and no lack of memory:
// each says which file holds too much, and of what.
TEST(ListLimitTest, SayWhichFileIsTooLarge) {
    // 2^32 characters, which is 4 GiB.
    constexpr std::size_t kPastAddText = std::size_t{1} << 32;
    // 2^31, one past the largest int and above the 2147483646 references the message allows.
    constexpr std::size_t kPastKeys = std::size_t{1} << 31;
    // One region large enough for 2^31 string_views also covers the 4 GiB of characters used by
    // the first case.
    const UntouchedMemory memory(kPastKeys * sizeof(std::string_view));
    // Skips rather than fails when the address space cannot be reserved.
    if (!memory.Mapped())
        GTEST_SKIP() << "no address space for " << kPastKeys << " untouched keys";
    const struct {
        const char* what;
        std::function<void()> fill;
        std::string message;
    } cases[] = {
        {"an add file of more than 4 GiB of text",
         [&] {
             StringList lines;
             lines.Append("Gamma,x");
             // "Gamma,x" is 7 characters, so the two lines total exactly 2^32 characters without
             // line ends, and the list rejects this total.
             lines.Append(std::string_view(memory.As<char>(), kPastAddText - 7));
         },
         "Die Zusatzdatei ist zu groß (höchstens 4 GiB ohne Zeilenenden)"},
        {"an add file of 2^31 references",
         [&] {
             EntryKeyTable table;
             table.StartRun(1);
             // The span claims 2^31 views that were never written, so the count alone must raise
             // the error before any element is read.
             table.Expect(std::span(memory.As<std::string_view>(), kPastKeys));
         },
         "Die Zusatzdatei ist zu groß (höchstens 2147483646 Verweise)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.fill();
            ADD_FAILURE() << "no error";
        } catch (const TooLargeError& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
}
