/*
 * Stores each appended string in one character block and records where it ends, so At finds a
 * string from two neighbouring ends.
 */
#include "StringList.h"

#include "kestrin32/EngineError.h"

#include <stdexcept>

namespace kestrin {

void StringList::Append(std::string_view text) {
    // chars_ never exceeds UINT32_MAX, so this subtraction cannot wrap and each end fits 32 bits.
    if (text.size() > UINT32_MAX - chars_.size())
        throw TooLargeError("Die Zusatzdatei ist zu groß (höchstens 4 GiB ohne Zeilenenden)");
    chars_.append(text.data(), text.size());
    ends_.push_back(static_cast<std::uint32_t>(chars_.size()));
}

std::string_view StringList::At(std::size_t index) const {
    const std::size_t begin = index == 0 || index > ends_.size() ? 0 : ends_[index - 1];
    if (index >= ends_.size())
        throw std::out_of_range("StringList::At");
    return std::string_view(chars_.data() + begin, ends_[index] - begin);
}

void StringList::Clear() noexcept {
    chars_.Free();
    ends_.Free();
}

} // namespace kestrin
