#pragma once

#include <string>
#include <vector>

namespace testing_support {

// A run done the plain way, in memory: lines
// cut one character at a time, the key table a list searched from the front.
// Tests hold the engine to it.
struct ReferenceResult {
    std::string library;               // the new content, when no error
    std::vector<std::string> messages; // the unresolved keys' messages, bytes as read
    bool conversionError = false;
    std::string conversionText; // the text that is no valid integer
};

ReferenceResult ReferenceMerge(const std::string& library, const std::string& add, int type);

} // namespace testing_support
