#include "ChildProcess.h"
#include "FaultEnv.h"
#include "FileSystem.h"
#include "RecordingServices.h"
#include "TestFiles.h"
#include "kestrin32/EngineError.h"
#include "kestrin32/MergeEngine.h"
#include "kestrin32/ProcessSetup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <map>
#include <optional>
#include <span>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

using namespace kestrin;
using testing_support::Fault;
using testing_support::FaultEnv;
using testing_support::ListDirectory;
using testing_support::Operation;
using testing_support::ReadFile;
using testing_support::RemoveFile;
using testing_support::WriteFile;

namespace {

// Reads and writes take several blocks, and a block boundary falls inside a
// line, once the library has about size bytes.
std::string MakeLibrary(std::size_t size) {
    std::string text = "  SYMBOLTYP,1\r\n  DIALOG,7,a,\r\n";
    while (text.size() < size)
        text += "  DIALOG,8,b,padding padding padding padding padding pad\r\n";
    return text + "  DIALOG,10,20000,\r\nNAME\r\n";
}

const std::string kLibrary = MakeLibrary(3'000'000);
// Written by the second thread from its first buffer on, with the marker in
// the last one, which the thread does not take before the lines are made.
const std::string kLibraryOfTwoBuffers = MakeLibrary(1'500'000);
// Large enough for the hints to start writing back.
const std::string kLargeLibrary = MakeLibrary(9'000'000);
const std::string kAdd = "N,@a,1@\r\n";
const std::string kUnresolvedAdd = "N,@nirgends,1@\r\n";
const std::string kWorkName = "tmpSymLib.$$$";
const std::string kStale = "  SYMBOLTYP,1\r\nstale content of an earlier run\r\n";
const std::string kAttribute = "user.kestrin";
const std::string kEio = "E/A-Fehler 5: Lese- oder Schreibfehler des Datenträgers";
#ifdef _WIN32
constexpr int kQuotaExceeded = ENOSPC; // Windows's C runtime has no EDQUOT
#else
constexpr int kQuotaExceeded = EDQUOT;
#endif

// The files calls are about: the library, the add file, the working files
// (made in the current directory, "work"), the content kept after a failed
// replace, the backup and the backup's temporary name.
const std::string kLib = "lib.sym";
const std::string kAddFile = "add.txt";
const std::string kWorking = "*/work/tmpSymLib.$$$.*";
const std::string kKept = "tmpSymLib.$$$";
const std::string kBackup = "lib.sym~";
const std::string kBackupTemporary = "lib.sym~.*";

Fault Fails(Operation operation, const std::string& file, int error, int nth = 1) {
    Fault fault{};
    fault.operation = operation;
    fault.file = file;
    fault.error = error;
    fault.nth = nth;
    return fault;
}

Fault FailsFrom(Operation operation, const std::string& file, int error, int nth = 1) {
    Fault fault = Fails(operation, file, error, nth);
    fault.every = true;
    return fault;
}

// As NFS refuses an exclusive lock through a descriptor open only for reading.
Fault LockRefusedOnReadOnlyDescriptors() {
    Fault fault = FailsFrom(Operation::Lock, kLib, EBADF);
    fault.readOnly = true;
    return fault;
}

Fault CutShort(const std::string& file, int nth = 1) {
    Fault fault = Fails(Operation::Write, file, 0, nth);
    fault.cutShort = true;
    return fault;
}

#ifndef _WIN32 // the rows that send signals fork: POSIX only
Fault Signals(Operation operation, const std::string& file, int signal, int nth = 1) {
    Fault fault = Fails(operation, file, 0, nth);
    fault.signal = signal;
    return fault;
}
#endif

enum class Library { Old, New };

struct Row {
    const char* what = "";
    std::vector<Fault> faults{};
    std::string message{}; // empty: the run succeeds
    Library library = Library::Old;
    bool contentKept = false;     // the new content waits in work/tmpSymLib.$$$
    bool stale = false;           // a tmpSymLib.$$$ of an earlier run is there
    bool otherFileSystem = false; // the rename over the library meets another file system
    bool backup = false;          // the old library is kept as lib.sym~
    bool backupMade = false;      // and is there afterwards
    bool otherOwner = false;      // the library belongs to another user (root only)
    bool needsAttributes = false; // the library has an extended attribute
    bool addIsKeptName = false;   // the add file is work/tmpSymLib.$$$
    bool dryRun = false;
    std::optional<RunNotice> notice{}; // besides the one for kept content
    const std::string* libraryText = &kLibrary;
    const std::string* addText = &kAdd;
};

// A scratch directory with the library and the add file, and "work", the
// current directory, where the working file is made.
class FaultTest : public ::testing::Test {
  protected:
    testing_support::ScratchDirectory dir;
    std::string work = dir / "work";
    std::string library = dir / kLib;
    std::string addFile = dir / kAddFile;
    std::string beside = dir / "tmpSymLib.$$$.*"; // the copy beside the library
    std::string directory = dir.Path();           // the library's, flushed after the replace
    std::optional<testing_support::CurrentDirectory> cwd;
    FaultEnv env{fs::SystemEnv()};
    bool attributes = false;
    int writesOfACleanRun = 0;

