#include "EngineError.h"
#include "FaultInjection.h"
#include "MergeEngine.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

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

enum class Library { Old, New };

struct Counts {
    int reads = 0;
    int writes = 0;
};

struct Fault {
    const char* what;
    std::function<void(const Counts&)> plan;
    std::string message;
    Library library;
    bool workingFileComplete; // the new content waits in tmpSymLib.$$$
};

void Fail(Operation operation, int nth, int errnoValue) {
    fs::faults::Plan(operation, nth, errnoValue);
}

// On another file system the rename fails with EXDEV and a copy follows.
void AcrossFileSystems() {
    Fail(Operation::Rename, 2, EXDEV);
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
    const Fault faults[] = {
        {"open the add file", [](auto&) { Fail(Operation::Open, 1, ENOENT); },
         "Datei nicht gefunden", Library::Old, false},
        {"read the add file", [](auto&) { Fail(Operation::Read, 1, EIO); }, "E/A-Fehler 5",
         Library::Old, false},
        {"at-end test of the add file", [](auto&) { Fail(Operation::Read, 2, EIO); },
         "E/A-Fehler 5", Library::Old, false},
        {"close the add file", [](auto&) { Fail(Operation::Close, 1, EIO); }, "E/A-Fehler 5",
         Library::Old, false},
        {"open the library", [](auto&) { Fail(Operation::Open, 2, EMFILE); },
         "Zu viele geöffnete Dateien", Library::Old, false},
        {"create the working file", [](auto&) { Fail(Operation::Create, 1, EACCES); },
         "Dateizugriff verweigert", Library::Old, false},
        {"at-end test of the library", [](auto&) { Fail(Operation::Read, 3, EIO); }, "E/A-Fehler 5",
         Library::Old, false},
        {"read inside a line", [](auto&) { Fail(Operation::Read, 4, EIO); }, "E/A-Fehler 5",
         Library::Old, false},
        {"write", [](auto&) { Fail(Operation::Write, 2, ENOSPC); }, "Zu wenig Speicherplatz",
         Library::Old, false},
        {"last write", [](const Counts& c) { Fail(Operation::Write, c.writes, EDQUOT); },
         "Zu wenig Speicherplatz", Library::Old, false},
        {"close the library", [](auto&) { Fail(Operation::Close, 2, EIO); }, "E/A-Fehler 5",
         Library::Old, false},
        {"flush the working file", [](auto&) { Fail(Operation::Sync, 1, EIO); }, "E/A-Fehler 5",
         Library::Old, false},
        {"name the working file", [](auto&) { Fail(Operation::Rename, 1, EACCES); },
         "Dateizugriff verweigert", Library::Old, false},
        {"look at the library", [](auto&) { Fail(Operation::Stat, 1, ENOENT); },
         "Datei nicht gefunden", Library::Old, true},
        {"permission check", [](auto&) { Fail(Operation::Access, 1, EACCES); },
         "Dateizugriff verweigert", Library::Old, true},
        {"keep the permission bits", [](auto&) { Fail(Operation::Chmod, 1, EPERM); },
         "Dateizugriff verweigert", Library::Old, true},
        {"flush again", [](auto&) { Fail(Operation::Sync, 2, EIO); }, "E/A-Fehler 5", Library::Old,
         true},
        {"close the working file", [](auto&) { Fail(Operation::Close, 3, EIO); }, "E/A-Fehler 5",
         Library::Old, true},
        {"rename over the library", [](auto&) { Fail(Operation::Rename, 2, EBUSY); },
         "Dateizugriff verweigert", Library::Old, true},
        {"open the directory after the replace",
         [](auto&) { Fail(Operation::SyncDirectory, 1, EMFILE); }, "Zu viele geöffnete Dateien",
         Library::New, false},
        {"flush the directory after the replace", [](auto&) { Fail(Operation::Sync, 3, EIO); },
         "E/A-Fehler 5", Library::New, false},
        // The copy beside a library on another file system.
        {"create the copy",
         [](auto&) {
             AcrossFileSystems();
             Fail(Operation::Create, 2, ENOSPC);
         },
         "Zu wenig Speicherplatz", Library::Old, true},
        {"open the working file for the copy",
         [](auto&) {
             AcrossFileSystems();
             Fail(Operation::Open, 3, ENFILE);
         },
         "Zu viele geöffnete Dateien", Library::Old, true},
        {"read for the copy",
         [](const Counts& c) {
             AcrossFileSystems();
             Fail(Operation::Read, c.reads + 2, EIO);
         },
         "E/A-Fehler 5", Library::Old, true},
        {"write the copy",
         [](const Counts& c) {
             AcrossFileSystems();
             Fail(Operation::Write, c.writes + 3, ENOSPC);
         },
         "Zu wenig Speicherplatz", Library::Old, true},
        {"permission bits of the copy",
         [](auto&) {
             AcrossFileSystems();
             Fail(Operation::Chmod, 2, EROFS);
         },
         "Dateizugriff verweigert", Library::Old, true},
        {"flush the copy",
         [](auto&) {
             AcrossFileSystems();
             Fail(Operation::Sync, 3, EIO);
         },
         "E/A-Fehler 5", Library::Old, true},
        {"close the copy",
         [](auto&) {
             AcrossFileSystems();
             Fail(Operation::Close, 5, EIO);
         },
         "E/A-Fehler 5", Library::Old, true},
        {"rename the copy over the library",
         [](auto&) {
             AcrossFileSystems();
             Fail(Operation::Rename, 3, EACCES);
         },
         "Dateizugriff verweigert", Library::Old, true},
        {"remove the working file after the copy",
         [](auto&) {
             AcrossFileSystems();
             Fail(Operation::Remove, 1, EBUSY);
         },
         "Dateizugriff verweigert", Library::New, true},
    };

    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.what);
        WriteFile(library, kLibrary);
        ::unlink(kWorkName.c_str());
        fs::faults::Reset();
        fault.plan(clean);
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
        }
        EXPECT_EQ(ListDirectory(dir.Path()), expected);
    }
}

// Without faults the seam changes nothing, and the copy path replaces.
TEST_F(FaultTest, TheCopyAcrossFileSystemsReplacesTheLibrary) {
    WriteFile(library, kLibrary);
    fs::faults::Reset();
    AcrossFileSystems();
    testing_support::RecordingServices services;
    MergeEngine(services).Run(library, addFile, 1);
    fs::faults::Reset();
    EXPECT_EQ(ReadFile(library), merged);
    EXPECT_EQ(ListDirectory(dir.Path()), (std::vector<std::string>{"add.txt", "lib.sym"}));
}
