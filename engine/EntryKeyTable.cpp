#include "EntryKeyTable.h"

#include "kestrin32/Cp1252.h"
#include "kestrin32/EngineError.h"

#include <algorithm>
#include <array>
#include <bit>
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
    // Whole words stirred cheaply, the mix once at the end: names are short.
    std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ s.size();
    const char* p = s.data();
    std::size_t n = s.size();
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

// The k of a key's ",k" as the list writes it: decimal, no sign, no leading
// zero. Anything else names no entry.
std::optional<std::size_t> ParseOccurrence(std::string_view digits) {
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

TooLargeError EntryKeyTable::TooManyEntries() {
    return TooLargeError("Die Bibliothek ist zu groß (höchstens " + std::to_string(kMaxEntries) +
                         " Einträge des Symboltyps bis zu einer Einfügemarke)");
}

std::string_view EntryKeyTable::NameText(std::uint32_t name) const noexcept {
    return std::string_view(names_).substr(nameStarts_[name],
                                           nameStarts_[name + 1] - nameStarts_[name]);
}

std::size_t EntryKeyTable::SlotOf(std::string_view folded, std::uint64_t hash) const noexcept {
    const std::size_t mask = slots_.size() - 1;
    const auto check = static_cast<std::uint32_t>(hash >> 32);
    const std::size_t inline_ = std::min(folded.size(), kInline);
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.name == kNoName)
            return i;
        if (slot.check == check && slot.length == std::min<std::size_t>(folded.size(), 255) &&
            std::memcmp(slot.text, folded.data(), inline_) == 0 &&
            (folded.size() <= kInline || NameText(slot.name) == folded))
            return i;
    }
}

EntryKeyTable::Slot& EntryKeyTable::Insert(std::string_view folded, std::uint64_t hash) {
    if ((nameCount_ + 1) * 2 > slots_.size())
        Grow(slots_.empty() ? 64 : slots_.size() * 2);
    Slot& slot = slots_[SlotOf(folded, hash)];
    if (slot.name == kNoName) {
        slot.check = static_cast<std::uint32_t>(hash >> 32);
        slot.name = static_cast<std::uint32_t>(nameCount_++);
        slot.length = static_cast<std::uint8_t>(std::min<std::size_t>(folded.size(), 255));
        std::memcpy(slot.text, folded.data(), std::min(folded.size(), kInline));
        names_.append(folded);
        nameStarts_.push_back(names_.size());
    }
    return slot;
}

void EntryKeyTable::Grow(std::size_t size) {
    BigArray<Slot> old = std::move(slots_);
    slots_.resize(size);
    std::fill_n(slots_.data(), size, Slot{});
    const std::size_t mask = size - 1;
    for (std::size_t i = 0; i < old.size(); ++i) {
        if (old[i].name == kNoName)
            continue;
        std::size_t at = HashOf(NameText(old[i].name)) & mask;
        while (slots_[at].name != kNoName)
            at = (at + 1) & mask;
        slots_[at] = old[i];
    }
}

void EntryKeyTable::AppendAll(std::span<const std::string_view> names,
                              std::span<const std::string_view> codes) {
    if (slots_.empty()) { // nothing was asked for
        if (names.size() > kMaxEntries - entries_)
            throw TooManyEntries();
        entries_ += names.size();
        return;
    }
    // Every slot of a batch asked for first, then the names entered in order.
    folded_.resize(kEntriesTogether);
    hashes_.resize(kEntriesTogether);
    for (std::size_t first = 0; first < names.size(); first += kEntriesTogether) {
        const std::size_t count = std::min(kEntriesTogether, names.size() - first);
        for (std::size_t k = 0; k < count; ++k) {
            FoldCase(names[first + k], folded_[k]);
            hashes_[k] = HashOf(folded_[k]);
            __builtin_prefetch(&slots_[hashes_[k] & (slots_.size() - 1)]);
        }
        for (std::size_t k = 0; k < count; ++k)
            Enter(folded_[k], hashes_[k], codes[first + k]);
        ReadNextLater();
    }
}

void EntryKeyTable::Enter(std::string_view folded, std::uint64_t hash, std::string_view code) {
    if (entries_ >= kMaxEntries)
        throw TooManyEntries();
    ++entries_;
    Slot& slot = slots_[SlotOf(folded, hash)];
    if (slot.name == kNoName)
        return; // no key of this name is asked for
    if (slot.count++ == 0)
        touched_.push_back(static_cast<std::uint32_t>(&slot - slots_.data()));
    if (slot.next == kLater) // kept before in this batch
        slot.next = wanted_[slot.wanted];
    if (slot.next != slot.count)
        return;
    Keep(slot.wanted++, code);
    // The next occurrence asked for is read once the batch is entered, when
    // its memory has come: a name's next entry is rarely in the same batch.
    __builtin_prefetch(&wanted_[slot.wanted]);
    slot.next = kLater;
    nextLater_.push_back(static_cast<std::uint32_t>(&slot - slots_.data()));
}

