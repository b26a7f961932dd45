#pragma once

#include "EntryKeyTable.h"
#include "LineReader.h"
#include "LineWriter.h"
#include "StringList.h"
#include "kestrin32/MergeEngine.h"
#include "kestrin32/RunServices.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrin {

class BusyCursor;

// The run behind MergeEngine, with the lists it keeps between runs.
class MergeRun {
  public:
    explicit MergeRun(RunServices& services) : services_(services) {}

    // As MergeEngine::Run promises.
    void Run(const std::string& libraryPath, const std::string& addPath, int symbolType,
             const RunOptions& options = {});

  private:
    void Merge(const std::string& libraryPath, const std::string& addPath, int symbolType,
               const RunOptions& options);
    void ReadAddFile(const std::string& addPath, const RunOptions& options,
                     fs::FileIdentity& identity, BusyCursor& busy);
    // The run whose result goes to standard output.
    void CopyToStandardOutput(int symbolType, LineReader& library, const std::string& libraryPath,
                              const RunOptions& options);
    // Every pass over the library, into writer.
    void RunPasses(int symbolType, LineReader& library, LineWriter& writer);

    RunServices& services_;
    ChangeObserver* observer_ = nullptr;
    StringList addLines_;     // in one block: an add file of a million lines is one allocation
    EntryKeyTable entryKeys_; // with the codes of the entries the add lines refer to
    // What the add file looks like, told when the passes begin.
    std::vector<RunNotice> addFileNotices_;
};

} // namespace kestrin
