/*
 * Keeps the entries' names in order of appending and finds an entry by a key "name,k", the k-th
 * entry of that name, compared without case. Folded names sit once each in an open-addressing
 * table of slots with a hash check, up to kInline bytes inline and a per-name count; nameOf_ lists
 * each entry's name. Names given to AppendLater wait in a batch until Settle, which every lookup
 * and Append runs first so the entries keep their order. Lookups build, on first need after a
 * change, an index from each name to its entries' positions.
 */
#include "EntryKeyList.h"

#include "Cp1252.h"
#include "EngineError.h"

#include <algorithm>
#include <cstring>

namespace kestrin {
namespace {

std::uint64_t Mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

std::uint64_t HashOf(std::string_view s) {
    // The size seeds the hash because the tail is padded with zero bytes: "ab" and "ab\0" would
    // otherwise hash alike.
    std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ s.size();
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t chunk;
        std::memcpy(&chunk, s.data() + i, 8);
        h = Mix(h ^ chunk);
    }
    std::uint64_t tail = 0;
    // The last 0 to 7 bytes fill the start of a zeroed word.
    std::memcpy(&tail, s.data() + i, s.size() - i);
    return Mix(h ^ tail);
}

// The k of a key's ",k" as the list writes it: decimal, no sign, no leading
// zero. Anything else names no entry.
std::optional<std::size_t> ParseOccurrence(std::string_view digits) {
    // At most 18 digits keep the value below 10^18; "0", "012", "+3" and "" name no entry, so a
    // parsed k is at least 1.
    if (digits.empty() || digits.size() > 18 || digits[0] == '0')
        return std::nullopt;
    std::size_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::size_t>(c - '0');
    }
    return value;
}

} // namespace

std::string_view EntryKeyList::NameText(std::uint32_t name) const {
    return std::string_view(names_).substr(nameStarts_[name],
                                           nameStarts_[name + 1] - nameStarts_[name]);
}

// Returns the slot holding folded, or the empty slot where it would go. The table is never more
// than half full, so an empty slot always ends the probe. A slot matches on the hash's high 32
// bits, the length capped at 255 and the inline bytes; only a name longer than kInline is compared
// in full.
EntryKeyList::Slot& EntryKeyList::Probe(std::string_view folded, std::uint64_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    const auto check = static_cast<std::uint32_t>(hash >> 32);
    const std::size_t inline_ = std::min(folded.size(), kInline);
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        if (slot.name == kNoName)
            return slot;
        if (slot.check == check && slot.length == std::min<std::size_t>(folded.size(), 255) &&
            std::memcmp(slot.text, folded.data(), inline_) == 0 &&
            (folded.size() <= kInline || NameText(slot.name) == folded))
            return slot;
    }
}

void EntryKeyList::Place(const Slot& slot, std::uint64_t hash) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    // Names being placed are all distinct, so the first empty slot is taken without comparing.
    while (slots_[i].name != kNoName)
        i = (i + 1) & mask;
    slots_[i] = slot;
}

void EntryKeyList::Grow() {
    BigArray<Slot> old = std::move(slots_);
    // The table starts at 64 slots and doubles, keeping its size a power of two for the mask;
    // every name is hashed again from its folded text.
    const std::size_t size = old.empty() ? 64 : old.size() * 2;
    for (std::size_t i = 0; i < size; ++i)
        slots_.push_back(Slot{});
    for (std::size_t i = 0; i < old.size(); ++i)
        if (old[i].name != kNoName)
            Place(old[i], HashOf(NameText(old[i].name)));
}

void EntryKeyList::AppendLater(std::string_view name) {
    later_.append(name);
    laterEnds_.push_back(later_.size());
    // Full batches settle at once, so later_ stays small.
    if (laterEnds_.size() == kLaterBatch)
        Settle();
}

void EntryKeyList::Settle() {
    if (laterEnds_.empty())
        return;
    // Every slot asked for first, then the names entered in their order.
    laterFolded_.resize(laterEnds_.size());
    hashes_.resize(laterEnds_.size());
    std::size_t begin = 0;
    for (std::size_t k = 0; k < laterEnds_.size(); ++k) {
        FoldCase(std::string_view(later_).substr(begin, laterEnds_[k] - begin), laterFolded_[k]);
        hashes_[k] = HashOf(laterFolded_[k]);
        if (!slots_.empty())
            __builtin_prefetch(&slots_[hashes_[k] & (slots_.size() - 1)]);
        begin = laterEnds_[k];
    }
    const std::size_t count = laterEnds_.size();
    later_.clear();
    laterEnds_.clear();
    for (std::size_t k = 0; k < count; ++k)
        Enter(laterFolded_[k], hashes_[k]);
}

std::size_t EntryKeyList::Append(std::string_view name) {
    // Waiting names go first so that this entry's position and count come after theirs.
    Settle();
    FoldCase(name, folded_);
    return Enter(folded_, HashOf(folded_));
}

