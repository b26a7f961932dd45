#pragma once

#include "BigArray.h"
#include "EntryKeyTable.h"
#include "StringList.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kestrin {

// The add lines cut at their references, once: each line's references in
// order (where the "@" opens and where its key ends), numbered through all
// lines as the key table numbers their keys. The making of every line walks
// the same cuts. A reference runs from an "@" to the next
// one; an "@" that is never closed takes the rest of the line as its key.
class ReferencePlan {
  public:
    struct Reference {
        std::uint32_t at;  // of the opening "@"
        std::uint32_t end; // of its key: the closing "@", or the line's end
    };

    // Cuts every line and tells table the keys, in their order (the table
    // starts a new run): reference number r has key number r. The plan reads the lines again when
    // it is used: they must outlive it unchanged.
    ReferencePlan(const StringList& lines, EntryKeyTable& table);
    ReferencePlan(const ReferencePlan&) = delete;
    ReferencePlan& operator=(const ReferencePlan&) = delete;

    // The references of lines [first, last) are those from FirstOf(first)
    // to FirstOf(last).
    std::size_t FirstOf(std::size_t line) const noexcept { return firstOfLine_[line]; }
    const Reference& At(std::size_t reference) const noexcept { return references_[reference]; }
    static std::string_view KeyOf(std::string_view line, const Reference& reference) noexcept {
        return line.substr(reference.at + 1, reference.end - reference.at - 1);
    }

  private:
    BigArray<Reference> references_;
    std::vector<std::uint32_t> firstOfLine_; // one past the last line too
};

} // namespace kestrin
