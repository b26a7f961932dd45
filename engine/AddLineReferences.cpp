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
    const std::size_t atMostKeys = (bytes + lines.Count()) / 2;
    table.StartRun(atMostKeys);
    // The table is told a few thousand keys at a time, however the lines
    // hold them: a large add file's keys, or a long line's, are never all
    // held as views at once.
    constexpr std::size_t kKeysTogether = 4096;
    std::vector<std::string_view> keys;
    keys.reserve(std::min(atMostKeys, kKeysTogether));
    for (std::size_t i = 0; i < lines.Count(); ++i) {
        const std::string_view line = lines.At(i);
        for (Reference r = NextReference(line, 0); r.at < line.size(); r = NextReference(line, r)) {
            keys.push_back(r.KeyIn(line));
            if (keys.size() == kKeysTogether) {
                table.Expect(keys);
                keys.clear();
            }
        }
    }
    table.Expect(keys);
}

} // namespace kestrin