    void SetUp() override {
        testing_support::MakeDirectory(work);
        cwd.emplace(work);
        Prepare(Row());
        // How many writes the working file takes.
        testing_support::RecordingServices services;
        Run(services);
        writesOfACleanRun = env.Calls(Operation::Write, kWorking);
        env.Reset();
        ASSERT_GT(writesOfACleanRun, 2);
    }

    void Prepare(const Row& row) {
        RemoveFile(library); // a fresh file: no owner or attribute of an earlier row
        WriteFile(library, *row.libraryText);
        WriteFile(addFile, *row.addText);
        for (const std::string& name : ListDirectory(work))
            RemoveFile(work + "/" + name);
        RemoveFile(library + "~");
        if (row.stale)
            WriteFile(work + "/" + kWorkName, kStale);
        if (row.addIsKeptName)
            WriteFile(work + "/" + kWorkName, *row.addText);
#ifndef _WIN32 // modes, extended attributes and owners: POSIX only
        // A mode of its own, which a backup must keep.
        ASSERT_EQ(::chmod(library.c_str(), 0604), 0);
        attributes = ::setxattr(library.c_str(), kAttribute.c_str(), "Wert", 4, 0) == 0;
        if (row.otherOwner) {
            ASSERT_EQ(::chown(library.c_str(), 65534, 65534), 0);
        }
#endif
    }

    std::string Run(testing_support::RecordingServices& services, const Row& row = Row()) {
        RunOptions options;
        options.env = &env;
        options.dryRun = row.dryRun;
        if (row.backup)
            options.backupSuffix = "~";
        try {
            MergeEngine(services).Run(library, row.addIsKeptName ? work + "/" + kWorkName : addFile,
                                      1, options);
        } catch (const IoError& error) {
            return error.what();
        }
        return "";
    }

    // What a run without faults makes of a library and an add file.
    const std::string& Merged(const Row& row) {
        const auto key = std::pair(row.libraryText, row.addText);
        if (!merged_.contains(key)) {
            Prepare(row);
            testing_support::RecordingServices services;
            EXPECT_EQ(Run(services), "");
            merged_[key] = ReadFile(library);
        }
        return merged_[key];
    }

    // Runs each row with its faults planned. The run ends with the row's
    // message (or succeeds where a failure only means that something cannot
    // be carried over); the library is untouched, or wholly replaced when the
    // failure comes after the replace; nothing stays open; the cursor is
    // restored; no message about a reference comes before a write's error.
    void ExpectEachFailsCleanly(std::span<const Row> rows) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.what);
            if ((row.otherOwner && !testing_support::IsRoot()) ||
                (row.needsAttributes && !attributes))
                continue;
            const std::string& merged = Merged(row);
            Prepare(row);
            // On another file system the rename over the library fails with EXDEV.
            if (row.otherFileSystem)
                env.Plan(Fails(Operation::Rename, kLib, EXDEV));
            for (const Fault& fault : row.faults)
                env.Plan(fault);
            const int descriptors = testing_support::OpenDescriptorCount();
            testing_support::RecordingServices services;
            const std::string message = Run(services, row);
            EXPECT_EQ(env.Untaken(), 0) << "a fault met no call";
            env.Reset();

