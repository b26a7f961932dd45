/*
 * Converts help HTML to RTF in one pass over the bytes. Plain bytes collect in a buffer that is
 * flushed into Writer before each tag or decoded entity. Tags are lowered, cut to their name and
 * mapped to RTF control words, while head, style, title and script content is dropped through a
 * nesting count. Writer holds the RTF built so far and the state between calls: whether text is
 * preformatted, whether the last output was blank, and whether a paragraph has just begun.
 */
#include "HtmlToRtf.h"

#include "Text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <map>

namespace {

// Only these names are decoded; any other named entity stays in the text as written.
const std::map<std::string, char32_t> kEntities = {{"amp", U'&'},  {"lt", U'<'},    {"gt", U'>'},
                                                   {"quot", U'"'}, {"apos", U'\''}, {"nbsp", 0xA0}};

class Writer {
  public:
    // Font 0 is Arial and font 1 Courier New; \fs20 sets 10 points (in half-points) and \sa120
    // puts 6 points (120 twips) after each paragraph.
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fmodern Courier "
                      "New;}}\\fs20\\sa120 ";

    void Text(const std::string& text) {
        // Wide gives UTF-16, so a character beyond 0xFFFF arrives here as two surrogates, each
        // written by Unit; only entity codes reach the split in Char.
        for (const wchar_t c : Wide(text)) {
            if (!pre_ && (c == L'\n' || c == L'\r' || c == L'\t' || c == L' ')) {
                // Outside pre, a run of whitespace becomes one space, and none at the start of a
                // line.
                if (!blank_ && !lineStart_)
                    rtf += ' ';
                blank_ = true;
                continue;
            }
            if (pre_ && c == L'\n') {
                rtf += "\\par ";
                continue;
            }
            Char(c);
        }
    }
    void Char(char32_t c) {
        blank_ = false;
        lineStart_ = false;
        if (c == '\\' || c == '{' || c == '}') {
            rtf += '\\';
            rtf += static_cast<char>(c);
        } else if (c == 0xA0) {
            rtf += "\\~";
        } else if (c < 0x80) {
            rtf += static_cast<char>(c);
        } else if (c > 0xFFFF) {
            // For U+1F600: 0xF600 shifted right by 10 is 0x3D, giving 0xD83D, and its low 10 bits,
            // 0x200, give 0xDE00.
            Unit(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            Unit(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            Unit(static_cast<char16_t>(c));
        }
    }
    // Signed 16-bit units, a question mark for readers without Unicode.
    void Unit(char16_t unit) {
        rtf += "\\u" + std::to_string(static_cast<int>(static_cast<std::int16_t>(unit))) + "?";
    }
    void Control(const std::string& word) {
        rtf += word;
        // The space ends the control word and is not shown; an empty word writes only that space.
        rtf += ' ';
    }
    void Paragraph() {
        // Consecutive block tags write one \par, not empty paragraphs.
        if (!lineStart_)
            rtf += "\\par ";
        lineStart_ = true;
        blank_ = true;
    }
    void Pre(bool on) { pre_ = on; }

  private:
    bool pre_ = false;
    // Both start true, so whitespace at the very start writes nothing.
    bool blank_ = true;
    bool lineStart_ = true;
};

// A character reference's code; 0 where it names none, which leaves the
// text as it stands.
char32_t NumberedCode(const std::string& name) {
    // name keeps its '#': #65 reads 65 from index 1, and #x41 reads 0x41 from index 2.
    const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
    const char* first = name.data() + (hex ? 2 : 1);
    const char* last = name.data() + name.size();
    std::uint32_t code = 0;
    const auto [end, error] = std::from_chars(first, last, code, hex ? 16 : 10);
    // Trailing characters, overflow, codes above 0x10FFFF and surrogate codes are refused; #0 also
    // gives 0.
    if (error != std::errc() || end != last || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000))
        return 0;
    return code;
}

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

std::string HtmlToRtf(const std::string& html) {
    Writer out;
    std::string text;
    // A count, not a flag, so a head that contains a title ends only at the head's end tag.
    int skip = 0; // inside head, style, title
    int list = 0;
    const auto flush = [&] {
        // While inside skipped content, the text is dropped at each flush.
        if (!text.empty() && skip == 0)
            out.Text(text);
        text.clear();
    };
    for (std::size_t i = 0; i < html.size();) {
        const char c = html[i];
        if (c == '&') {
            const std::size_t end = html.find(';', i);
            // At most 8 bytes from & to ;: &nbsp; has 5, while &#x10FFFF; has 9 and stays text.
            if (end != std::string::npos && end - i <= 8) {
                const std::string name = html.substr(i + 1, end - i - 1);
                char32_t code = 0;
                if (auto known = kEntities.find(name); known != kEntities.end())
                    code = known->second;
                else if (name.size() > 1 && name[0] == '#')
                    code = NumberedCode(name);
                // A code of 0, from an unknown or too long name, leaves the & to be added as plain
                // text below.
                if (code != 0) {
                    flush();
                    if (skip == 0)
                        out.Char(code);
                    i = end + 1;
                    continue;
                }
            }
        }
        if (c != '<') {
            text += c;
            ++i;
            continue;
        }
        flush();
        if (html.compare(i, 4, "<!--") == 0) {
            const std::size_t end = html.find("-->", i);
            // An unclosed comment swallows the rest of the document.
            i = end == std::string::npos ? html.size() : end + 3;
            continue;
        }
        const std::size_t end = html.find('>', i);
        // A < with no > ends the conversion, and what follows it is dropped.
        if (end == std::string::npos)
            break;
        std::string tag = Lower(html.substr(i + 1, end - i - 1));
        i = end + 1;
        const bool closing = !tag.empty() && tag[0] == '/';
        if (closing)
            tag.erase(0, 1);
        // Only the name counts: "p class=x" gives p and "br/" gives br.
        tag = tag.substr(0, tag.find_first_of(" \t\r\n/"));
        if (tag == "head" || tag == "style" || tag == "title" || tag == "script") {
            // A stray end tag ends nothing.
            skip = closing ? std::max(skip - 1, 0) : skip + 1;
            continue;
        }
        // Inside skipped content every other tag is ignored, so none of its formatting leaks out.
        if (skip > 0)
            continue;
        if (tag == "h1" || tag == "h2") {
            out.Paragraph();
            // \pard resets paragraph formatting; h1 is 14 points and h2 11, both bold, and the end
            // tag returns to 10 points, not bold.
            out.Control(closing       ? "\\b0\\fs20"
                        : tag == "h1" ? "\\pard\\sa120\\sb120\\b\\fs28"
                                      : "\\pard\\sa60\\sb180\\b\\fs22");
        } else if (tag == "p") {
            out.Paragraph();
            // Inside a list a paragraph keeps the item's indent, so no \pard is written.
            if (!closing)
                out.Control(list > 0 ? "" : "\\pard\\sa120");
        } else if (tag == "ul" || tag == "ol") {
            out.Paragraph();
            list += closing ? -1 : 1;
            if (closing)
                out.Control("\\pard\\sa120");
        } else if (tag == "li" && !closing) {
            out.Paragraph();
            out.Control("\\pard\\sa60\\fi-240\\li360\\tx360\\bullet\\tab");
        } else if (tag == "pre") {
            out.Paragraph();
            out.Pre(!closing);
            // Preformatted text is in font 1 at 9 points, indented 200 twips; the end tag returns
            // to font 0 at 10 points.
            out.Control(closing ? "\\f0\\fs20\\pard\\sa120" : "\\pard\\sa120\\li200\\f1\\fs18");
        } else if (tag == "code" || tag == "tt") {
            out.Control(closing ? "\\f0" : "\\f1");
        } else if (tag == "b" || tag == "strong") {
            out.Control(closing ? "\\b0" : "\\b");
        } else if (tag == "i" || tag == "em") {
            out.Control(closing ? "\\i0" : "\\i");
        } else if (tag == "br") {
            // A line break inside the paragraph.
            out.Control("\\line");
        }
    }
    flush();
    // Closes the group the header opened.
    out.rtf += "}";
    return out.rtf;
}
