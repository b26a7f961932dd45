#include "LibraryLine.h"

#include "IntegerConversion.h"

#include <algorithm>

namespace kestrin {
namespace {

constexpr std::string_view kSymbolTypePrefix = "  SYMBOLTYP,";
constexpr std::string_view kEntryPrefix = "  DIALOG,";
constexpr std::string_view kTerminator = "NAME";
constexpr std::string_view kMarkerName = "20000";
constexpr std::size_t kSymbolTypeDigits = 10;

} // namespace

bool IsSymbolTypeLine(std::string_view line) noexcept {
    return line.starts_with(kSymbolTypePrefix);
}

bool IsBlockTerminator(std::string_view line) noexcept {
    return line == kTerminator;
}

bool IsEntryLine(std::string_view line) noexcept {
    return line.starts_with(kEntryPrefix);
}

bool IsMarkerName(std::string_view name) noexcept {
    return name == kMarkerName;
}

void MakeEntryLine(std::int64_t code, std::string_view text, std::string& line) {
    line.assign(kEntryPrefix);
    line += std::to_string(code);
    line += ',';
    line += text;
}

std::string_view FieldAfter(std::string_view line, std::size_t start) noexcept {
    if (start == 0 || start > line.size())
        return {};
    const std::size_t open = line.find(',', start - 1);
    if (open == std::string_view::npos)
        return {};
    const std::size_t close = line.find(',', open + 1);
    if (close == std::string_view::npos)
        return {};
    return line.substr(open + 1, close - open - 1);
}

std::int32_t SymbolTypeOf(std::string_view line) {
    const std::size_t from = std::min(line.size(), kSymbolTypePrefix.size());
    return StrToInt(line.substr(from, kSymbolTypeDigits));
}

std::int32_t MarkerCode(std::string_view line) {
    return StrToInt(CodeField(line));
}

} // namespace kestrin