            EXPECT_EQ(message, row.message);
            EXPECT_TRUE(services.messages.empty());
            std::vector<RunNotice> notices;
            // On Windows the library has no mode of its own (on POSIX 0604): the
            // new file has its 0666 already, and nothing is said.
            const bool modeOfItsOwn = testing_support::PosixSystem();
            if (row.notice && (modeOfItsOwn || *row.notice != RunNotice::ModeNotKept))
                notices.push_back(*row.notice);
            if (row.contentKept)
                notices.push_back(RunNotice::NewContentKept);
            EXPECT_EQ(services.notices, notices);
            // Compared whole: a diff of megabytes would not help.
            EXPECT_TRUE(ReadFile(library) ==
                        (row.library == Library::New ? merged : *row.libraryText));
            EXPECT_EQ(testing_support::OpenDescriptorCount(), descriptors);
            EXPECT_FALSE(services.busy);
            EXPECT_EQ(services.busyOn, services.busyOff);

            std::vector<std::string> inWork;
            if (row.contentKept) {
                EXPECT_TRUE(ReadFile(work + "/" + kWorkName) == merged);
                inWork.push_back(kWorkName);
            } else if (row.stale || row.addIsKeptName) {
                // never taken for the new content
                EXPECT_EQ(ReadFile(work + "/" + kWorkName), row.stale ? kStale : *row.addText);
                inWork.push_back(kWorkName);
            }
            EXPECT_EQ(ListDirectory(work), inWork);
            std::vector<std::string> inDir{kAddFile, kLib};
            if (row.backupMade) {
                EXPECT_TRUE(ReadFile(library + "~") == *row.libraryText);
#ifndef _WIN32 // a mode of its own: POSIX only
                struct stat backup {};
                ASSERT_EQ(::stat((library + "~").c_str(), &backup), 0);
                EXPECT_EQ(backup.st_mode & 07777, 0604u);
#endif
                inDir.push_back(kBackup);
            }
            inDir.push_back("work");
            EXPECT_EQ(ListDirectory(dir.Path()), inDir);
        }
    }

  private:
    std::map<std::pair<const std::string*, const std::string*>, std::string> merged_;
};

} // namespace

// Every operation of the file layer fails in some row of the tests below,
// each at a call chosen by the operation and the file it is about; every row
// shows what ExpectEachFailsCleanly says.

// Reading the add file, before the library is opened.
TEST_F(FaultTest, ReadingTheAddFileFailsCleanly) {
    const Row rows[] = {
        {.what = "open the add file",
         .faults = {Fails(Operation::Open, kAddFile, ENOENT)},
         .message = "Datei nicht gefunden"},
        {.what = "the size of the add file",
         .faults = {Fails(Operation::Status, kAddFile, EIO)},
         .message = kEio},
        {.what = "read the add file",
         .faults = {Fails(Operation::Read, kAddFile, EIO)},
         .message = kEio},
        {.what = "at-end test of the add file",
         .faults = {Fails(Operation::Read, kAddFile, EIO, 2)},
         .message = kEio},
        {.what = "the identity of the add file",
         .faults = {Fails(Operation::Status, kAddFile, EIO, 2)},
         .message = kEio},
        {.what = "close the add file",
         .faults = {Fails(Operation::Close, kAddFile, EIO)},
         .message = kEio},
    };
    ExpectEachFailsCleanly(rows);
}

