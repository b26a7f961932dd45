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

class TooLargeError;

// The entries of a pass under their keys: the k-th entry of a name (letter
// case aside) has the key "name,k", and a key names the first entry whose key
// equals it without regard to case, as a scan from the front would find it.
//
// A run knows every key it will ask for before it reads the library (they
// stand in its add file). So the table is told them first, once; then, pass
// after pass, it counts every entry but keeps only the codes of the entries
// a key names. A pass of millions of entries needs memory for the keys asked
// for alone, and a code costs one read.
//
// A pass holds at most kMaxEntries entries, a run tells fewer than 2^31
// keys, and the long codes a pass keeps take at most 4 GiB; past that the
// table fails with TooLargeError.
class EntryKeyTable {
  public:
    // A new table for the keys of a run (about atMostKeys of them).
    void StartRun(std::size_t atMostKeys);
    // The next keys the run will ask for: the k-th key told since StartRun,
    // from 0, is key number k.
    void Expect(std::span<const std::string_view> keys);

    // A pass begins: no entry is recorded; the keys stay.
    void StartPass();
    // The next entry of this pass.
    void Record(std::string_view name, std::string_view code);
    // The code of the entry that key number key names among those recorded
    // in this pass, if any. Fastest asked in key order. The view stays valid
    // until the table changes.
    std::optional<std::string_view> CodeOf(std::size_t key);

  private:
    using Request = std::uint32_t;
    static constexpr Request kNoRequest = UINT32_MAX; // a key no entry can have

    // What holds between the calls above:
    // - requests_[k] is the request of key number k once the first pass has
    //   begun; until then the keys wait in nameOfKey_ and occurrenceOfKey_.
    // - slots_ is an open-addressing table of the distinct folded names asked
    //   for (nameCount_ of them, at most half full, its size a power of two);
    //   an empty slot has name kNoName. A name's text is names_ from
    //   nameStarts_[name] to nameStarts_[name + 1].
    // - The occurrences asked for of name n stand in wanted_ from
    //   wantedStart_[n] on, ascending without repeats, ended by a 0 (a count
    //   is never 0 where it is compared). A request is an index into wanted_
    //   that holds an occurrence, so codes_ has a place for every request.
    // - In a pass, slot.count is how many entries of the name came so far,
    //   wanted_[slot.wanted] the next occurrence asked for, and slot.next a
    //   copy of it, or kLater while it is still being fetched; touched_ lists
    //   the slots counted in this pass, nextLater_ those with next kLater.
    // - A code is of this pass when it carries pass_ as its stamp, which is
    //   never 0: a new pass resets no code.
    // - The entries recorded last, up to kEntriesTogether, wait in pending_
    //   (names and codes back to back, pendingEnds_ where each ends) until
    //   they are entered together, their slots fetched at once; a lookup
    //   enters them first.
    static constexpr std::uint32_t kNoName = UINT32_MAX;
    static constexpr std::uint32_t kLater = UINT32_MAX - 1;         // Slot::next, unread
    static constexpr std::uint32_t kMaxOccurrence = UINT32_MAX - 2; // of a key asked for
    static constexpr std::size_t kMaxEntries = kMaxOccurrence;

    // Half a cache line: a lookup of a name of up to kInline bytes, and the
    // count of its entries, need nothing outside the slot.
    static constexpr std::size_t kInline = 11;
    struct alignas(32) Slot {
        std::uint32_t check = 0; // high half of the name's hash
        std::uint32_t name = kNoName;
        std::uint32_t count = 0;
        std::uint32_t wanted = 0;
        std::uint32_t next = 0;
        std::uint8_t length = 0; // of the name, up to 255
        char text[kInline];      // the name's first bytes
    };
    static_assert(sizeof(Slot) == 32);

    // A kept code in a quarter of a cache line, so that making a line reads
    // one place per reference; a longer code stands in longCodes_.
    struct Code {
        static constexpr std::uint8_t kLong = 0xFF; // text: offset, size in longCodes_
        std::uint8_t length = 0;
        std::uint8_t pass = 0;
        char text[14];
    };
    static_assert(sizeof(Code) == 16);

    static TooLargeError TooManyEntries(); // of a pass
    // The requests of the keys told, each key's name becoming its request.
    void NumberRequests();
    void EnterPending();
    void AppendAll(std::span<const std::string_view> names,
                   std::span<const std::string_view> codes);
    // The entry of a folded name in this pass.
    void Enter(std::string_view folded, std::uint64_t hash, std::string_view code);
    void Keep(Request request, std::string_view code);
    void ReadNextLater() noexcept;
    void Rewind(Slot& slot) noexcept; // to the start of a pass

    // The index of the folded name's slot, or of the free slot where it would go.
    std::size_t SlotOf(std::string_view folded, std::uint64_t hash) const noexcept;
    // The slot of the folded name, made if missing.
    Slot& Insert(std::string_view folded, std::uint64_t hash);
    std::string_view NameText(std::uint32_t name) const noexcept;
    void Grow(std::size_t size);
    static constexpr std::size_t kNamesAtOnce = (2 << 20) / sizeof(Slot) / 2;

    // In large pages: every entry of a pass looks its name up here.
    BigArray<Slot> slots_;
    std::string names_; // folded names back to back
    std::vector<std::size_t> nameStarts_{0};
    std::size_t nameCount_ = 0;

    BigArray<std::uint32_t> wanted_;
    std::vector<std::uint32_t> wantedStart_;
    BigArray<Code> codes_; // by request
    std::string longCodes_;
    std::uint8_t pass_ = 1;

    std::size_t entries_ = 0; // of this pass
    std::vector<std::uint32_t> touched_;
    std::vector<std::uint32_t> nextLater_;

    BigArray<Request> requests_; // by key
    bool numbered_ = false;

    // While asking: each key's name (kNoName for a key that can name no
    // entry) and occurrence.
    BigArray<std::uint32_t> nameOfKey_, occurrenceOfKey_;

    static constexpr std::size_t kEntriesTogether = 32;
    std::string pending_;
    std::vector<std::size_t> pendingEnds_;
    std::vector<std::string_view> pendingNames_, pendingCodes_;

    // Scratch of one batch of names or keys.
    std::vector<std::string> folded_;
    std::vector<std::uint64_t> hashes_;
};

} // namespace kestrin
