/*
 * Computes in memory the expected result of merging added dialog lines into a library text, for
 * tests to compare the engine against. Both inputs are split into CR-terminated lines. Model
 * copies library lines to its output, and inside each symbol-type section of the requested type it
 * records every dialog entry's name and code until an entry named 20000. That marker is dropped,
 * and the added lines go in its place, numbered from the marker's code, with @key@ references
 * replaced by recorded codes. A text that is no valid integer aborts the whole run.
 */
#include "ReferenceMerge.h"

#include <cstdint>
#include <optional>

namespace testing_support {
namespace {

struct ConversionFailure {
    std::string text;
};

// Splits at CR, skipping one LF right after it; a lone LF stays inside the line, and a 0x1A byte
// ends the input. For "a\r\nb\rc" the lines are a, b, c, and a trailing CR adds no empty last
// line.
std::vector<std::string> Lines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::string line;
    bool open = false;
    std::size_t i = 0;
    while (i < bytes.size() && bytes[i] != '\x1A') {
        const char c = bytes[i++];
        if (c == '\r') {
            lines.push_back(line);
            line.clear();
            open = false;
            if (i < bytes.size() && bytes[i] == '\n')
                ++i;
        } else {
            line += c;
            open = true;
        }
    }
    if (open)
        lines.push_back(line);
    return lines;
}

// Positions count from 1.
std::string FieldAfter(const std::string& line, std::size_t start) {
    // Returns the text between the first comma at or after position start and the next comma; a
    // field with no closing comma gives an empty string. For "  DIALOG,12,OK,x", start 7 gives 12
    // and start 10 gives OK.
    if (start > line.size())
        return "";
    std::string field;
    bool inField = false;
    for (std::size_t pos = start; pos <= line.size(); ++pos) {
        const char c = line[pos - 1];
        if (c == ',') {
            if (inField)
                return field;
            inField = true;
        } else if (inField) {
            field += c;
        }
    }
    return "";
}

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Takes optional leading spaces, then hex after $, x, X or 0x, or decimal with an optional sign;
// anything else throws ConversionFailure carrying the original text.
std::int32_t ToInt(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    const std::string rest = text.substr(i);
    std::string digits;
    bool hex = false;
    if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')) {
        hex = true;
        digits = rest.substr(1);
    } else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        hex = true;
        digits = rest.substr(2);
    }
    if (hex) {
        if (digits.empty())
            throw ConversionFailure{text};
        for (char c : digits)
            if (!IsHex(c))
                throw ConversionFailure{text};
        // Leading zeros are dropped before the eight-digit limit, so $000000001 passes; the
        // unsigned value is cast to int32, so $FFFFFFFF gives -1.
        const std::size_t firstNonZero = digits.find_first_not_of('0');
        const std::string significant =
            firstNonZero == std::string::npos ? "" : digits.substr(firstNonZero);
        if (significant.size() > 8)
            throw ConversionFailure{text};
        std::uint32_t value = 0;
        for (char c : significant)
            value =
                value * 16 + static_cast<std::uint32_t>(std::stoi(std::string(1, c), nullptr, 16));
        return static_cast<std::int32_t>(value);
    }
    std::string number = rest;
    bool negative = false;
    if (!number.empty() && (number[0] == '-' || number[0] == '+')) {
        negative = number[0] == '-';
        number = number.substr(1);
    }
    if (number.empty())
        throw ConversionFailure{text};
    for (char c : number)
        if (c < '0' || c > '9')
            throw ConversionFailure{text};
    const std::size_t firstNonZero = number.find_first_not_of('0');
    const std::string significant =
        firstNonZero == std::string::npos ? "0" : number.substr(firstNonZero);
    // More than ten significant digits could overflow stoll, so they throw first; the range check
    // then accepts -2147483648 but rejects 2147483648.
    if (significant.size() > 10)
        throw ConversionFailure{text};
    const long long value = std::stoll(significant) * (negative ? -1 : 1);
    if (value < -2147483648LL || value > 2147483647LL)
        throw ConversionFailure{text};
    return static_cast<std::int32_t>(value);
}

// Folds ASCII capitals and a fixed set of high bytes to lowercase partners, so SameText compares
// without regard to case.
unsigned char Lower(unsigned char c) {
    if (c >= 'A' && c <= 'Z')
        return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 32;
    switch (c) {
    case 0x8A:
        return 0x9A;
    case 0x8C:
        return 0x9C;
    case 0x8E:
        return 0x9E;
    case 0x9F:
        return 0xFF;
    default:
        return c;
    }
}

