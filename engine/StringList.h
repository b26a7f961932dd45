#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin {

// An append-only list of strings kept in one block of characters, so that
// millions of short strings cost little more than their bytes.
class StringList {
  public:
    void Append(std::string_view text);
    std::string_view At(std::size_t index) const;
    std::size_t Count() const noexcept { return ends_.size(); }
    void Clear() noexcept;

  private:
    std::string chars_;
    std::vector<std::size_t> ends_;
};

} // namespace kestrin
