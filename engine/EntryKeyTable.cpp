#include "EntryKeyTable.h"

#include "ByteCopy.h"

#include "kestrin32/Cp1252.h"
#include "kestrin32/EngineError.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kestrin {
namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::size_t kNamesAtOnce = (2 << 20) / 32 * 7 / 8; // a large page of slots

std::uint64_t Mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

// The bits set in mask, without a library call where the processor's own
// instruction may be missing.
std::uint32_t Bits(std::uint64_t mask) noexcept {
    mask -= (mask >> 1) & 0x5555555555555555ULL;
    mask = (mask & 0x3333333333333333ULL) + ((mask >> 2) & 0x3333333333333333ULL);
    mask = (mask + (mask >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<std::uint32_t>((mask * kOnes) >> 56);
}

// Whole words of a long name's rest stirred cheaply: such names are rare.
std::uint64_t HashOfRest(std::uint64_t h, std::string_view rest) {
    const char* p = rest.data();
    std::size_t n = rest.size();
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t chunk;
        std::memcpy(&chunk, p, 8);
        h = std::rotl((h ^ chunk) * 0x9E3779B97F4A7C15ULL, 29);
    }
    std::uint64_t tail = 0;
    for (std::size_t i = 0; i < n; ++i)
        tail |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    return Mix(h ^ tail);
}

// The length up to 255 stands in text[1].
inline std::uint64_t HashOf(const std::uint64_t (&text)[2], std::string_view rest) {
    const std::uint64_t h = (text[0] * 0x9E3779B97F4A7C15ULL) ^ std::rotl(text[1], 31);
    return rest.empty() ? Mix(h) : HashOfRest(h, rest);
}

// The first n bytes of p (n at most 15) as two little-endian words, zero
// after them, read without a byte past p + n.
void Load(const char* p, std::size_t n, std::uint64_t (&words)[2]) noexcept {
    words[0] = words[1] = 0;
    if (n >= 8) {
        std::memcpy(&words[0], p, 8);
        if (n > 8) {
            std::uint64_t last;
            std::memcpy(&last, p + n - 8, 8);
            words[1] = last >> (8 * (16 - n));
        }
    } else if (n >= 4) {
        std::uint32_t first, last;
        std::memcpy(&first, p, 4);
        std::memcpy(&last, p + n - 4, 4);
        words[0] = first | std::uint64_t{last} << (8 * (n - 4));
    } else if (n > 0) {
        const auto byte = [p](std::size_t i) {
            return std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
        };
        words[0] = byte(0) | byte(n / 2) | byte(n - 1);
    }
}

// Each of A-Z gains 0x20, in a word of ASCII bytes.
std::uint64_t FoldAscii(std::uint64_t word) noexcept {
    const std::uint64_t fromA = word + (0x80 - 'A') * kOnes;
    const std::uint64_t pastZ = word + (0x80 - 'Z' - 1) * kOnes;
    return word + (((fromA ^ pastZ) & (0x80 * kOnes)) >> 2);
}

// A key's name and the k of its ",k" as the list writes it: decimal, no
// sign, no leading zero. Names hold no comma, so the last comma separates
// them; anything else names no entry (k = 0).
struct NameAndOccurrence {
    std::string_view name;
    std::uint64_t occurrence = 0;
};
NameAndOccurrence CutKey(std::string_view key) noexcept {
    constexpr std::size_t kMostDigits = 18;
    const char* const end = key.data() + key.size();
    const char* const stop = end - std::min(key.size(), kMostDigits);
    const char* first = end; // digit
    std::uint64_t value = 0, scale = 1;
    for (unsigned digit;
         first != stop && (digit = static_cast<unsigned char>(first[-1] - '0')) <= 9;
         --first, scale *= 10)
        value += digit * scale;
    if (first == end || first == key.data() || first[-1] != ',' || *first == '0')
        return {};
    return {key.substr(0, static_cast<std::size_t>(first - 1 - key.data())), value};
}

std::uint64_t Below(std::uint64_t mask, std::uint32_t bit) noexcept {
    return mask & ((std::uint64_t{1} << bit) - 1);
}

// Through the code page's table: seldom needed, so out of the way.
[[gnu::noinline]] void FoldEachByte(std::uint64_t (&text)[2]) noexcept {
    char bytes[16];
    std::memcpy(bytes, text, 16);
    for (char& c : bytes)
        c = static_cast<char>(FoldCase(static_cast<unsigned char>(c)));
    std::memcpy(text, bytes, 16);
}
// The first n bytes of p (at most kHead) folded into text, ASCII a word at a
// time.
inline void FoldHead(const char* p, std::size_t n, std::uint64_t (&text)[2]) noexcept {
    Load(p, n, text);
    if (((text[0] | text[1]) & (0x80 * kOnes)) == 0) {
        text[0] = FoldAscii(text[0]);
        text[1] = FoldAscii(text[1]);
    } else {
        FoldEachByte(text);
    }
}

} // namespace