void EntryKeyTable::Keep(Request request, std::string_view code) {
    Code& kept = codes_[request];
    kept.pass = pass_;
    if (code.size() <= sizeof(kept.text)) {
        kept.length = static_cast<std::uint8_t>(code.size());
        std::memcpy(kept.text, code.data(), code.size());
    } else {
        if (code.size() > UINT32_MAX || longCodes_.size() > UINT32_MAX - code.size())
            throw TooLargeError("Die Bibliothek ist zu groß (die Codenummern, auf die verwiesen "
                                "wird, dürfen bis zu einer Einfügemarke zusammen höchstens 4 GiB "
                                "lang sein)");
        const auto where = std::array{static_cast<std::uint32_t>(longCodes_.size()),
                                      static_cast<std::uint32_t>(code.size())};
        kept.length = Code::kLong;
        std::memcpy(kept.text, where.data(), sizeof(where));
        longCodes_.append(code);
    }
}

std::optional<std::string_view> EntryKeyTable::CodeOf(std::size_t key) {
    if (!pendingEnds_.empty())
        EnterPending();
    if (key >= requests_.size())
        return std::nullopt;
    // The keys are mostly asked for in order: the code of one further on is
    // fetched meanwhile.
    constexpr std::size_t kAhead = 128;
    if (key + kAhead < requests_.size() && requests_[key + kAhead] < codes_.size())
        __builtin_prefetch(&codes_[requests_[key + kAhead]]);
    const Request request = requests_[key];
    if (request >= codes_.size())
        return std::nullopt;
    const Code& kept = codes_[request];
    if (kept.pass != pass_)
        return std::nullopt;
    if (kept.length != Code::kLong)
        return std::string_view(kept.text, kept.length);
    std::array<std::uint32_t, 2> where{};
    std::memcpy(where.data(), kept.text, sizeof(where));
    return std::string_view(longCodes_).substr(where[0], where[1]);
}

void EntryKeyTable::ReadNextLater() noexcept {
    for (const std::uint32_t i : nextLater_)
        if (slots_[i].next == kLater)
            slots_[i].next = wanted_[slots_[i].wanted];
    nextLater_.clear();
}

void EntryKeyTable::StartRun(std::size_t atMostKeys) {
    // A new table; a large one's memory goes back first.
    slots_.Free();
    names_ = {};
    nameStarts_.assign(1, 0);
    nameCount_ = 0;
    wanted_.Free();
    wantedStart_ = {};
    codes_.Free();
    nameOfKey_.Free();
    occurrenceOfKey_.Free();
    requests_.Free();
    numbered_ = false;
    pending_ = {};
    pendingEnds_ = {};
    longCodes_ = {};
    pass_ = 1;
    entries_ = 0;
    touched_ = {};
    nextLater_ = {};
    // Straight to a table for as many names as keys, up to one large page:
    // every table on the way would be fresh memory, touched once.
    Grow(std::bit_ceil(2 * std::clamp<std::size_t>(atMostKeys, 32, kNamesAtOnce)));
}

void EntryKeyTable::Expect(std::span<const std::string_view> keys) {
    if (nameOfKey_.size() + keys.size() >= kNoRequest / 2)
        throw TooLargeError("Die Zusatzdatei ist zu groß (höchstens " +
                            std::to_string(kNoRequest / 2 - 1) + " Verweise)");
    const std::size_t base = nameOfKey_.size();
    nameOfKey_.resize(base + keys.size());
    occurrenceOfKey_.resize(base + keys.size());
    // In groups: the slots of a group are asked for before any is entered.
    constexpr std::size_t kGroup = 256;
    folded_.resize(kGroup);
    hashes_.resize(kGroup);
    for (std::size_t first = 0; first < keys.size(); first += kGroup) {
        const std::size_t count = std::min(kGroup, keys.size() - first);
        for (std::size_t k = 0; k < count; ++k) {
            const std::string_view key = keys[first + k];
            nameOfKey_[base + first + k] = kNoName;
            // Names hold no comma, so the last comma separates name and
            // occurrence; an occurrence past what a pass can count names nothing.
            const std::size_t comma = key.rfind(',');
            const auto occurrence = comma == std::string_view::npos
                                        ? std::nullopt
                                        : ParseOccurrence(key.substr(comma + 1));
            if (!occurrence || *occurrence > kMaxOccurrence)
                continue;
            occurrenceOfKey_[base + first + k] = static_cast<std::uint32_t>(*occurrence);
            FoldCase(key.substr(0, comma), folded_[k]);
            hashes_[k] = HashOf(folded_[k]);
            __builtin_prefetch(&slots_[hashes_[k] & (slots_.size() - 1)]);
        }
        for (std::size_t k = 0; k < count; ++k)
            if (occurrenceOfKey_[base + first + k] != 0)
                nameOfKey_[base + first + k] = Insert(folded_[k], hashes_[k]).name;
    }
}

