#pragma once

#include "BigArray.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin {

// An append-only list of strings kept in one block of characters, so that
// millions of short strings cost little more than their bytes: the add
// file's lines. It holds at most 4 GiB of characters; past that Append
// fails with TooLargeError, "Die Zusatzdatei ist zu groß".
class StringList {
  public:
    void Append(std::string_view text);
    std::string_view At(std::size_t index) const;
    std::size_t Count() const noexcept { return ends_.size(); }
    void Clear() noexcept;

  private:
    BigArray<char> chars_;
    BigArray<std::uint32_t> ends_;
};

} // namespace kestrin