bool SameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(static_cast<unsigned char>(a[i])) != Lower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

class Model {
  public:
    Model(std::vector<std::string> library, std::vector<std::string> add, int type)
        : in_(std::move(library)), add_(std::move(add)), type_(type) {}

    ReferenceResult Run() {
        ReferenceResult result;
        try {
            // Each pass copies up to one marker and inserts there; a pass that finds no marker
            // copies the rest, returns 0 and ends the loop.
            while (next_ < in_.size())
                Insert(CopyToMarker());
            for (const auto& line : out_)
                result.library += line + "\r\n";
        } catch (const ConversionFailure& failure) {
            result.conversionError = true;
            result.conversionText = failure.text;
        }
        result.messages = messages_;
        return result;
    }

  private:
    bool AtEnd() const { return next_ >= in_.size(); }

    int CopyToMarker() {
        // Keys are cleared on each pass, so references resolve only against entries read since the
        // previous marker.
        keys_.clear();
        codes_.clear();
        while (!AtEnd()) {
            const std::string line = in_[next_++];
            // The type is read from the ten characters after the 12-character prefix; ToInt throws
            // on a malformed type.
            const bool symbolType = line.compare(0, 12, "  SYMBOLTYP,") == 0 && line.size() >= 12;
            if (!symbolType || ToInt(line.substr(12, 10)) != type_) {
                out_.push_back(line);
                continue;
            }
            out_.push_back(line);
            while (!AtEnd()) {
                const std::string inner = in_[next_++];
                if (inner == "NAME") {
                    out_.push_back(inner);
                    break;
                }
                const bool entry = inner.size() >= 9 && inner.compare(0, 9, "  DIALOG,") == 0;
                // The marker line itself is not copied: its code becomes the start number, and
                // Insert writes the new lines where it stood.
                if (entry && FieldAfter(inner, 10) == "20000")
                    return ToInt(FieldAfter(inner, 7));
                if (entry)
                    Record(FieldAfter(inner, 10), FieldAfter(inner, 7));
                out_.push_back(inner);
            }
        }
        return 0;
    }

    std::optional<std::size_t> Find(const std::string& key) const {
        for (std::size_t i = 0; i < keys_.size(); ++i)
            if (SameText(keys_[i], key))
                return i;
        return std::nullopt;
    }

    void Record(const std::string& name, const std::string& code) {
        // Repeated names get rising suffixes, compared without case: the first OK is stored as
        // OK,1, and a later ok as ok,2.
        int n = 1;
        while (Find(name + "," + std::to_string(n)))
            ++n;
        keys_.push_back(name + "," + std::to_string(n));
        codes_.push_back(code);
    }

    std::string Expand(const std::string& text) {
        std::string result;
        std::size_t i = 0;
        while (i < text.size()) {
            if (text[i] != '@') {
                result += text[i++];
                continue;
            }
            // Text up to the next @ is the key, such as OK,2; an unmatched @ takes the rest of the
            // text as the key.
            ++i;
            std::string key;
            while (i < text.size() && text[i] != '@')
                key += text[i++];
            ++i;
            if (const auto p = Find(key)) {
                result += codes_[*p];
            } else {
                // A missing key adds a message and puts ERROR into the output line.
                messages_.push_back("Fehler : Codenummer " + key + " nicht vorhanden!");
                result += "ERROR";
            }
        }
        return result;
    }

    void Insert(int start) {
        // A start of 0 means no marker was found, so nothing is inserted.
        if (start <= 0)
            return;
        for (std::size_t i = 0; i < add_.size(); ++i) {
            if (add_[i].empty())
                continue;
            // Line i gets start + i, and empty lines still use up their number: with start 500 and
            // lines a, empty, c, the codes are 500 and 502. A code past the int32 range throws.
            const long long code = static_cast<long long>(start) + static_cast<long long>(i);
            if (code > 2147483647LL)
                throw ConversionFailure{std::to_string(code)};
            const std::string expanded = Expand(add_[i]);
            out_.push_back("  DIALOG," + std::to_string(code) + "," + expanded);
        }
    }

    std::vector<std::string> in_;
    std::vector<std::string> add_;
    int type_;
    std::size_t next_ = 0;
    std::vector<std::string> out_;
    std::vector<std::string> keys_;
    std::vector<std::string> codes_;
    std::vector<std::string> messages_;
};

} // namespace

ReferenceResult ReferenceMerge(const std::string& library, const std::string& add, int type) {
    return Model(Lines(library), Lines(add), type).Run();
}

} // namespace testing_support