std::size_t EntryKeyList::Enter(const std::string& folded, std::uint64_t hash) {
    // Positions must stay below kNoName, which marks an empty slot; more entries end the run with
    // I/O code 101.
    if (nameOf_.size() >= kNoName)
        throw IoError(101);
    // Growing before the probe keeps at most half the slots in use.
    if ((nameCount_ + 1) * 2 > slots_.size())
        Grow();
    Slot& slot = Probe(folded, hash);
    if (slot.name == kNoName) {
        slot.check = static_cast<std::uint32_t>(hash >> 32);
        slot.name = static_cast<std::uint32_t>(nameCount_++);
        slot.length = static_cast<std::uint8_t>(std::min<std::size_t>(folded.size(), 255));
        std::memcpy(slot.text, folded.data(), std::min(folded.size(), kInline));
        names_.append(folded);
        nameStarts_.push_back(names_.size());
    }
    nameOf_.push_back(slot.name);
    indexed_ = false;
    // The occurrence of this name so far: "Abc" then "ABC" return 1 and 2, as both fold to "abc".
    return ++slot.count;
}

// A counting sort: starts_[n] is where name n's entries begin in positions_, which lists them in
// order. For nameOf_ 0, 1, 0, the counts are 2 and 1, starts_ 0, 2, 3, and positions_ 0, 2, 1.
void EntryKeyList::BuildIndex() const {
    std::vector<std::uint32_t> counts(nameCount_, 0);
    for (std::size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].name != kNoName)
            counts[slots_[i].name] = slots_[i].count;
    starts_.assign(nameCount_ + 1, 0);
    for (std::size_t n = 0; n < nameCount_; ++n)
        starts_[n + 1] = starts_[n] + counts[n];
    positions_.resize(nameOf_.size());
    std::vector<std::uint32_t> next(starts_.begin(), starts_.end() - 1);
    for (std::size_t position = 0; position < nameOf_.size(); ++position)
        positions_[next[nameOf_[position]]++] = static_cast<std::uint32_t>(position);
    indexed_ = true;
}

std::optional<std::size_t> EntryKeyList::Find(std::string_view key) const {
    // Names appended later are part of what the table holds.
    const_cast<EntryKeyList*>(this)->Settle();
    // Names hold no comma, so the last comma separates name and occurrence.
    const std::size_t comma = key.rfind(',');
    // A key without a comma, or a table without names, finds nothing.
    if (comma == std::string_view::npos || slots_.empty())
        return std::nullopt;
    const auto occurrence = ParseOccurrence(key.substr(comma + 1));
    if (!occurrence)
        return std::nullopt;
    FoldCase(key.substr(0, comma), folded_);
    const Slot& slot = Probe(folded_, HashOf(folded_));
    // An unknown name, or a k past its count, finds nothing; "abc,2" with the index above reads
    // positions_[0 + 2 - 1], which is entry 2.
    if (slot.name == kNoName || *occurrence > slot.count)
        return std::nullopt;
    if (!indexed_)
        BuildIndex();
    return positions_[starts_[slot.name] + *occurrence - 1];
}

void EntryKeyList::FindAll(const std::vector<std::string_view>& keys,
                           std::vector<std::optional<std::size_t>>& positions) const {
    const_cast<EntryKeyList*>(this)->Settle();
    positions.assign(keys.size(), std::nullopt);
    if (slots_.empty())
        return;
    if (!indexed_)
        BuildIndex();
    // Step by step over a group of keys, each step asking the memory for
    // what the next one needs: the slot, then the position. Groups keep the
    // buffers small for a line of very many references.
    constexpr std::size_t kGroup = 256;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t first = 0; first < keys.size(); first += kGroup) {
        // Each group of up to 256 keys goes through three loops: parse, fold, hash and prefetch
        // the slot; probe and prefetch the position; then read the positions.
        const std::size_t count = std::min(kGroup, keys.size() - first);
        foldedKeys_.resize(count);
        hashes_.assign(count, 0);
        occurrences_.assign(count, 0);
        at_.assign(count, SIZE_MAX);
        for (std::size_t k = 0; k < count; ++k) {
            const std::string_view key = keys[first + k];
            const std::size_t comma = key.rfind(',');
            if (comma == std::string_view::npos)
                continue;
            const auto occurrence = ParseOccurrence(key.substr(comma + 1));
            if (!occurrence)
                continue;
            // A rejected key keeps occurrence 0, which ParseOccurrence never gives, so the later
            // loops skip it.
            occurrences_[k] = *occurrence;
            FoldCase(key.substr(0, comma), foldedKeys_[k]);
            hashes_[k] = HashOf(foldedKeys_[k]);
            __builtin_prefetch(&slots_[hashes_[k] & mask]);
        }
        for (std::size_t k = 0; k < count; ++k) {
            if (occurrences_[k] == 0)
                continue;
            const Slot& slot = Probe(foldedKeys_[k], hashes_[k]);
            if (slot.name == kNoName || occurrences_[k] > slot.count)
                continue;
            // SIZE_MAX in at_ marks a key that found nothing and leaves its result empty.
            at_[k] = starts_[slot.name] + occurrences_[k] - 1;
            __builtin_prefetch(&positions_[at_[k]]);
        }
        for (std::size_t k = 0; k < count; ++k)
            if (at_[k] != SIZE_MAX)
                positions[first + k] = positions_[at_[k]];
    }
}

void EntryKeyList::Clear() noexcept {
    // Give a large pass's memory back; the next pass starts small.
    slots_.clear();
    names_ = {};
    nameStarts_.assign(1, 0);
    nameCount_ = 0;
    nameOf_.clear();
    later_.clear();
    laterEnds_.clear();
    starts_ = {};
    positions_.clear();
    // With no entries the empty index counts as built.
    indexed_ = true;
}

} // namespace kestrin
