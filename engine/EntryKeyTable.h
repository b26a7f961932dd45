#pragma once

#include "BigArray.h"

#include <array>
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
    std::optional<std::string_view>
    CodeOf(std::size_t key); // defined below: asked once a reference

  private:
    // What holds between the calls above:
    // - slots_ is an open-addressing table of the distinct folded names told
    //   (at most 7/8 full, its size a power of two), two slots to a cache
    //   line once it is large. A slot holds a name's first 15 bytes, zero
    //   after its end, and in byte 15 its length up to 255; the bytes past
    //   15 stand in longNames_, from spares_[i].restStart for the slot i,
    //   with the whole length. tags_[i] is kFree for an empty slot, else the tag of its
    //   name's hash, so that a lookup reads the slots of matching tags
    //   alone: a name no key has costs a few bytes of tags_, which fit in the
    //   cache.
    // - Of the occurrences asked for of a name, those up to 64 are the bits
    //   of mask (bit k-1: occurrence k), those above ascending without
    //   repeats in later_ from the spare's laterFirst to laterEnd.
    // - A request is where a kept code goes in codes_: a name's requests are
    //   base, base + 1, ... for its occurrences in ascending order, so that
    //   occurrence k up to 64 has base + the bits of mask below k-1.
    // - Until the first pass, a slot's base is its name's number as told,
    //   and requests_[k] holds key k's name and occurrence: name << 6 |
    //   occurrence - 1 where both fit, else kLaterKey and its index in
    //   laterKeys_; from then on its request. A key that names no entry has
    //   kNoRequest throughout.
    // - The last entries recorded, up to kAhead of them, wait folded in
    //   pending_ (from pendingFirst_, pendingCount_ of them) while their
    //   slots are fetched, and the last codes kept, up to kAhead of them, in
    //   keeping_ while their places in codes_ are; a lookup enters and
    //   writes them first, a new pass drops them.
    // - In a pass, count is how many entries of the name came so far, and
    //   later_[spare's later] the next occurrence above 64 still to come; touched_
    //   lists the slots counted. A code is of this pass when its tag is not
    //   Code::kNone; a new pass clears the codes of the slots touched.
    static constexpr std::uint32_t kLongest = UINT32_MAX - 1; // of a name any key has
    static constexpr std::uint8_t kFree = 0;
    static std::uint8_t TagOf(std::uint64_t hash) noexcept {
        return static_cast<std::uint8_t>(0x80 | hash >> 57);
    }
    static constexpr std::uint32_t kNoRequest = UINT32_MAX; // a key no entry can have
    static constexpr std::uint32_t kLaterKey = 0x80000000;
    static constexpr std::uint32_t kMaxOccurrence = UINT32_MAX - 2; // of a key told
    static constexpr std::size_t kMaxEntries = kMaxOccurrence;

    static constexpr std::size_t kHead = 15; // of a name's bytes in its slot

    // A name folded to lower case, as its slot holds it.
    struct Folded {
        std::uint64_t text[2];
        std::uint32_t length; // at most kLongest
        std::uint64_t hash;
        std::string_view rest; // the folded bytes past kHead, in the string Fold was given
    };

    // Half a cache line (a large table starts at a page): a lookup reads
    // nothing else, but for a name longer than kHead bytes that it finds.
    struct Slot {
        std::uint64_t text[2];
        std::uint64_t mask;
        std::uint32_t count;
        std::uint32_t base;
    };
    static_assert(sizeof(Slot) == 32);
    // What a slot's name needs now and then, by the slot's index.
    struct Spare {
        std::uint32_t length; // whole
        std::uint32_t restStart;
        std::uint32_t later, laterFirst, laterEnd;
    };

    // A kept code in eight bytes, so that fresh zeroed memory holds none; a
    // longer one stands in longCodes_.
    struct Code {
        static constexpr std::uint8_t kNone = 0;    // none kept in this pass
        static constexpr std::uint8_t kLong = 0xFF; // text: its index in longCodeAt_
        std::uint8_t tag = kNone;                   // else the length plus one
        char text[7];
    };
    static_assert(sizeof(Code) == 8);

    // A key cut and folded, as it waits to be entered.
    struct ToldKey {
        Folded folded;
        std::string rest;             // folded.rest's bytes
        std::uint32_t occurrence = 0; // 0: it names no entry
    };
    // An entry as it waits for its slot to be fetched.
    struct Waiting {
        Folded folded;
        std::string rest; // folded.rest's bytes
        std::size_t codeLength = 0;
        char code[16] = {}; // past codeLength as the last code left it
        std::string longCode;
        std::string_view Code() const noexcept {
            return codeLength <= sizeof(code) ? std::string_view(code, codeLength)
                                              : std::string_view(longCode);
        }
    };
    static constexpr std::size_t kAhead = 16; // a power of two

    static TooLargeError TooManyEntries(); // of a pass
    // Folds name into waiting, and asks for its slot's memory.
    inline bool Prepare(std::string_view name, Waiting& waiting);
    void Enter(const Waiting& entry);
    // name folded into folded, its rest into rest; false for a name longer
    // than kLongest, which no key has.
    static inline bool Fold(std::string_view name, Folded& folded, std::string& rest);
    static bool FoldLong(std::string_view name, Folded& folded, std::string& rest);
    // The index of the folded name's slot, or of the empty slot where it would go.
    inline std::size_t SlotOf(const Folded& folded) const noexcept;
    inline std::size_t Insert(const Folded& folded);
    std::size_t Take(std::size_t i, const Folded& folded); // for a new name, i its empty slot
    // Whether the long folded name is the one of slot i, past its head.
    bool LongNameIs(std::size_t i, const Folded& folded) const noexcept;
    void Grow(std::size_t size);
    void NeedSpares();
    void NumberRequests();
    // The code of an entry that a request names; written kAhead codes later,
    // its place in codes_ fetched meanwhile.
    void Keep(std::uint32_t request, const Waiting& entry);
    // The oldest entry waiting entered, the oldest code kept written.
    inline void EnterOldest();
    inline void WriteOldestKept() noexcept;
    // Enters the entries still waiting and writes the codes still kept.
    void CatchUp();
    std::string_view LongCode(const Code& kept) const noexcept;

    BigArray<Slot> slots_;
    // Seldom read (small pages suffice), and empty while no name is longer
    // than kHead and no key asks for an occurrence past 64.
    std::vector<Spare> spares_;
    BigArray<std::uint8_t> tags_;
    std::size_t names_ = 0;
    std::string longNames_;
    BigArray<std::uint32_t> later_;
    BigArray<std::uint32_t> requests_; // by key
    bool numbered_ = false;
    // While told: name << 32 | occurrence of the keys that need more room.
    std::vector<std::uint64_t> laterKeys_;

    BigArray<Code> codes_; // by request
    std::string longCodes_;
    std::vector<std::array<std::uint32_t, 2>> longCodeAt_; // offset, size
    std::size_t entries_ = 0;                              // of this pass
    std::vector<std::uint32_t> touched_;
    std::array<Waiting, kAhead> pending_;
    std::array<ToldKey, kAhead * 4> told_; // scratch of Expect
    std::size_t pendingFirst_ = 0, pendingCount_ = 0;
    struct Kept {
        std::uint32_t request;
        Code code;
    };
    std::array<Kept, kAhead> keeping_;
    std::size_t keepFirst_ = 0, keepCount_ = 0;
};

inline std::optional<std::string_view> EntryKeyTable::CodeOf(std::size_t key) {
    if (pendingCount_ != 0 || keepCount_ != 0)
        CatchUp();
    if (!numbered_ || key >= requests_.size())
        return std::nullopt;
    // The keys are mostly asked for in order: the code of one further on is
    // fetched meanwhile.
    constexpr std::size_t kCodesAhead = 64;
    if (key + kCodesAhead < requests_.size() && requests_[key + kCodesAhead] != kNoRequest)
        __builtin_prefetch(codes_.data() + requests_[key + kCodesAhead]);
    const std::uint32_t request = requests_[key];
    if (request == kNoRequest)
        return std::nullopt;
    const Code& kept = codes_[request];
    if (kept.tag == Code::kNone)
        return std::nullopt;
    if (kept.tag != Code::kLong)
        return std::string_view(kept.text, kept.tag - 1u);
    return LongCode(kept);
}

} // namespace kestrin
