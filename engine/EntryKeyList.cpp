#include "EntryKeyList.h"

#include "Cp1252.h"

namespace kestrin {
namespace {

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

std::size_t EntryKeyList::Append(std::string_view name) {
    FoldCase(name, folded_);
    auto it = positions_.find(std::string_view(folded_));
    if (it == positions_.end())
        it = positions_.emplace(folded_, std::vector<std::size_t>{}).first;
    it->second.push_back(count_++);
    return it->second.size();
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
    const auto it = positions_.find(std::string_view(folded_));
    if (it == positions_.end() || *occurrence > it->second.size())
        return std::nullopt;
    return it->second[*occurrence - 1];
}

void EntryKeyList::Clear() noexcept {
    positions_.clear();
    count_ = 0;
}

} // namespace kestrin
