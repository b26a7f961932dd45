#include "AddLineReferences.h"

#include <algorithm>
#include <vector>

namespace kestrin {

void ExpectReferences(const StringList& lines, EntryKeyTable& table) {
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < lines.Count(); ++i)
        bytes += lines.At(i).size();
    // A key takes two "@", but for an unclosed one at a line's end: so the
    // keys are at most half the text and the lines.
    table.StartRun((bytes + lines.Count()) / 2);
    // The table is told the keys of a few lines at a time: a large add
    // file's keys are never all held as views at once.
    constexpr std::size_t kLinesTogether = 256;
    std::vector<std::string_view> keys;
    for (std::size_t first = 0; first < lines.Count(); first += kLinesTogether) {
        keys.clear();
        for (std::size_t i = first; i < std::min(first + kLinesTogether, lines.Count()); ++i) {
            const std::string_view line = lines.At(i);
            for (Reference r = NextReference(line, 0); r.at < line.size();
                 r = NextReference(line, r))
                keys.push_back(r.KeyIn(line));
        }
        table.Expect(keys);
    }
}

} // namespace kestrin