TooLargeError EntryKeyTable::TooManyEntries() {
    return TooLargeError("Die Bibliothek ist zu groß (höchstens " + std::to_string(kMaxEntries) +
                         " Einträge des Symboltyps bis zu einer Einfügemarke)");
}

// Inline for the names of one slot's head, which nearly all are; a longer
// one takes the call.
inline bool EntryKeyTable::Fold(std::string_view name, Folded& folded, std::string& rest) {
    if (name.size() > kHead)
        return FoldLong(name, folded, rest);
    FoldHead(name.data(), name.size(), folded.text);
    folded.text[1] |= std::uint64_t{name.size()} << 56;
    folded.length = static_cast<std::uint32_t>(name.size());
    folded.rest = {};
    folded.hash = HashOf(folded.text, {});
    return true;
}

bool EntryKeyTable::FoldLong(std::string_view name, Folded& folded, std::string& rest) {
    if (name.size() > kLongest)
        return false;
    FoldHead(name.data(), kHead, folded.text);
    folded.text[1] |= std::uint64_t{std::min<std::size_t>(name.size(), 255)} << 56;
    folded.length = static_cast<std::uint32_t>(name.size());
    FoldCase(name.substr(kHead), rest);
    folded.rest = rest;
    folded.hash = HashOf(folded.text, folded.rest);
    return true;
}

inline std::size_t EntryKeyTable::SlotOf(const Folded& folded) const noexcept {
    const std::size_t mask = slots_.size() - 1;
    const std::uint8_t tag = TagOf(folded.hash);
    for (std::size_t i = folded.hash & mask;; i = (i + 1) & mask) {
        const std::uint8_t control = tags_[i];
        if (control == kFree)
            return i;
        if (control != tag)
            continue;
        const Slot& slot = slots_[i];
        if (slot.text[0] == folded.text[0] && slot.text[1] == folded.text[1] &&
            (folded.length <= kHead || LongNameIs(i, folded)))
            return i;
    }
}

inline std::size_t EntryKeyTable::Insert(const Folded& folded) {
    const std::size_t i = SlotOf(folded);
    return tags_[i] != kFree ? i : Take(i, folded);
}

std::size_t EntryKeyTable::Take(std::size_t i, const Folded& folded) {
    if ((names_ + 1) * 8 > slots_.size() * 7) {
        Grow(slots_.size() * 2);
        i = SlotOf(folded);
    }
    // What may fail comes first: a slot is taken whole or not at all.
    if (folded.length > kHead) {
        NeedSpares();
        const auto restStart = static_cast<std::uint32_t>(longNames_.size());
        longNames_.append(folded.rest);
        spares_[i].length = folded.length;
        spares_[i].restStart = restStart;
    }
    tags_[i] = TagOf(folded.hash);
    Slot& slot = slots_[i];
    std::memcpy(slot.text, folded.text, sizeof(slot.text));
    slot.mask = 0;
    slot.count = 0;
    slot.base = static_cast<std::uint32_t>(names_++);
    return i;
}

bool EntryKeyTable::LongNameIs(std::size_t i, const Folded& folded) const noexcept {
    const Spare& spare = spares_[i];
    return spare.length == folded.length &&
           std::string_view(longNames_).substr(spare.restStart, folded.rest.size()) == folded.rest;
}