// Following links to the library, opening, locking and looking at it, and
// the reader's own descriptor.
TEST_F(FaultTest, FindingAndLockingTheLibraryFailCleanly) {
    const Row rows[] = {
        {.what = "follow links to the library",
         .faults = {Fails(Operation::ResolvePath, kLib, ELOOP)},
         .message = "Ungültiger Dateiname"},
        {.what = "open the library",
         .faults = {Fails(Operation::Open, kLib, EMFILE)},
         .message = "Zu viele geöffnete Dateien"},
        {.what = "see that the library is a regular file",
         .faults = {Fails(Operation::Status, kLib, EIO)},
         .message = kEio},
#ifdef _WIN32
        // A share that takes no locks; ENOLCK is POSIX's.
        {.what = "lock the library",
         .faults = {Fails(Operation::Lock, kLib, EOPNOTSUPP)},
         .message = "E/A-Fehler 50: Vom Dateisystem nicht unterstützt"},
#else
        {.what = "lock the library",
         .faults = {Fails(Operation::Lock, kLib, ENOLCK)},
         .message = "E/A-Fehler " + std::to_string(ENOLCK) + ": Keine Sperren verfügbar"},
#endif
        {.what = "a lock refused on the read-only descriptor is taken through one for writing",
         .faults = {LockRefusedOnReadOnlyDescriptors()},
         .library = Library::New},
        {.what = "a lock refused on the read-only descriptor, and none for writing",
         .faults = {LockRefusedOnReadOnlyDescriptors(), Fails(Operation::Open, kLib, EROFS, 2)},
         .message = "Dateizugriff verweigert"},
        {.what = "look at the locked library",
         .faults = {Fails(Operation::Status, kLib, EIO, 2)},
         .message = kEio},
        {.what = "check that the name still names it",
         .faults = {Fails(Operation::StatusOfPath, kLib, ENOENT)},
         .message = "Datei nicht gefunden"},
        {.what = "a descriptor to read the library",
         .faults = {Fails(Operation::Duplicate, kLib, EMFILE)},
         .message = "Zu viele geöffnete Dateien"},
        {.what = "the size of the library for its reader",
         .faults = {Fails(Operation::Status, kLib, EIO, 3)},
         .message = kEio},
    };
    ExpectEachFailsCleanly(rows);
}

// The working file made and written, the library read by the passes.
TEST_F(FaultTest, ThePassesFailCleanly) {
    const Row rows[] = {
        {.what = "the current directory for the working file",
         .faults = {Fails(Operation::CurrentDirectory, "", EACCES)},
         .message = "Dateizugriff verweigert"},
        {.what = "create the working file",
         .faults = {Fails(Operation::CreateUnique, kWorking, EACCES)},
         .message = "Dateizugriff verweigert"},
        {.what = "at-end test of the library",
         .faults = {Fails(Operation::Read, kLib, EIO)},
         .message = kEio},
        {.what = "read inside a line",
         .faults = {Fails(Operation::Read, kLib, EIO, 2)},
         .message = kEio},
        {.what = "write",
         .faults = {Fails(Operation::Write, kWorking, ENOSPC, 2)},
         .message = "Zu wenig Speicherplatz"},
        {.what = "last write",
         .faults = {Fails(Operation::Write, kWorking, kQuotaExceeded, writesOfACleanRun)},
         .message = "Zu wenig Speicherplatz"},
        {.what = "a failed write of the second thread comes before a reference's message",
         .faults = {Fails(Operation::Write, kWorking, ENOSPC)},
         .message = "Zu wenig Speicherplatz",
         .libraryText = &kLibraryOfTwoBuffers,
         .addText = &kUnresolvedAdd},
        {.what = "a file system without direct writes",
         .faults = {Fails(Operation::SetDirect, kWorking, EINVAL)},
         .library = Library::New},
        {.what = "a direct write cut short goes on the usual way",
         .faults = {CutShort(kWorking)},
         .library = Library::New},
        {.what = "a direct write cut short, then the disk is full",
         .faults = {CutShort(kWorking), Fails(Operation::Write, kWorking, ENOSPC, 2)},
         .message = "Zu wenig Speicherplatz"},
        {.what = "hints to write back refused",
         .faults = {Fails(Operation::SetDirect, kWorking, EINVAL),
                    FailsFrom(Operation::StartWriteback, kWorking, EINVAL)},
         .library = Library::New,
         .libraryText = &kLargeLibrary},
        {.what = "close the library",
         .faults = {Fails(Operation::Close, kLib, EIO)},
         .message = kEio},
        {.what = "flush the working file",
         .faults = {Fails(Operation::Sync, kWorking, EIO)},
         .message = kEio},
    };
    ExpectEachFailsCleanly(rows);
}

