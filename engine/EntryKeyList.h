#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrin {

// The keys of the entries recorded so far, in order: the k-th entry of a name
// (letter case aside) has the key "name,k". Finding a key gives the first
// position whose key equals it without regard to case, exactly as a scan from
// the front would, but in constant time on average.
class EntryKeyList {
  public:
    // Appends the key of the next entry named name; returns its occurrence k.
    std::size_t Append(std::string_view name);

    // The position of key, or nothing.
    std::optional<std::size_t> Find(std::string_view key) const;

    std::size_t Count() const noexcept { return count_; }
    void Clear() noexcept;

  private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept {
            return std::hash<std::string_view>{}(s);
        }
    };
    // Folded name -> positions of its entries, the k-th at index k-1.
    std::unordered_map<std::string, std::vector<std::size_t>, Hash, std::equal_to<>> positions_;
    std::size_t count_ = 0;
    mutable std::string folded_;
};

} // namespace kestrin
