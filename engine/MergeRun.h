#pragma once

#include "EntryKeyList.h"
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

    // The whole run. Does nothing when either path is empty. The working file
    // is made in the current directory. The library (links followed) is
    // locked against other runs for the whole run; a run that finds it locked
    // waits. Throws EngineError; the library is then untouched, or wholly
    // replaced if the failure came after the replace.
    // An EngineError names the file it is about (Path()), as given.
    void Run(const std::string& libraryPath, const std::string& addPath, int symbolType,
             const RunOptions& options = {});

    // One copy pass up to the next insertion marker of the chosen type's
    // block; returns its code, or 0 when the pass found none.
    std::int32_t CopyToMarker(int symbolType, LineReader& reader, LineWriter& writer);

    // The new entry lines for one marker, numbered from startCode.
    void InsertAddLines(const StringList& lines, std::int32_t startCode, LineWriter& writer);

    // Records an entry line that is not the marker under its key. Called
    // after a run, it starts the table afresh.
    void RecordEntry(std::string_view line);

    // text with every "@name,n@" replaced by the code of that entry; an
    // unknown key is shown to the user and written as "ERROR". After a run
    // (until RecordEntry) only the keys of its add lines are known.
    std::string ExpandReferences(std::string_view text);

    const StringList& GetAddLines() const noexcept { return AddLines; }
    const EntryKeyList& GetEntryKeys() const noexcept { return EntryKeys; }
    const StringList& GetEntryCodes() const noexcept { return EntryCodes; }

  private:
    void Merge(const std::string& libraryPath, const std::string& addPath, int symbolType,
               const RunOptions& options);
    void ReadAddFile(const std::string& addPath, const RunOptions& options,
                     fs::FileIdentity& identity, BusyCursor& busy);
    // Every pass over the library, into writer.
    void CopyAll(int symbolType, LineReader& library, LineWriter& writer);
    // Entries are recorded in batches, so that their keys' memory is
    // fetched together; the table sees them once settled.
    static constexpr std::size_t kEntriesTogether = 32;
    void Record(std::string_view name, std::string_view code);
    void SettleEntries();
    // The key table keeps only the entries that lines refer to.
    void AskForKeysOf(const StringList& lines);
    void LiftRestriction();
    // Expansion: the keys of the lines into keys_, their positions, then
    // each line made from them (key: the first of its keys, moved past them).
    // lineKeys_[i] counts the keys of the lines before line i; CollectKeys of
    // lines first..last holds their keys alone and extends lineKeys_.
    void CollectKeys(const StringList& lines, std::size_t first, std::size_t last);
    void CollectKeys(std::string_view text);
    using KeyRange = std::pair<std::size_t, std::size_t>; // first, past the last
    void FindKeys(); // of keys_, into keyRequests_ or positions_
    void PrefetchCodes(KeyRange far, KeyRange near) const;
    std::optional<std::string_view> CodeOf(std::size_t key) const;
    void Assemble(std::string_view text, std::size_t& key, std::string& result);

    RunServices& services_;
    ChangeObserver* observer_ = nullptr;
    StringList AddLines; // in one block: an add file of a million lines is one allocation
    EntryKeyList EntryKeys;
    StringList EntryCodes; // parallel to EntryKeys; a run's table keeps its codes itself
    std::string newLine_;
    std::string expanded_; // of the line being made
    std::string pending_;  // names and codes of the entries not yet settled
    std::vector<std::size_t> pendingEnds_;
    std::vector<std::string_view> pendingNames_, pendingCodes_;
    std::vector<bool> kept_;
    const StringList* requestedFor_ = nullptr; // whose keys the table knows
    BigArray<std::uint32_t> requests_;         // one per key of requestedFor_
    BigArray<std::string_view> keys_;
    std::vector<std::size_t> lineKeys_;
    LineWriter* writer_ = nullptr; // of the lines being made
    // A restricted table finds keys through keyRequests_, the full one through
    // positions_.
    const std::uint32_t* keyRequests_ = nullptr; // requests_ or otherRequests_
    std::vector<std::uint32_t> otherRequests_;   // of lines the table was not asked for
    std::vector<std::optional<std::size_t>> positions_;
};

} // namespace kestrin