// What is checked of the library and its directory before the replace.
TEST_F(FaultTest, TheChecksBeforeTheReplaceFailCleanly) {
    const Row rows[] = {
        {.what = "permission check, before anything is written",
         .faults = {Fails(Operation::CheckWritable, kLib, EACCES)},
         .message = "Dateizugriff verweigert"},
        {.what = "permission check, the library made read-only while the run worked",
         .faults = {Fails(Operation::CheckWritable, kLib, EACCES, 2)},
         .message = "Dateizugriff verweigert",
         .contentKept = true},
        {.what = "a sticky directory that keeps the library for its owner",
         .faults = {Fails(Operation::CheckRemovable, kLib, EPERM)},
         .message = "Dateizugriff verweigert",
         .backup = true},
        {.what = "a sticky directory that keeps the library, found at the replace",
         .faults = {Fails(Operation::CheckRemovable, kLib, EPERM, 2)},
         .message = "Dateizugriff verweigert",
         .contentKept = true,
         .backup = true},
        {.what = "the flags of the library",
         .faults = {Fails(Operation::NameFlags, kLib, EIO)},
         .message = kEio},
        {.what = "open the directory before the replace",
         .faults = {Fails(Operation::Open, directory, EMFILE)},
         .message = "Zu viele geöffnete Dateien",
         .contentKept = true},
        {.what = "a directory that may not be read is not flushed",
         .faults = {Fails(Operation::Open, directory, EACCES)},
         .library = Library::New},
    };
    ExpectEachFailsCleanly(rows);
}

// The library's owner, attributes and mode given to the working file, which
// is then flushed and closed.
TEST_F(FaultTest, CarryingOverFailsCleanly) {
    const Row rows[] = {
        {.what = "look at the working file's owner",
         .faults = {Fails(Operation::Status, kWorking, EIO)},
         .message = kEio,
         .contentKept = true},
        {.what = "give the working file the library's owner",
         .faults = {Fails(Operation::SetOwner, kWorking, EIO)},
         .message = kEio,
         .contentKept = true,
         .otherOwner = true},
        {.what = "an owner that may not be given stays as it is, and is said",
         .faults = {FailsFrom(Operation::SetOwner, kWorking, EPERM)},
         .library = Library::New,
         .otherOwner = true,
         .notice = RunNotice::OwnerAndGroupNotKept},
        {.what = "list the extended attributes",
         .faults = {Fails(Operation::ListAttributes, kLib, EIO)},
         .message = kEio,
         .contentKept = true},
        {.what = "an attribute that may not be read is left out",
         .faults = {Fails(Operation::GetAttribute, kLib, EACCES)},
         .library = Library::New,
         .needsAttributes = true},
        {.what = "an attribute the file system does not take is left out",
         .faults = {Fails(Operation::SetAttribute, kWorking, ENOTSUP)},
         .library = Library::New,
         .needsAttributes = true},
        {.what = "set an extended attribute",
         .faults = {Fails(Operation::SetAttribute, kWorking, EIO)},
         .message = kEio,
         .contentKept = true,
         .needsAttributes = true},
        {.what = "a file system that keeps no permission bits of its own",
         .faults = {Fails(Operation::SetMode, kWorking, ENOSYS)},
         .library = Library::New,
         .notice = RunNotice::ModeNotKept},
        {.what = "keep the permission bits",
         .faults = {Fails(Operation::SetMode, kWorking, EIO)},
         .message = kEio,
         .contentKept = true},
        {.what = "flush again",
         .faults = {Fails(Operation::Sync, kWorking, EIO, 2)},
         .message = kEio,
         .contentKept = true},
        {.what = "close the working file",
         .faults = {Fails(Operation::Close, kWorking, EIO)},
         .message = kEio,
         .contentKept = true},
    };
    ExpectEachFailsCleanly(rows);
}

// The rename over the library, keeping the content when it fails, and the
// directory's flush after it.
TEST_F(FaultTest, TheReplaceFailsCleanly) {
    const Row rows[] = {
        {.what = "rename over the library",
         .faults = {Fails(Operation::Rename, kLib, EBUSY)},
         .message = "Dateizugriff verweigert",
         .contentKept = true},
        {.what = "rename over the library, a stale working file there",
         .faults = {Fails(Operation::Rename, kLib, EBUSY)},
         .message = "Dateizugriff verweigert",
         .contentKept = true,
         .stale = true},
        {.what = "rename over the library, the add file under the name that would keep it",
         .faults = {Fails(Operation::Rename, kLib, EBUSY)},
         .message = "Dateizugriff verweigert",
         .addIsKeptName = true},
        {.what = "a preview that finds a sticky directory refusing the replace",
         .faults = {Fails(Operation::CheckRemovable, kLib, EPERM)},
         .message = "Dateizugriff verweigert",
         .dryRun = true},
        {.what = "rename over the library, then keeping the content",
         .faults = {Fails(Operation::Rename, kLib, EBUSY), Fails(Operation::Rename, kKept, EACCES)},
         .message = "Dateizugriff verweigert"},
        {.what = "rename over the library, then a look at what the kept name is",
         .faults = {Fails(Operation::Rename, kLib, EBUSY),
                    Fails(Operation::StatusOfName, kKept, EIO)},
         .message = "Dateizugriff verweigert"},
        {.what = "keeping the content across file systems, a stale working file there",
         .faults = {Fails(Operation::Rename, kLib, EBUSY), Fails(Operation::Rename, kKept, EXDEV)},
         .message = "Dateizugriff verweigert",
         .stale = true},
        {.what = "flush the directory after the replace",
         .faults = {Fails(Operation::Sync, directory, EIO)},
         .message = kEio,
         .library = Library::New},
        {.what = "close the directory after the replace",
         .faults = {Fails(Operation::Close, directory, EIO)},
         .message = kEio,
         .library = Library::New},
    };
    ExpectEachFailsCleanly(rows);
}

