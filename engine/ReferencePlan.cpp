#include "ReferencePlan.h"

#include <algorithm>
#include <vector>

namespace kestrin {
namespace {

// text.find('@', from) as a plain loop: the "@" of an add line are a few
// characters apart, nearer than a library call pays off.
std::size_t NextAt(std::string_view text, std::size_t from) noexcept {
    for (std::size_t i = from; i < text.size(); ++i)
        if (text[i] == '@')
            return i;
    return text.size();
}

} // namespace

ReferencePlan::ReferencePlan(const StringList& lines, EntryKeyTable& table) {
    // A StringList holds less than 4 GiB, so offsets and counts fit 32 bits.
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < lines.Count(); ++i)
        bytes += lines.At(i).size();
    // A key takes two "@", but for an unclosed one at a line's end: so the
    // keys are at most half the text and the lines.
    table.StartRun((bytes + lines.Count()) / 2);
    firstOfLine_.reserve(lines.Count() + 1);
    firstOfLine_.push_back(0);
    // The table is told the keys of a few lines at a time: a large add
    // file's keys are never all held as views at once.
    constexpr std::size_t kLinesTogether = 256;
    std::vector<std::string_view> keys;
    for (std::size_t first = 0; first < lines.Count(); first += kLinesTogether) {
        const std::size_t last = std::min(first + kLinesTogether, lines.Count());
        keys.clear();
        for (std::size_t i = first; i < last; ++i) {
            const std::string_view line = lines.At(i);
            for (std::size_t at = NextAt(line, 0); at < line.size();) {
                const std::size_t end = NextAt(line, at + 1);
                const Reference reference{static_cast<std::uint32_t>(at),
                                          static_cast<std::uint32_t>(end)};
                references_.push_back(reference);
                keys.push_back(KeyOf(line, reference));
                at = end < line.size() ? NextAt(line, end + 1) : line.size();
            }
            firstOfLine_.push_back(static_cast<std::uint32_t>(references_.size()));
        }
        table.Expect(keys);
    }
}

} // namespace kestrin
