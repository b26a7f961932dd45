#pragma once

#include "BigArray.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin {

// The keys of the entries recorded so far, in order: the k-th entry of a name
// (letter case aside) has the key "name,k". Finding a key gives the first
// position whose key equals it without regard to case, exactly as a scan from
// the front would, but in constant time on average.
//
// A run knows every key it will ask for before it reads the library (they
// stand in its add file). Told them, the table still counts every entry but
// keeps only the entries those keys name: a pass of millions of entries then
// needs memory for the keys asked for alone. The table then holds the codes
// of the kept entries, found by request, and a key that was not asked for is
// never found.
//
// A pass holds at most 4 294 967 294 entries; past that Append fails with
// "Zu wenig Speicherplatz".
class EntryKeyList {
  public:
    static constexpr std::uint32_t kNoRequest = UINT32_MAX;

    // Appends the key of the next entry named name; returns its occurrence k.
    std::size_t Append(std::string_view name);
    // Appends the entries of names in order, their memory fetched together;
    // kept[i] says whether entry i was kept (always, unless restricted).
    // Restricted, the table keeps the codes of the kept entries itself.
    void AppendAll(const std::vector<std::string_view>& names,
                   const std::vector<std::string_view>& codes, std::vector<bool>& kept);

    // From now on only the keys given to AskFor, in one or more parts, will
    // be asked for; EndAsking numbers them in their order: requests[i] is
    // the number by which CodeOf answers for the i-th key (kNoRequest for a
    // key no entry can have). BeginAsking clears the table.
    void BeginAsking(std::size_t atMostKeys);
    void AskFor(std::span<const std::string_view> keys);
    void EndAsking(BigArray<std::uint32_t>& requests);
    // Every key may be asked for again. Clears the table.
    void AskForAll();
    bool Restricted() const noexcept { return restricted_; }

    // Unrestricted: the position of key, or nothing.
    std::optional<std::size_t> Find(std::string_view key) const;
    // Find for many keys at once: the same answers, but the memory of all of
    // them is fetched together instead of one key after the other.
    void FindAll(std::span<const std::string_view> keys,
                 std::vector<std::optional<std::size_t>>& positions) const;
    // Restricted: the request of each key, as EndAsking would number it, or
    // kNoRequest for a key not asked for.
    void RequestsOf(std::span<const std::string_view> keys,
                    std::vector<std::uint32_t>& requests) const;
    // Restricted: the code of the entry a request names, if this pass had it.
    // The view stays valid until the table changes.
    std::optional<std::string_view> CodeOf(std::uint32_t request) const noexcept;
    // Asks the memory for what CodeOf(request) will read, without waiting.
    void PrefetchCode(std::uint32_t request) const noexcept {
        if (request < codes_.size())
            __builtin_prefetch(&codes_[request]);
    }

    // Entries held (kept ones only, when restricted).
    std::size_t Count() const noexcept { return restricted_ ? kept_ : nameOf_.size(); }
    // Empties the table for the next pass; a restriction stays.
    void Clear() noexcept;

  private:
    // One cache line's half: a lookup of a name of up to kInline bytes, and
    // the count of its entries, need nothing outside the slot.
    static constexpr std::size_t kInline = 11;
    struct alignas(32) Slot {
        std::uint32_t check = 0; // high half of the name's hash
        std::uint32_t name = kNoName;
        std::uint32_t count = 0;  // entries of the name so far
        std::uint32_t wanted = 0; // restricted: the request of the next occurrence asked for,
        std::uint32_t next = 0;   // and that occurrence (0: none is left)
        std::uint8_t length = 0;  // of the name, up to 255
        char text[kInline];       // the name's first bytes
    };
    static_assert(sizeof(Slot) == 32);
    static constexpr std::uint32_t kNoName = UINT32_MAX;

    // A kept code in one quarter of a cache line, so that making a line reads
    // one place per reference; a longer code stands in longCodes_. A code is
    // of this pass when it carries its stamp: a new pass resets nothing.
    struct Code {
        static constexpr std::uint8_t kLong = 0xFF; // text: offset, size in longCodes_
        std::uint8_t length = 0;
        std::uint8_t pass = 0; // never a pass's stamp
        char text[14];
    };
    static_assert(sizeof(Code) == 16);

    // Appends the entry of a folded name; returns whether it is kept.
    bool Enter(std::string_view folded, std::uint64_t hash, std::string_view code);
    void Keep(std::uint32_t request, std::string_view code);
    // The slot of the folded name, or the free slot where it would go.
    Slot& Probe(std::string_view folded, std::uint64_t hash) const;
    // The slot of the folded name, made if missing.
    Slot& Insert(std::string_view folded, std::uint64_t hash);
    std::string_view NameText(std::uint32_t name) const;
    void Place(const Slot& slot, std::uint64_t hash); // into a free slot
    void Grow(std::size_t size);
    static constexpr std::size_t kNamesAtOnce = (2 << 20) / sizeof(Slot) / 2;
    void BuildIndex() const;
    void Reset() noexcept;
    void Rewind(Slot& slot) noexcept; // restricted: to the start of a pass
    void ReadNextLater() noexcept;
    // Folds and hashes keys[first..first+count), asking for their slots.
    void PrepareKeys(std::span<const std::string_view> keys, std::size_t first,
                     std::size_t count) const;
    // The request of a key's occurrence among its name's, or kNoRequest.
    std::uint32_t RequestOf(const Slot& slot, std::size_t occurrence) const;

    // Open addressing over the distinct folded names; in large pages, as
    // every entry of a pass looks its name up here.
    mutable BigArray<Slot> slots_;
    std::string names_; // folded names back to back
    std::vector<std::size_t> nameStarts_{0};
    std::size_t nameCount_ = 0;
    std::size_t entries_ = 0;
    BigArray<std::uint32_t> nameOf_; // name of each entry

    // Positions grouped by name: those of name n are positions_[starts_[n]..].
    mutable std::vector<std::uint32_t> starts_;
    mutable BigArray<std::uint32_t> positions_;
    mutable bool indexed_ = true;

    // Restricted: the occurrences asked for, ascending per name and ended by
    // a 0, those of name n from wantedStart_[n]; a request is an index here.
    bool restricted_ = false;
    BigArray<std::uint32_t> wanted_;
    std::vector<std::uint32_t> wantedStart_;
    BigArray<Code> codes_; // of each request's entry
    std::string longCodes_;
    std::uint8_t pass_ = 1;
    std::size_t kept_ = 0;
    std::vector<std::uint32_t> touched_;                  // slots counted in this pass
    BigArray<std::uint32_t> nameOfKey_, occurrenceOfKey_; // while asking
    static constexpr std::uint32_t kLater = UINT32_MAX;   // Slot::next not read yet
    std::vector<std::uint32_t> nextLater_;                // slots whose next is kLater

    mutable std::string folded_;
    mutable std::vector<std::string> foldedKeys_;
    mutable std::vector<std::uint64_t> hashes_;
    mutable std::vector<std::size_t> occurrences_;
    mutable std::vector<std::size_t> at_;
};

} // namespace kestrin
