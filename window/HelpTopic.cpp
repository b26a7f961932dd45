#include "kestrin32/window/HelpTopic.h"

#include "kestrin32/window/Selection.h"

#include <regex>

namespace kestrin::window {

namespace {
const std::regex kTopicMarker(R"(<!--\s*topic\s+(\d+)\s*-->)");
} // namespace

std::string ExtractTopic(const std::string& html, int context) {
    std::ptrdiff_t headEnd = -1;
    for (auto marker = std::sregex_iterator(html.begin(), html.end(), kTopicMarker);
         marker != std::sregex_iterator(); ++marker) {
        if (headEnd < 0)
            headEnd = marker->position();
        if (std::stol((*marker)[1].str()) != context)
            continue;
        const auto bodyStart = marker->position() + marker->length();
        std::smatch next;
        const auto from = html.begin() + bodyStart;
        const auto end = std::regex_search(from, html.end(), next, kTopicMarker)
                             ? bodyStart + next.position()
                             : static_cast<std::ptrdiff_t>(html.size());
        return html.substr(0, static_cast<std::size_t>(headEnd)) +
               html.substr(static_cast<std::size_t>(bodyStart),
                           static_cast<std::size_t>(end - bodyStart));
    }
    return {};
}

std::string FindHelpFile(const std::vector<std::string>& folders, const std::string& fileName,
                         char separator, const std::function<bool(const std::string&)>& isFile) {
    for (const std::string& folder : folders) {
        if (folder.empty())
            continue;
        std::string path = JoinPath(folder, fileName, separator);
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
