#include "FaultInjection.h"
#include "RecordingServices.h"
#include "TestFiles.h"
#include "kestrin32/EngineError.h"
#include "kestrin32/MergeEngine.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace kestrin;
using fs::Operation;
using testing_support::ListDirectory;
using testing_support::ReadFile;
using testing_support::WriteFile;

namespace {

// About 3 MB, so that reads and writes take several blocks and a block
// boundary falls inside a line.
std::string MakeLibrary() {
    std::string text = "  SYMBOLTYP,1\r\n  DIALOG,7,a,\r\n";
    while (text.size() < 3'000'000)
        text += "  DIALOG,8,b,padding padding padding padding padding pad\r\n";
    return text + "  DIALOG,10,20000,\r\nNAME\r\n";
}

const std::string kLibrary = MakeLibrary();
const std::string kAdd = "N,@a,1@\r\n";
const std::string kWorkName = "tmpSymLib.$$$";
const std::string kStale = "  SYMBOLTYP,1\r\nstale content of an earlier run\r\n";

enum class Library { Old, New };

struct Counts {
    int reads = 0;
    int writes = 0;
};

// Where a call number counts from: the first call of the run, or the last
// read or write of a clean run (the copy's calls come after those).
enum class From { Start, CleanReads, CleanWrites };

// One failing call: the nth call of operation, counted from a point of the run.
struct Failure {
    Operation operation;
    From from;
    int nth;
    int errnoValue;
};

struct Fault {
    const char* what;
    bool copy; // the library lies on another file system: a copy follows the rename
    std::vector<Failure> failures;
    std::string message; // empty: the run succeeds
    Library library;
    bool workingFileComplete; // the new content waits in tmpSymLib.$$$
    bool stale = false;       // a tmpSymLib.$$$ from an earlier run is there
};

void Plan(const Fault& fault, const Counts& clean) {
    // On another file system the rename over the library fails with EXDEV.
    if (fault.copy)
        fs::faults::Plan(Operation::Rename, 1, EXDEV);
    for (const Failure& failure : fault.failures) {
        const int base = failure.from == From::CleanReads    ? clean.reads
                         : failure.from == From::CleanWrites ? clean.writes
                                                             : 0;
        fs::faults::Plan(failure.operation, base + failure.nth, failure.errnoValue);
    }
}

class FaultTest : public ::testing::Test {
  protected:
    testing_support::ScratchDirectory dir;
    testing_support::CurrentDirectory cwd{dir.Path()};
    std::string library = dir / "lib.sym";
    std::string addFile = dir / "add.txt";
    std::string merged;
    Counts clean;

    void SetUp() override {
        // A clean run tells the expected content and how many reads and
        // writes the library takes.
        WriteFile(library, kLibrary);
        WriteFile(addFile, kAdd);
        fs::faults::Reset();
        testing_support::RecordingServices services;
        MergeEngine(services).Run(library, addFile, 1);
        merged = ReadFile(library);
        clean = {fs::faults::Calls(Operation::Read), fs::faults::Calls(Operation::Write)};
        ASSERT_NE(merged, kLibrary);
    }
};

} // namespace

