#pragma once

#include <string>

// A help topic's HTML as RTF for the rich edit control: headings, paragraphs,
// lists, bold, and code and examples in a fixed font; the head, styles and
// unknown tags left out, entities and every character beyond ASCII written
// so that the control reads them whatever its code page. The HTML is UTF-8.
std::string HtmlToRtf(const std::string& html);