void EntryKeyTable::NeedSpares() {
    if (spares_.empty())
        spares_.resize(slots_.size());
}

void EntryKeyTable::Grow(std::size_t size) {
    // Before the first pass: spares hold no more than a long name's place.
    BigArray<Slot> old = std::move(slots_);
    std::vector<Spare> oldSpares = std::move(spares_);
    BigArray<std::uint8_t> oldTags = std::move(tags_);
    tags_.resize(size); // kFree
    slots_.resize(size);
    if (!oldSpares.empty())
        spares_.resize(size);
    const std::size_t mask = size - 1;
    for (std::size_t i = 0; i < old.size(); ++i) {
        if (oldTags[i] == kFree)
            continue;
        const Slot& slot = old[i];
        const Spare spare = oldSpares.empty() ? Spare{} : oldSpares[i];
        const std::string_view rest =
            spare.length > kHead
                ? std::string_view(longNames_).substr(spare.restStart, spare.length - kHead)
                : std::string_view();
        const std::uint64_t hash = HashOf(slot.text, rest);
        std::size_t at = hash & mask;
        while (tags_[at] != kFree)
            at = (at + 1) & mask;
        tags_[at] = oldTags[i];
        slots_[at] = slot;
        if (!spares_.empty())
            spares_[at] = spare;
    }
}

void EntryKeyTable::StartRun(std::size_t atMostKeys) {
    // A new table; a large one's memory goes back first.
    slots_.Free();
    spares_ = {};
    tags_.Free();
    names_ = 0;
    longNames_ = {};
    later_.Free();
    requests_.Free();
    numbered_ = false;
    laterKeys_ = {};
    codes_.Free();
    longCodes_ = {};
    longCodeAt_ = {};
    entries_ = 0;
    touched_ = {};
    pendingCount_ = keepCount_ = 0;
    for (ToldKey& key : told_)
        key.rest = {};
    // Straight to a table for as many names as keys, up to one large page:
    // every table on the way would be fresh memory, touched once.
    Grow(std::bit_ceil((std::clamp<std::size_t>(atMostKeys, 32, kNamesAtOnce) * 8 + 6) / 7));
}

void EntryKeyTable::Expect(std::span<const std::string_view> keys) {
    if (requests_.size() + keys.size() >= kNoRequest / 2)
        throw TooLargeError("Die Zusatzdatei ist zu groß (höchstens " +
                            std::to_string(kNoRequest / 2 - 1) + " Verweise)");
    // Named nothing until entered, should entering fail midway.
    requests_.resize(requests_.size() + keys.size());
    std::uint32_t* const requests = requests_.data() + (requests_.size() - keys.size());
    std::fill_n(requests, keys.size(), kNoRequest);
    // In groups: the slots of a group are asked for before any is entered.
    for (std::size_t first = 0; first < keys.size(); first += told_.size()) {
        const std::size_t count = std::min(told_.size(), keys.size() - first);
        for (std::size_t k = 0; k < count; ++k) {
            // An occurrence past what a pass can count names nothing.
            const NameAndOccurrence cut = CutKey(keys[first + k]);
            ToldKey& key = told_[k];
            key.occurrence = 0;
            if (cut.occurrence == 0 || cut.occurrence > kMaxOccurrence ||
                !Fold(cut.name, key.folded, key.rest))
                continue;
            key.occurrence = static_cast<std::uint32_t>(cut.occurrence);
            const std::size_t i = key.folded.hash & (slots_.size() - 1);
            __builtin_prefetch(tags_.data() + i);
            __builtin_prefetch(slots_.data() + i);
        }
        for (std::size_t k = 0; k < count; ++k) {
            const ToldKey& key = told_[k];
            const std::uint32_t occurrence = key.occurrence;
            if (occurrence == 0)
                continue; // names nothing, as filled
            Slot& slot = slots_[Insert(key.folded)];
            if (occurrence <= 64)
                slot.mask |= std::uint64_t{1} << (occurrence - 1);
            const std::uint32_t name = slot.base;
            if (occurrence <= 64 && name < (kLaterKey >> 6)) {
                requests[first + k] = name << 6 | (occurrence - 1);
            } else {
                // Written once its place stands: the push may fail.
                laterKeys_.push_back(std::uint64_t{name} << 32 | occurrence);
                requests[first + k] = kLaterKey | static_cast<std::uint32_t>(laterKeys_.size() - 1);
            }
        }
    }
}

