/*
 * Cuts one topic out of an HTML help file divided by "<!-- topic N -->" comments. The text before
 * the first marker is kept as a shared head. The chosen topic's body runs from the end of its
 * marker to the next marker or to the end of the text. Folders are searched in the given order,
 * and the two message functions word the German errors.
 */
#include "kestrin32/window/HelpTopic.h"

#include "kestrin32/window/Selection.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace kestrin::window {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A topic's marker, "<!-- topic N -->" with any blanks: where it starts, how
// long it is and its number (-1 for one of 1,000,000,000 or more: no topic
// has one).
struct TopicMarker {
    std::size_t position = std::string::npos;
    std::size_t length = 0;
    long number = -1;
};

// Each "<!--" is tried in turn. One that is not a full topic marker is passed over, and the search
// goes on from the next character.
TopicMarker FindMarker(std::string_view html, std::size_t from) {
    constexpr std::string_view kOpen = "<!--", kWord = "topic", kClose = "-->";
    for (std::size_t at = html.find(kOpen, from); at != std::string_view::npos;
         at = html.find(kOpen, at + 1)) {
        std::size_t i = at + kOpen.size();
        while (i < html.size() && IsSpace(html[i]))
            ++i;
        if (html.substr(i, kWord.size()) != kWord)
            continue;
        i += kWord.size();
        const std::size_t blanks = i;
        while (i < html.size() && IsSpace(html[i]))
            ++i;
        // At least one blank must come between the word and a digit, so "<!--topic1-->" is not a
        // marker.
        if (i == blanks || i == html.size() || !IsDigit(html[i]))
            continue;
        long number = 0;
        for (; i < html.size() && IsDigit(html[i]); ++i)
            number = number > 100'000'000 ? 1'000'000'000 : number * 10 + (html[i] - '0');
        while (i < html.size() && IsSpace(html[i]))
            ++i;
        if (html.substr(i, kClose.size()) != kClose)
            continue;
        return {at, i + kClose.size() - at, number >= 1'000'000'000 ? -1 : number};
    }
    return {};
}

} // namespace

std::string ExtractTopic(const std::string& html, int context) {
    // The head ends at the first marker of any number, even when that marker is not the wanted
    // one.
    std::size_t headEnd = std::string::npos;
    for (TopicMarker marker = FindMarker(html, 0); marker.position != std::string::npos;
         marker = FindMarker(html, marker.position + marker.length)) {
        if (headEnd == std::string::npos)
            headEnd = marker.position;
        if (marker.number != context)
            continue;
        const std::size_t bodyStart = marker.position + marker.length;
        // The npos returned for a missing next marker is clamped to the text's end.
        const std::size_t end = std::min(FindMarker(html, bodyStart).position, html.size());
        return html.substr(0, headEnd) + html.substr(bodyStart, end - bodyStart);
    }
    // Empty when no marker carries the wanted number.
    return {};
}

std::string FindHelpFile(const std::vector<std::string>& folders, const std::string& fileName,
                         char separator, const std::function<bool(const std::string&)>& isFile) {
    for (const std::string& folder : folders) {
        // Empty folder entries are skipped instead of being joined into a relative path.
        if (folder.empty())
            continue;
        std::string path = JoinPath(folder, fileName, separator);
        // The first folder that holds the file wins.
        if (isFile(path))
            return path;
    }
    return {};
}

std::string HelpFileMissing(const std::string& fileName) {
    return "Die Hilfedatei „" + fileName + "“ wurde nicht gefunden.";
}

std::string TopicMissing(const std::string& fileName, int context) {
    return "Die Hilfedatei „" + fileName + "“ enthält kein Thema " + std::to_string(context) + ".";
}

} // namespace kestrin::window
