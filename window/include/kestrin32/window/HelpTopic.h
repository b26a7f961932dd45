#pragma once

#include <functional>
#include <string>
#include <vector>

// The help file: HTML in which each topic starts with a marker comment
// "<!-- topic N -->" and runs to the next marker; what stands before the first
// marker (head, styles) belongs to every topic.
namespace kestrin::window {

// The topic's HTML, head included, or empty when html has no such topic.
std::string ExtractTopic(const std::string& html, int context);

// The first of folders that holds a file fileName (isFile says), joined by
// separator; empty when none does.
std::string FindHelpFile(const std::vector<std::string>& folders, const std::string& fileName,
                         char separator, const std::function<bool(const std::string&)>& isFile);

// What the help window says instead of a topic.
std::string HelpFileMissing(const std::string& fileName);
std::string TopicMissing(const std::string& fileName, int context);

} // namespace kestrin::window