// Every file operation of a run fails in turn. The run ends with the table's
// message; the library is untouched, or wholly replaced when the failure
// comes after the replace; nothing stays open; the cursor is restored.
TEST_F(FaultTest, EveryFileOperationFailsCleanly) {
    // what, copy, failing calls {operation, counted from, nth, errno}, message,
    // library, content kept[, stale working file]
    const Fault faults[] = {
        {"open the add file",
         false,
         {{Operation::Open, From::Start, 1, ENOENT}},
         "Datei nicht gefunden",
         Library::Old,
         false},
        {"read the add file",
         false,
         {{Operation::Read, From::Start, 1, EIO}},
         "E/A-Fehler 5",
         Library::Old,
         false},
        {"at-end test of the add file",
         false,
         {{Operation::Read, From::Start, 2, EIO}},
         "E/A-Fehler 5",
         Library::Old,
         false},
        {"close the add file",
         false,
         {{Operation::Close, From::Start, 1, EIO}},
         "E/A-Fehler 5",
         Library::Old,
         false},
        {"follow links to the library",
         false,
         {{Operation::Resolve, From::Start, 1, ELOOP}},
         "Ungültiger Dateiname",
         Library::Old,
         false},
        {"open the library",
         false,
         {{Operation::Open, From::Start, 2, EMFILE}},
         "Zu viele geöffnete Dateien",
         Library::Old,
         false},
        {"lock the library",
         false,
         {{Operation::Lock, From::Start, 1, ENOLCK}},
         "E/A-Fehler " + std::to_string(ENOLCK),
         Library::Old,
         false},
        {"look at the locked library",
         false,
         {{Operation::Stat, From::Start, 1, EIO}},
         "E/A-Fehler 5",
         Library::Old,
         false},
        {"check that the name still names it",
         false,
         {{Operation::Stat, From::Start, 2, ENOENT}},
         "Datei nicht gefunden",
         Library::Old,
         false},
        {"create the working file",
         false,
         {{Operation::Create, From::Start, 1, EACCES}},
         "Dateizugriff verweigert",
         Library::Old,
         false},
        {"at-end test of the library",
         false,
         {{Operation::Read, From::Start, 3, EIO}},
         "E/A-Fehler 5",
         Library::Old,
         false},
        {"read inside a line",
         false,
         {{Operation::Read, From::Start, 4, EIO}},
         "E/A-Fehler 5",
         Library::Old,
         false},
        {"write",
         false,
         {{Operation::Write, From::Start, 2, ENOSPC}},
         "Zu wenig Speicherplatz",
         Library::Old,
         false},
        {"last write",
         false,
         {{Operation::Write, From::CleanWrites, 0, EDQUOT}},
         "Zu wenig Speicherplatz",
         Library::Old,
         false},
        {"close the library",
         false,
         {{Operation::Close, From::Start, 2, EIO}},
         "E/A-Fehler 5",
         Library::Old,
         false},
        {"flush the working file",
         false,
         {{Operation::Sync, From::Start, 1, EIO}},
         "E/A-Fehler 5",
         Library::Old,
         false},
        {"permission check",
         false,
         {{Operation::Access, From::Start, 1, EACCES}},
         "Dateizugriff verweigert",
         Library::Old,
         true},
        {"open the directory before the replace",
         false,
         {{Operation::OpenDirectory, From::Start, 1, EMFILE}},
         "Zu viele geöffnete Dateien",
         Library::Old,
         true},
        {"look at the working file's owner",
         false,
         {{Operation::Stat, From::Start, 3, EIO}},
         "E/A-Fehler 5",
         Library::Old,
         true},
        {"extended attributes",
         false,
         {{Operation::Attributes, From::Start, 1, EIO}},
         "E/A-Fehler 5",
         Library::Old,
         true},
        {"keep the permission bits",
         false,
         {{Operation::Chmod, From::Start, 1, EPERM}},
         "Dateizugriff verweigert",
         Library::Old,
         true},
        {"flush again",
         false,
         {{Operation::Sync, From::Start, 2, EIO}},
         "E/A-Fehler 5",
         Library::Old,
         true},
        {"close the working file",
         false,
         {{Operation::Close, From::Start, 3, EIO}},
         "E/A-Fehler 5",
         Library::Old,
         true},
        {"rename over the library",
         false,
         {{Operation::Rename, From::Start, 1, EBUSY}},
         "Dateizugriff verweigert",
         Library::Old,
         true},
        {"rename over the library, a stale working file there",
         false,
         {{Operation::Rename, From::Start, 1, EBUSY}},
         "Dateizugriff verweigert",
         Library::Old,
         true,
         true},
        {"rename over the library, then keeping the content",
         false,
         {{Operation::Rename, From::Start, 1, EBUSY}, {Operation::Rename, From::Start, 2, EACCES}},
         "Dateizugriff verweigert",
         Library::Old,
         false},
        {"keeping the content across file systems, a stale working file there",
         false,
         {{Operation::Rename, From::Start, 1, EBUSY}, {Operation::Rename, From::Start, 2, EXDEV}},
         "Dateizugriff verweigert",
         Library::Old,
         false,
         true},
        {"a directory that may not be read is not flushed",
         false,
         {{Operation::OpenDirectory, From::Start, 1, EACCES}},
         "",
         Library::New,
         false},
        {"flush the directory after the replace",
         false,
         {{Operation::Sync, From::Start, 3, EIO}},
         "E/A-Fehler 5",
         Library::New,
         false},
        {"close the directory after the replace",
         false,
         {{Operation::Close, From::Start, 4, EIO}},
         "E/A-Fehler 5",
         Library::New,
         false},
        {"the copy replaces, a stale working file there", true, {}, "", Library::New, false, true},
        {"create the copy",
         true,
         {{Operation::Create, From::Start, 2, ENOSPC}},
         "Zu wenig Speicherplatz",
         Library::Old,
         true},
        {"a directory that takes no new file",
         true,
         {{Operation::Create, From::Start, 2, ENOENT}},
         "Dateizugriff verweigert",
         Library::Old,
         true},
        {"open the working file for the copy",
         true,
         {{Operation::Open, From::Start, 3, ENFILE}},
         "Zu viele geöffnete Dateien",
         Library::Old,
         true},
        {"read for the copy",
         true,
         {{Operation::Read, From::CleanReads, 2, EIO}},
         "E/A-Fehler 5",
         Library::Old,
         true},
        {"write the copy",
         true,
         {{Operation::Write, From::CleanWrites, 3, ENOSPC}},
         "Zu wenig Speicherplatz",
         Library::Old,
         true},
        {"extended attributes of the copy",
         true,
         {{Operation::Attributes, From::Start, 2, EIO}},
         "E/A-Fehler 5",
         Library::Old,
         true},
        {"permission bits of the copy",
         true,
         {{Operation::Chmod, From::Start, 2, EROFS}},
         "Dateizugriff verweigert",
         Library::Old,
         true},
        {"flush the copy",
         true,
         {{Operation::Sync, From::Start, 3, EIO}},
         "E/A-Fehler 5",
         Library::Old,
         true},
        {"close the copy",
         true,
         {{Operation::Close, From::Start, 5, EIO}},
         "E/A-Fehler 5",
         Library::Old,
         true},
        {"rename the copy over the library",
         true,
         {{Operation::Rename, From::Start, 2, EACCES}},
         "Dateizugriff verweigert",
         Library::Old,
         true},
        {"remove the working file after the copy",
         true,
         {{Operation::Remove, From::Start, 1, EBUSY}},
         "Dateizugriff verweigert",
         Library::New,
         false},
    };

    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.what);
        WriteFile(library, kLibrary);
        ::unlink(kWorkName.c_str());
        if (fault.stale)
            WriteFile(kWorkName, kStale);
        fs::faults::Reset();
        Plan(fault, clean);
        const int descriptors = testing_support::OpenDescriptorCount();
        testing_support::RecordingServices services;
        std::string message;
        try {
            MergeEngine(services).Run(library, addFile, 1);
        } catch (const IoError& error) {
            message = error.what();
        }
        fs::faults::Reset();

        EXPECT_EQ(message, fault.message);
        EXPECT_EQ(ReadFile(library) == merged, fault.library == Library::New);
        if (fault.library == Library::Old) {
            EXPECT_EQ(ReadFile(library), kLibrary);
        }
        EXPECT_EQ(testing_support::OpenDescriptorCount(), descriptors);
        EXPECT_FALSE(services.busy);
        EXPECT_EQ(services.busyOn, services.busyOff);

        std::vector<std::string> expected{"add.txt", "lib.sym"};
        if (fault.workingFileComplete) {
            EXPECT_EQ(ReadFile(kWorkName), merged);
            expected.push_back(kWorkName);
        } else if (fault.stale) {
            EXPECT_EQ(ReadFile(kWorkName), kStale); // never taken for the new content
            expected.push_back(kWorkName);
        }
        EXPECT_EQ(ListDirectory(dir.Path()), expected);
    }
}

// Without faults the seam changes nothing, and the copy path replaces.
TEST_F(FaultTest, TheCopyAcrossFileSystemsReplacesTheLibrary) {
    WriteFile(library, kLibrary);
    fs::faults::Reset();
    fs::faults::Plan(Operation::Rename, 1, EXDEV);
    testing_support::RecordingServices services;
    MergeEngine(services).Run(library, addFile, 1);
    fs::faults::Reset();
    EXPECT_EQ(ReadFile(library), merged);
    EXPECT_EQ(ListDirectory(dir.Path()), (std::vector<std::string>{"add.txt", "lib.sym"}));
}
