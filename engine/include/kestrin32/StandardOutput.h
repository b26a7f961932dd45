#pragma once

#include "kestrin32/EngineError.h"

#include <functional>
#include <string_view>

// What the fronts write to standard output, the same way in each.
namespace kestrin {

// Every byte of text; an IoError named "Standardausgabe" says why not.
void WriteStandardOutput(std::string_view text);

// Text a front was asked for (its help, its version). Returns the exit
// status: 0, or 1 once report has said what kept the text from there.
int PrintAskedFor(std::string_view text, const std::function<void(const EngineError&)>& report);

} // namespace kestrin