void EntryKeyTable::NumberRequests() {
    // The occurrences above 64 of each name, ascending without repeats.
    std::vector<std::uint64_t> above;
    for (const std::uint64_t key : laterKeys_)
        if ((key & UINT32_MAX) > 64)
            above.push_back(key);
    std::sort(above.begin(), above.end());
    above.erase(std::unique(above.begin(), above.end()), above.end());
    struct Requests {
        std::uint64_t mask = 0;
        std::uint32_t base = 0, laterFirst = 0, laterEnd = 0;
    };
    std::vector<Requests> byName(names_);
    later_.resize(above.size());
    for (std::size_t i = 0; i < above.size(); ++i) {
        later_[i] = static_cast<std::uint32_t>(above[i]);
        Requests& name = byName[above[i] >> 32];
        if (name.laterEnd == 0)
            name.laterFirst = static_cast<std::uint32_t>(i);
        name.laterEnd = static_cast<std::uint32_t>(i + 1);
    }
    if (!above.empty())
        NeedSpares();
    above = {};
    // Then each name's requests after the last name's: a running sum.
    std::uint32_t total = 0;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (tags_[i] == kFree)
            continue;
        Slot& slot = slots_[i];
        Requests& name = byName[slot.base];
        name.mask = slot.mask;
        name.base = slot.base = total;
        total += Bits(slot.mask);
        if (spares_.empty())
            continue;
        Spare& spare = spares_[i];
        spare.later = spare.laterFirst = name.laterFirst;
        spare.laterEnd = std::max(name.laterEnd, name.laterFirst);
        total += spare.laterEnd - spare.laterFirst;
    }
    for (std::size_t k = 0; k < requests_.size(); ++k) {
        std::uint32_t& request = requests_[k];
        if (request == kNoRequest)
            continue;
        std::uint32_t name = request >> 6, bit = request & 63;
        if (request & kLaterKey) {
            const std::uint64_t key = laterKeys_[request & ~kLaterKey];
            name = static_cast<std::uint32_t>(key >> 32);
            const auto occurrence = static_cast<std::uint32_t>(key);
            if (occurrence > 64) {
                const Requests& of = byName[name];
                const std::uint32_t* first = later_.data() + of.laterFirst;
                const std::uint32_t* last = later_.data() + of.laterEnd;
                const std::uint32_t* at = std::lower_bound(first, last, occurrence);
                request = of.base + Bits(of.mask) + static_cast<std::uint32_t>(at - first);
                continue;
            }
            bit = occurrence - 1;
        }
        request = byName[name].base + Bits(Below(byName[name].mask, bit));
    }
    laterKeys_ = {};
    codes_.resize(total); // zero: no code kept
}

void EntryKeyTable::StartPass() {
    if (!numbered_) {
        NumberRequests();
        numbered_ = true;
    }
    // Only what the last pass counted goes back.
    for (const std::uint32_t i : touched_) {
        Slot& slot = slots_[i];
        slot.count = 0;
        std::size_t requests = Bits(slot.mask);
        if (!spares_.empty()) {
            Spare& spare = spares_[i];
            spare.later = spare.laterFirst;
            requests += spare.laterEnd - spare.laterFirst;
        }
        std::memset(static_cast<void*>(codes_.data() + slot.base), 0, requests * sizeof(Code));
    }
    touched_.clear();
    pendingCount_ = keepCount_ = 0; // of the last pass, which is forgotten
    longCodes_.clear();
    longCodeAt_.clear();
    entries_ = 0;
}

