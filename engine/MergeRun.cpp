#include "MergeRun.h"

#include "CopyPass.h"
#include "LibraryLock.h"
#include "WorkingFile.h"
#include "kestrin32/EngineError.h"

#include <new>
#include <optional>

namespace kestrin {

// On while a run works, off when it ends, errors included.
class BusyCursor {
  public:
    explicit BusyCursor(RunServices& services) : services_(services) {}
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
    ~BusyCursor() {
        if (on_)
            services_.SetBusyCursor(false);
    }
    void On() {
        services_.SetBusyCursor(true);
        on_ = true;
    }

  private:
    RunServices& services_;
    bool on_ = false;
};

void MergeRun::Run(const std::string& libraryPath, const std::string& addPath, int symbolType,
                   const RunOptions& options) {
    if (libraryPath.empty() || addPath.empty())
        return;
    observer_ = options.observer;
    try {
        Merge(libraryPath, addPath, symbolType, options);
    } catch (const std::bad_alloc&) {
        // Everything the run made is gone by now; the library is untouched.
        throw OutOfMemoryError();
    }
}

void MergeRun::ReadAddFile(const std::string& addPath, const RunOptions& options,
                           fs::FileIdentity& identity, BusyCursor& busy) {
    AboutFile(addPath, [&] {
        LineReader addFile =
            options.addFromStandardInput ? LineReader(fs::Duplicate(0)) : LineReader(addPath);
        busy.On();
        AddLines.Clear();
        while (!addFile.AtEnd())
            AddLines.Append(addFile.ReadLine());
        identity = addFile.Identity();
        addFile.Close();
    });
}

void MergeRun::CopyAll(int symbolType, const ReferencePlan& plan, LineReader& library,
                       LineWriter& writer) {
    // Only CR ends a line, so an add file written with LF alone is one line.
    for (std::size_t i = 0; i < AddLines.Count(); ++i) {
        const std::string_view line = AddLines.At(i);
        if (line.find('\n') != std::string_view::npos) {
            services_.Notice(RunNotice::BareLineFeeds);
            break;
        }
    }
    if (!CopyPass(symbolType, AddLines, plan, EntryKeys, services_, observer_)
             .CopyAll(library, writer))
        services_.Notice(RunNotice::NothingInserted);
}

namespace {

// The result goes to a file other than the library: it is only read then.
Destination OutputDestination(const std::string& path, fs::FileDescriptor& old) {
    Destination destination;
    destination.keepOnFailure = false; // the library is untouched: nothing is lost
    if (fs::IdentityOfName(path).known) {
        destination.path = fs::ResolvePath(path);
        old = fs::OpenRegularForReading(destination.path);
        destination.old = old.Get();
        destination.status = fs::StatOf(old.Get());
    } else {
        const std::string prefix = fs::DirectoryPrefix(path);
        destination.path =
            fs::ResolvePath(prefix.empty() ? "." : prefix) + "/" + path.substr(prefix.size());
    }
    return destination;
}

} // namespace

void MergeRun::Merge(const std::string& libraryPath, const std::string& addPath, int symbolType,
                     const RunOptions& options) {
    fs::FileIdentity addIdentity;
    BusyCursor busy(services_); // on once the add file is open
    ReadAddFile(addPath, options, addIdentity, busy);
    const ReferencePlan plan(AddLines, EntryKeys);

    const LibraryLock lock = AboutFile(libraryPath, [&] {
        return LibraryLock(libraryPath,
                           [this] { services_.Notice(RunNotice::WaitingForOtherRun); });
    });
    LineReader library =
        AboutFile(libraryPath, [&] { return LineReader(fs::Duplicate(lock.Descriptor())); });
    std::size_t expectedSize = fs::SizeOf(lock.Descriptor()).value_or(0);
    for (std::size_t i = 0; i < AddLines.Count(); ++i)
        expectedSize += AddLines.At(i).size() + 32; // the prefix, a code, the line end

    if (options.dryRun) {
        LineWriter nowhere(-1, 64 * 1024);
        AboutFile(libraryPath, [&] {
            CopyAll(symbolType, plan, library, nowhere);
            library.Close();
        });
        if (observer_)
            observer_->Finished(library.LineEndsDiffer(), library.CutAtCtrlZ());
        return;
    }

    // The destination: the library, or another file that takes the result.
    fs::FileDescriptor oldOutput;
    const std::string& destinationName =
        options.outputPath.empty() ? libraryPath : options.outputPath;
    Destination destination{lock.Path(), lock.Descriptor(), lock.Status(), true,
                            options.backupSuffix};
    if (!options.outputPath.empty()) {
        AboutFile(options.outputPath, [&] {
            Destination output = OutputDestination(options.outputPath, oldOutput);
            const bool isLibrary = output.old >= 0 &&
                                   output.status.st_dev == lock.Status().st_dev &&
                                   output.status.st_ino == lock.Status().st_ino;
            if (!isLibrary) {
                output.backupSuffix = options.backupSuffix;
                destination = output;
            }
        });
    }
    // Beside another destination, so that a directory it cannot be written
    // to stops the run before anything is written.
    std::optional<WorkingFile> working;
    AboutFile(destination.keepOnFailure ? std::string(WorkingFile::kName) : destinationName, [&] {
        working.emplace(destination.keepOnFailure ? std::string()
                                                  : fs::DirectoryPrefix(destination.path),
                        expectedSize);
    });
    AboutFile(libraryPath, [&] {
        CopyAll(symbolType, plan, library, working->Writer());
        library.Close();
    });
    if (observer_)
        observer_->Finished(library.LineEndsDiffer(), library.CutAtCtrlZ());
    AboutFile(destinationName, [&] { working->Replace(destination, addIdentity); });
    if (destination.old == lock.Descriptor() && lock.Status().st_nlink > 1)
        services_.Notice(RunNotice::OtherNamesKeepOldContent);
}

} // namespace kestrin
