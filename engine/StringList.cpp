#include "StringList.h"

#include "EngineError.h"

namespace kestrin {

void StringList::Append(std::string_view text) {
    if (text.size() > UINT32_MAX - chars_.size())
        throw IoError(101);
    chars_.append(text);
    ends_.push_back(chars_.size());
}

std::string_view StringList::At(std::size_t index) const {
    const std::size_t begin = index == 0 ? 0 : ends_.at(index - 1);
    return std::string_view(chars_).substr(begin, ends_.at(index) - begin);
}

void StringList::Clear() noexcept {
    chars_.clear();
    ends_.clear();
}

} // namespace kestrin
