#pragma once

#include "kestrin32/ChangeObserver.h"
#include "kestrin32/RunServices.h"

#include <memory>
#include <string>

namespace kestrin {

class MergeRun;

namespace fs {
class Env;
Env& SystemEnv() noexcept;
} // namespace fs

// How a run may differ from the plain one, for scripts.
struct RunOptions {
    bool dryRun = false;                // the run in full, but nothing is written anywhere
    ChangeObserver* observer = nullptr; // sees every line the run makes
    bool addFromStandardInput = false;  // the add file is standard input; the add
                                        // path then only names it in errors
    std::string outputPath;             // the result goes here; empty: the library
    bool toStandardOutput = false;      // the result goes to standard output, which
                                        // outputPath then only names in errors; the
                                        // library is only read
    std::string backupSuffix;           // non-empty: the old library is kept under its
                                        // name plus this
    fs::Env* env = &fs::SystemEnv();    // the files: the system's, or a test's stand-in
};

// Adds the lines of an add file to a symbol library. One object lives as long
// as its owner (the window), so the lists keep the last run's state: the add
// file's lines until the next run, the keys of the last pass until the next
// pass.
class MergeEngine {
  public:
    static constexpr int kNoSymbolType = -1;

    explicit MergeEngine(RunServices& services);
    MergeEngine(const MergeEngine&) = delete;
    MergeEngine& operator=(const MergeEngine&) = delete;
    ~MergeEngine();

    // The whole run. Does nothing when either path is empty. The working file
    // is made in the current directory. The library (links followed) is
    // locked against other runs for the whole run; a run that finds it locked
    // waits. Throws EngineError; the library is then untouched, or wholly
    // replaced if the failure came after the replace.
    // An EngineError names the file it is about (Path()), as given.
    void Run(const std::string& libraryPath, const std::string& addPath, int symbolType,
             const RunOptions& options = {});

  private:
    std::unique_ptr<MergeRun> run_;
};

} // namespace kestrin