// A working file on another file system than the library: the copy beside
// the library takes its place.
TEST_F(FaultTest, TheCopyAcrossFileSystemsFailsCleanly) {
    const Row rows[] = {
        {.what = "the copy across file systems replaces",
         .library = Library::New,
         .otherFileSystem = true},
        {.what = "the copy replaces, a stale working file there",
         .library = Library::New,
         .stale = true,
         .otherFileSystem = true},
        {.what = "create the copy",
         .faults = {Fails(Operation::CreateUnique, beside, ENOSPC)},
         .message = "Zu wenig Speicherplatz",
         .contentKept = true,
         .otherFileSystem = true},
        {.what = "a directory that takes no new file",
         .faults = {Fails(Operation::CreateUnique, beside, ENOENT)},
         .message = "Dateizugriff verweigert",
         .contentKept = true,
         .otherFileSystem = true},
        {.what = "open the working file for the copy",
         .faults = {Fails(Operation::Open, kWorking, ENFILE)},
         .message = "Zu viele geöffnete Dateien",
         .contentKept = true,
         .otherFileSystem = true},
        {.what = "read for the copy",
         .faults = {Fails(Operation::ReadAt, kWorking, EIO, 2)},
         .message = kEio,
         .contentKept = true,
         .otherFileSystem = true},
        {.what = "write the copy",
         .faults = {Fails(Operation::Write, beside, ENOSPC, 2)},
         .message = "Zu wenig Speicherplatz",
         .contentKept = true,
         .otherFileSystem = true},
        {.what = "extended attributes of the copy",
         .faults = {Fails(Operation::SetAttribute, beside, EIO)},
         .message = kEio,
         .contentKept = true,
         .otherFileSystem = true,
         .needsAttributes = true},
        {.what = "permission bits of the copy",
         .faults = {Fails(Operation::SetMode, beside, EROFS)},
         .message = "Dateizugriff verweigert",
         .contentKept = true,
         .otherFileSystem = true},
        {.what = "flush the copy",
         .faults = {Fails(Operation::Sync, beside, EIO)},
         .message = kEio,
         .contentKept = true,
         .otherFileSystem = true},
        {.what = "close the copy",
         .faults = {Fails(Operation::Close, beside, EIO)},
         .message = kEio,
         .contentKept = true,
         .otherFileSystem = true},
        {.what = "rename the copy over the library",
         .faults = {Fails(Operation::Rename, beside, EACCES)},
         .message = "Dateizugriff verweigert",
         .contentKept = true,
         .otherFileSystem = true},
        {.what = "remove the working file after the copy",
         .faults = {Fails(Operation::Remove, kWorking, EBUSY)},
         .message = "Dateizugriff verweigert",
         .library = Library::New,
         .otherFileSystem = true},
    };
    ExpectEachFailsCleanly(rows);
}