inline bool EntryKeyTable::Prepare(std::string_view name, Waiting& waiting) {
    if (!Fold(name, waiting.folded, waiting.rest))
        return false;
    const std::size_t i = waiting.folded.hash & (slots_.size() - 1);
    __builtin_prefetch(tags_.data() + i);
    __builtin_prefetch(slots_.data() + i);
    return true;
}

void EntryKeyTable::Record(std::string_view name, std::string_view code) {
    if (entries_ >= kMaxEntries)
        throw TooManyEntries();
    ++entries_;
    if (names_ == 0 || !numbered_)
        return; // no key names this entry
    if (pendingCount_ == kAhead)
        EnterOldest();
    Waiting& waiting = pending_[(pendingFirst_ + pendingCount_) & (kAhead - 1)];
    if (!Prepare(name, waiting))
        return;
    waiting.codeLength = code.size();
    if (code.size() <= sizeof(waiting.code))
        CopyBytes(waiting.code, code.data(), code.size()); // an empty view may have no data
    else
        waiting.longCode.assign(code);
    ++pendingCount_;
}

void EntryKeyTable::Enter(const Waiting& entry) {
    const std::size_t i = SlotOf(entry.folded);
    if (tags_[i] == kFree)
        return;
    Slot& slot = slots_[i];
    const std::uint32_t k = ++slot.count;
    if (k == 1)
        touched_.push_back(static_cast<std::uint32_t>(i));
    if (k <= 64) {
        if (slot.mask >> (k - 1) & 1)
            Keep(slot.base + Bits(Below(slot.mask, k - 1)), entry);
    } else if (spares_.empty()) {
        return; // no key asks past 64
    } else if (Spare& spare = spares_[i];
               spare.later != spare.laterEnd && later_[spare.later] == k) {
        Keep(slot.base + Bits(slot.mask) + (spare.later - spare.laterFirst), entry);
        ++spare.later;
    }
}

void EntryKeyTable::Keep(std::uint32_t request, const Waiting& entry) {
    Code kept;
    const std::string_view code = entry.Code();
    if (code.size() <= sizeof(kept.text)) {
        kept.tag = static_cast<std::uint8_t>(code.size() + 1);
        // All of them: the bytes past the code are never read.
        std::memcpy(kept.text, entry.code, sizeof(kept.text));
    } else {
        if (code.size() > UINT32_MAX || longCodes_.size() > UINT32_MAX - code.size())
            throw TooLargeError("Die Bibliothek ist zu groß (die Codenummern, auf die verwiesen "
                                "wird, dürfen bis zu einer Einfügemarke zusammen höchstens 4 GiB "
                                "lang sein)");
        const auto index = static_cast<std::uint32_t>(longCodeAt_.size());
        longCodeAt_.push_back({static_cast<std::uint32_t>(longCodes_.size()),
                               static_cast<std::uint32_t>(code.size())});
        longCodes_.append(code);
        kept.tag = Code::kLong;
        std::memcpy(kept.text, &index, sizeof(index));
    }
    if (keepCount_ == kAhead)
        WriteOldestKept();
    __builtin_prefetch(codes_.data() + request, 1);
    keeping_[(keepFirst_ + keepCount_++) & (kAhead - 1)] = {request, kept};
}

inline void EntryKeyTable::EnterOldest() {
    Enter(pending_[pendingFirst_]);
    pendingFirst_ = (pendingFirst_ + 1) & (kAhead - 1);
    --pendingCount_;
}

inline void EntryKeyTable::WriteOldestKept() noexcept {
    const Kept& oldest = keeping_[keepFirst_];
    codes_[oldest.request] = oldest.code;
    keepFirst_ = (keepFirst_ + 1) & (kAhead - 1);
    --keepCount_;
}

void EntryKeyTable::CatchUp() {
    while (pendingCount_ != 0)
        EnterOldest();
    while (keepCount_ != 0)
        WriteOldestKept();
}

std::string_view EntryKeyTable::LongCode(const Code& kept) const noexcept {
    std::uint32_t index;
    std::memcpy(&index, kept.text, sizeof(index));
    return std::string_view(longCodes_).substr(longCodeAt_[index][0], longCodeAt_[index][1]);
}

} // namespace kestrin