void EntryKeyTable::NumberRequests() {
    // Each key's name becomes its request in place.
    requests_ = std::move(nameOfKey_);
    BigArray<Request>& requests = requests_;
    const BigArray<std::uint32_t>& nameOfKey = requests;
    const std::size_t keyCount = requests.size();
    // Then each name's occurrences, sorted without repeats.
    std::vector<std::uint32_t> begin(nameCount_ + 1, 0);
    for (std::size_t i = 0; i < keyCount; ++i)
        if (nameOfKey[i] != kNoName)
            ++begin[nameOfKey[i] + 1];
    for (std::size_t n = 0; n < nameCount_; ++n)
        begin[n + 1] += begin[n];
    // Occurrence and key side by side, so that sorting reads no other memory.
    // What is no longer needed goes back before more is taken: memory just
    // given back is cheaper to take again than fresh memory.
    BigArray<std::uint64_t> byName;
    byName.resize(begin.back());
    {
        const BigArray<std::uint32_t> occurrenceOfKey = std::move(occurrenceOfKey_);
        std::vector<std::uint32_t> next(begin.begin(), begin.end() - 1);
        for (std::size_t i = 0; i < keyCount; ++i) {
            if (nameOfKey[i] == kNoName)
                requests[i] = kNoRequest;
            else
                byName[next[nameOfKey[i]]++] = std::uint64_t{occurrenceOfKey[i]} << 32 | i;
        }
    }
    wantedStart_.assign(nameCount_, 0);
    for (std::size_t n = 0; n < nameCount_; ++n) {
        std::uint64_t* const from = byName.data() + begin[n];
        std::uint64_t* const to = byName.data() + begin[n + 1];
        std::sort(from, to);
        wantedStart_[n] = static_cast<std::uint32_t>(wanted_.size());
        for (const std::uint64_t* key = from; key != to; ++key) {
            const auto occurrence = static_cast<std::uint32_t>(*key >> 32);
            if (wanted_.size() == wantedStart_[n] || wanted_[wanted_.size() - 1] != occurrence)
                wanted_.push_back(occurrence);
            requests[*key & UINT32_MAX] = static_cast<Request>(wanted_.size() - 1);
        }
        wanted_.push_back(0);
    }
    byName.Free();
    codes_.resize(wanted_.size()); // stamp 0: no code kept
    for (std::size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].name != kNoName)
            Rewind(slots_[i]);
}

void EntryKeyTable::Rewind(Slot& slot) noexcept {
    slot.count = 0;
    slot.wanted = wantedStart_[slot.name];
    slot.next = wanted_[slot.wanted];
}

void EntryKeyTable::StartPass() {
    if (!numbered_) {
        NumberRequests();
        numbered_ = true;
    }
    // Only what the last pass counted goes back; the codes kept are of the
    // pass before once the stamp moves on.
    for (const std::uint32_t i : touched_)
        Rewind(slots_[i]);
    if (++pass_ == 0) { // the stamp comes round: no code may look kept
        std::fill_n(codes_.data(), codes_.size(), Code{});
        pass_ = 1;
    }
    touched_.clear();
    nextLater_.clear();
    longCodes_.clear();
    pending_.clear();
    pendingEnds_.clear();
    entries_ = 0;
}

void EntryKeyTable::Record(std::string_view name, std::string_view code) {
    pending_.append(name);
    pendingEnds_.push_back(pending_.size());
    pending_.append(code);
    pendingEnds_.push_back(pending_.size());
    if (pendingEnds_.size() == 2 * kEntriesTogether)
        EnterPending();
}

void EntryKeyTable::EnterPending() {
    const std::string_view pending(pending_);
    pendingNames_.clear();
    pendingCodes_.clear();
    for (std::size_t k = 0, begin = 0; k < pendingEnds_.size(); k += 2) {
        pendingNames_.push_back(pending.substr(begin, pendingEnds_[k] - begin));
        pendingCodes_.push_back(
            pending.substr(pendingEnds_[k], pendingEnds_[k + 1] - pendingEnds_[k]));
        begin = pendingEnds_[k + 1];
    }
    AppendAll(pendingNames_, pendingCodes_);
    pending_.clear();
    pendingEnds_.clear();
}

} // namespace kestrin
