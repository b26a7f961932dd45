#include "EntryKeyList.h"

#include "Cp1252.h"
#include "EngineError.h"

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
    std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ s.size();
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t chunk;
        std::memcpy(&chunk, s.data() + i, 8);
        h = Mix(h ^ chunk);
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, s.data() + i, s.size() - i);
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

std::string_view EntryKeyList::NameText(std::uint32_t name) const {
    return std::string_view(names_).substr(nameStarts_[name],
                                           nameStarts_[name + 1] - nameStarts_[name]);
}

std::optional<std::uint32_t> EntryKeyList::Lookup(std::string_view folded,
                                                  std::uint64_t hash) const {
    if (slots_.empty())
        return std::nullopt;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.name == kNoName)
            return std::nullopt;
        if (slot.check == static_cast<std::uint32_t>(hash >> 32) && NameText(slot.name) == folded)
            return slot.name;
    }
}

void EntryKeyList::Place(Slot slot, std::uint64_t hash) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    while (slots_[i].name != kNoName)
        i = (i + 1) & mask;
    slots_[i] = slot;
}

void EntryKeyList::Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    for (const Slot& slot : old)
        if (slot.name != kNoName)
            Place(slot, HashOf(NameText(slot.name)));
}

std::uint32_t EntryKeyList::Intern(std::string_view folded, std::uint64_t hash) {
    if (const auto known = Lookup(folded, hash))
        return *known;
    if ((counts_.size() + 1) * 2 > slots_.size())
        Grow();
    const auto name = static_cast<std::uint32_t>(counts_.size());
    names_.append(folded);
    nameStarts_.push_back(names_.size());
    counts_.push_back(0);
    Place(Slot{static_cast<std::uint32_t>(hash >> 32), name}, hash);
    return name;
}

std::size_t EntryKeyList::Append(std::string_view name) {
    if (nameOf_.size() >= kNoName)
        throw IoError(101);
    FoldCase(name, folded_);
    const std::uint32_t id = Intern(folded_, HashOf(folded_));
    nameOf_.push_back(id);
    indexed_ = false;
    return ++counts_[id];
}

void EntryKeyList::BuildIndex() const {
    starts_.assign(counts_.size() + 1, 0);
    for (std::size_t n = 0; n < counts_.size(); ++n)
        starts_[n + 1] = starts_[n] + counts_[n];
    positions_.resize(nameOf_.size());
    std::vector<std::uint32_t> next(starts_.begin(), starts_.end() - 1);
    for (std::size_t position = 0; position < nameOf_.size(); ++position)
        positions_[next[nameOf_[position]]++] = static_cast<std::uint32_t>(position);
    indexed_ = true;
}

std::optional<std::size_t> EntryKeyList::Find(std::string_view key) const {
    // Names hold no comma, so the last comma separates name and occurrence.
    const std::size_t comma = key.rfind(',');
    if (comma == std::string_view::npos)
        return std::nullopt;
    const auto occurrence = ParseOccurrence(key.substr(comma + 1));
    if (!occurrence)
        return std::nullopt;
    FoldCase(key.substr(0, comma), folded_);
    const auto name = Lookup(folded_, HashOf(folded_));
    if (!name || *occurrence > counts_[*name])
        return std::nullopt;
    if (!indexed_)
        BuildIndex();
    return positions_[starts_[*name] + *occurrence - 1];
}

void EntryKeyList::Clear() noexcept {
    // Give a large pass's memory back; the next pass starts small.
    slots_ = {};
    names_ = {};
    nameStarts_.assign(1, 0);
    counts_ = {};
    nameOf_ = {};
    starts_ = {};
    positions_ = {};
    indexed_ = true;
}

} // namespace kestrin