// The old library kept as lib.sym~: a second name, or a copy.
TEST_F(FaultTest, TheBackupFailsCleanly) {
    const Row rows[] = {
        {.what = "the backup, a second name",
         .library = Library::New,
         .backup = true,
         .backupMade = true},
        {.what = "a second name for the backup",
         .faults = {Fails(Operation::Link, kBackupTemporary, EIO)},
         .message = kEio,
         .contentKept = true,
         .backup = true},
        {.what = "no second names here: the backup is a copy",
         .faults = {FailsFrom(Operation::Link, kBackupTemporary, EPERM)},
         .library = Library::New,
         .backup = true,
         .backupMade = true},
        {.what = "read the library for the backup's copy",
         .faults = {FailsFrom(Operation::Link, kBackupTemporary, EPERM),
                    Fails(Operation::ReadAt, kLib, EIO)},
         .message = kEio,
         .contentKept = true,
         .backup = true},
        {.what = "put the backup in place",
         .faults = {Fails(Operation::Rename, kBackup, EIO)},
         .message = kEio,
         .contentKept = true,
         .backup = true},
    };
    ExpectEachFailsCleanly(rows);
}

// A new output file gets the mode the creation mask allows, read without
// changing it; where the mask cannot be read, its owner's alone.
TEST_F(FaultTest, ANewOutputFileGetsTheCreationMode) {
#ifdef _WIN32
    GTEST_SKIP() << "a creation mask (umask) and permission bits: POSIX only";
#else
    const std::string output = dir / "neu.lib";
    const std::string& merged = Merged(Row());
    const mode_t previous = ::umask(022);
    for (const bool unreadable : {false, true}) {
        SCOPED_TRACE(unreadable ? "mask unreadable" : "mask read");
        Prepare(Row());
        ::unlink(output.c_str());
        if (unreadable)
            env.Plan(Fails(Operation::CreationMask, "", EIO));
        testing_support::RecordingServices services;
        RunOptions options;
        options.env = &env;
        options.outputPath = output;
        MergeEngine(services).Run(library, addFile, 1, options);
        EXPECT_EQ(env.Untaken(), 0);
        env.Reset();
        struct stat status {};
        ASSERT_EQ(::stat(output.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, unreadable ? 0600u : 0644u);
        EXPECT_TRUE(ReadFile(output) == merged);
        EXPECT_TRUE(ReadFile(library) == kLibrary);
        EXPECT_TRUE(ListDirectory(work).empty());
    }
    ::umask(previous);
#endif
}

// What the window's pickers ask of the files: a directory that cannot be
// listed or entered is the table's message; a name that vanishes while it is
// listed is left out.
TEST_F(FaultTest, ThePickersOperationsFailCleanly) {
    WriteFile(dir / "b.txt", "");
    testing_support::MakeDirectory(dir / "sub");
    const std::string message = [&] {
        env.Plan(Fails(Operation::ListDirectory, dir.Path(), EACCES));
        EXPECT_EQ(env.Untaken(), 1);
        try {
            fs::ListDirectory(env, dir.Path(), false);
        } catch (const IoError& error) {
            return std::string(error.what());
        }
        return std::string();
    }();
    EXPECT_EQ(message, "Dateizugriff verweigert");
    env.Reset();

    env.Plan(Fails(Operation::StatusOfPath, "b.txt", ENOENT));
    std::vector<std::string> files = fs::ListDirectory(env, dir.Path(), false);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{kAddFile, kLib}));
    EXPECT_EQ(env.Untaken(), 0);
    env.Reset();

    env.Plan(Fails(Operation::ChangeDirectory, "sub", ENOENT));
    try {
        fs::ChangeDirectory(env, dir / "sub");
        ADD_FAILURE() << "changed into a directory that may not be entered";
    } catch (const IoError& error) {
        EXPECT_STREQ(error.what(), "Datei nicht gefunden");
    }
    // Windows names it with '/' throughout.
    EXPECT_EQ(fs::CurrentDirectory(env),
              testing_support::PosixSystem() ? work : fs::ResolvePath(fs::SystemEnv(), work));
}

namespace {

struct SignalRow {
    const char* what = "";
    std::vector<Fault> faults{};
    int signal = 0;
    Library library = Library::Old;
    bool otherFileSystem = false;
    bool backup = false;
};

} // namespace

