#pragma once

#include "EntryKeyTable.h"
#include "LineReader.h"
#include "LineWriter.h"
#include "StringList.h"
#include "kestrin32/ChangeObserver.h"
#include "kestrin32/RunServices.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrin {

// The passes of one run over the library. Each copies the library up to the
// next insertion marker of the chosen type's block, recording that block's
// entries in the key table, and writes the add lines in the marker's place,
// numbered from its code, their references expanded to the codes of this
// pass's entries.
class LibraryPasses {
  public:
    // keys: told the references of addLines. observer may be null.
    LibraryPasses(int symbolType, const StringList& addLines, EntryKeyTable& keys,
                  RunServices& services, ChangeObserver* observer) noexcept
        : symbolType_(symbolType), addLines_(addLines), keys_(keys), services_(services),
          observer_(observer) {}
    LibraryPasses(const LibraryPasses&) = delete;
    LibraryPasses& operator=(const LibraryPasses&) = delete;

    // Every pass, until the library's end. Returns whether a marker took the
    // add lines (one with a code above 0).
    bool RunAll(LineReader& library, LineWriter& writer);

  private:
    // One pass; returns the marker's code, or 0 when the pass found none.
    std::int32_t CopyToMarker(LineReader& library, LineWriter& writer);
    // The new entry lines for one marker, numbered from startCode.
    void InsertAddLines(std::int32_t startCode, LineWriter& writer);
    // Add line i with every reference replaced, written after the first
    // length bytes of newLine_; returns the new line's length. key: the
    // number of its first reference, then of the next line's. An unknown key
    // is shown to the user, after what writer wrote so far is on the disk,
    // and written as "ERROR".
    std::size_t ExpandReferences(std::size_t i, std::size_t& key, LineWriter& writer,
                                 std::size_t length);
    void Keep(std::string_view line) {
        if (observer_)
            observer_->Kept(line);
    }

    const int symbolType_;
    const StringList& addLines_;
    EntryKeyTable& keys_;
    RunServices& services_;
    ChangeObserver* const observer_;

    std::string newLine_; // room for the line being made
};

} // namespace kestrin
