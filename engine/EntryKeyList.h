#pragma once

#include "BigArray.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin {

// The keys of the entries recorded so far, in order: the k-th entry of a name
// (letter case aside) has the key "name,k". Finding a key gives the first
// position whose key equals it without regard to case, exactly as a scan from
// the front would, but in constant time on average.
//
// A pass appends millions of entries and only then looks keys up, so appending
// touches little memory (a name table and one number per entry) and the first
// Find after appends groups the positions by name in one sweep. A pass holds
// at most 4 294 967 294 entries; past that Append fails with "Zu wenig
// Speicherplatz".
class EntryKeyList {
  public:
    // Appends the key of the next entry named name; returns its occurrence k.
    std::size_t Append(std::string_view name);

    // Appends like Append, but the name is looked up with the next ones, so
    // that the memory of many names is fetched together. Find, FindAll,
    // Count and Settle see every name appended before.
    void AppendLater(std::string_view name);
    void Settle();

    // The position of key, or nothing.
    std::optional<std::size_t> Find(std::string_view key) const;
    // Find for many keys at once: the same answers, but the memory of all of
    // them is fetched together instead of one key after the other.
    void FindAll(const std::vector<std::string_view>& keys,
                 std::vector<std::optional<std::size_t>>& positions) const;

    std::size_t Count() const noexcept { return nameOf_.size() + laterEnds_.size(); }
    void Clear() noexcept;

  private:
    // One cache line's half: a lookup of a name of up to kInline bytes, and
    // the count of its entries, need nothing outside the slot.
    static constexpr std::size_t kInline = 19;
    struct alignas(32) Slot {
        std::uint32_t check = 0; // high half of the name's hash
        std::uint32_t name = kNoName;
        std::uint32_t count = 0; // entries of the name so far
        std::uint8_t length = 0; // of the name, up to 255
        char text[kInline];      // the name's first bytes
    };
    static_assert(sizeof(Slot) == 32);
    static constexpr std::uint32_t kNoName = UINT32_MAX;

    // Appends the entry of a folded name; returns its occurrence.
    std::size_t Enter(const std::string& folded, std::uint64_t hash);
    // The slot of the folded name, or the free slot where it would go.
    Slot& Probe(std::string_view folded, std::uint64_t hash) const;
    std::string_view NameText(std::uint32_t name) const;
    void Place(const Slot& slot, std::uint64_t hash); // into a free slot
    void Grow();
    void BuildIndex() const;

    // Open addressing over the distinct folded names; in large pages, as
    // every entry of a pass looks its name up here.
    mutable BigArray<Slot> slots_;
    std::string names_; // folded names back to back
    std::vector<std::size_t> nameStarts_{0};
    std::size_t nameCount_ = 0;
    BigArray<std::uint32_t> nameOf_; // name of each entry

    // Positions grouped by name: those of name n are positions_[starts_[n]..].
    mutable std::vector<std::uint32_t> starts_;
    mutable BigArray<std::uint32_t> positions_;
    mutable bool indexed_ = true;
    mutable std::string folded_;
    mutable std::vector<std::string> foldedKeys_; // for FindAll
    mutable std::vector<std::uint64_t> hashes_;
    mutable std::vector<std::size_t> occurrences_; // for FindAll
    mutable std::vector<std::size_t> at_;
    // Names appended later, back to back, and where each ends.
    static constexpr std::size_t kLaterBatch = 32;
    std::string later_;
    std::vector<std::size_t> laterEnds_;
    std::vector<std::string> laterFolded_;
};

} // namespace kestrin