// A signal at a chosen call removes every half-made file of the run and ends
// the process as the signal does, the library untouched; before it, a run
// from a directory of a longer name used the same slots of names to remove.
TEST_F(FaultTest, ASignalRemovesTheRunsFiles) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX signals in a forked child";
#else
    const std::string longer = dir / "a-directory-with-a-much-longer-name-than-work";
    ASSERT_EQ(::mkdir(longer.c_str(), 0755), 0);
    WriteFile(longer + "/other.sym", kLibrary);
    const std::string& merged = Merged(Row());
    const SignalRow rows[] = {
        {.what = "while the working file is flushed",
         .faults = {Signals(Operation::Sync, kWorking, SIGTERM)},
         .signal = SIGTERM},
        {.what = "while the second thread writes",
         .faults = {Signals(Operation::Write, kWorking, SIGINT, 2)},
         .signal = SIGINT},
        // The copy and its rename are one step for signals: it ends after it.
        {.what = "while the copy beside the library is flushed",
         .faults = {Signals(Operation::Sync, beside, SIGHUP)},
         .signal = SIGHUP,
         .library = Library::New,
         .otherFileSystem = true},
        {.what = "while the backup's copy is flushed",
         .faults = {FailsFrom(Operation::Link, kBackupTemporary, EPERM),
                    Signals(Operation::Sync, kBackupTemporary, SIGTERM)},
         .signal = SIGTERM,
         .backup = true},
    };
    for (const SignalRow& row : rows) {
        SCOPED_TRACE(row.what);
        Row plain;
        plain.backup = row.backup;
        Prepare(plain);
        const pid_t pid = ::fork();
        if (pid == 0) {
            PrepareProcess();
            testing_support::RecordingServices services;
            RunOptions options;
            options.env = &env;
            {
                const testing_support::CurrentDirectory there(longer);
                MergeEngine(services).Run(longer + "/other.sym", addFile, 1, options);
            }
            if (row.otherFileSystem)
                env.Plan(Fails(Operation::Rename, kLib, EXDEV));
            for (const Fault& fault : row.faults)
                env.Plan(fault);
            Run(services, plain);
            ::_exit(0);
        }
        EXPECT_EQ(testing_support::WaitForExit(pid), 128 + row.signal);
        EXPECT_TRUE(ReadFile(library) == (row.library == Library::New ? merged : kLibrary));
        EXPECT_TRUE(ListDirectory(work).empty());
        EXPECT_EQ(ListDirectory(longer), std::vector<std::string>{"other.sym"});
        EXPECT_EQ(ListDirectory(dir.Path()),
                  (std::vector<std::string>{longer.substr(dir.Path().size() + 1), kAddFile, kLib,
                                            "work"}));
    }
#endif
}

// Another program puts its own file under the library's name, or writes into
// the library, while a run works (held here as it flushes its working
// file): the run stops before its replace and says so, the edit stays, and
// the new content waits as tmpSymLib.$$$.
TEST_F(FaultTest, AnEditMadeWhileTheRunWorksIsNotReplaced) {
#ifdef _WIN32
    GTEST_SKIP() << "a forked child held with SIGSTOP: POSIX only";
#else
    const std::string& merged = Merged(Row());
    const std::string edited = "  SYMBOLTYP,1\r\n  DIALOG,3,bearbeitet,\r\n";
    const struct {
        const char* what;
        std::function<void()> edit;
    } rows[] = {
        {"a new file renamed over the library",
         [&] {
             WriteFile(dir / "edited", edited);
             ASSERT_EQ(::rename((dir / "edited").c_str(), library.c_str()), 0);
         }},
        {"the library written in place", [&] { WriteFile(library, edited); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Prepare(Row());
        const pid_t pid = ::fork();
        if (pid == 0) {
            env.Plan(Signals(Operation::Sync, kWorking, SIGSTOP));
            testing_support::RecordingServices services;
            RunOptions options;
            options.env = &env;
            try {
                MergeEngine(services).Run(library, addFile, 1, options);
            } catch (const EngineError& error) {
                const bool said =
                    std::string(error.what()) ==
                        "Die Bibliothek wurde während des Laufs von einem anderen "
                        "Programm ersetzt oder geändert" &&
                    services.notices == std::vector<RunNotice>{RunNotice::NewContentKept};
                ::_exit(said ? 0 : 2);
            }
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
        ASSERT_TRUE(WIFSTOPPED(status));
        row.edit();
        ::kill(pid, SIGCONT);
        EXPECT_EQ(testing_support::WaitForExit(pid), 0) << "1: replaced, 2: other error";
        EXPECT_EQ(ReadFile(library), edited);
        EXPECT_TRUE(ReadFile(work + "/" + kWorkName) == merged);
        EXPECT_EQ(ListDirectory(work), std::vector<std::string>{kWorkName});
    }
#endif
}
