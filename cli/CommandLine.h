#pragma once

#include <string>
#include <vector>

// What the batch front was asked to do.
struct CommandLine {
    enum class Action { Run, Help, Version, Usage };
    Action action = Action::Usage;
    int symbolType = -1;
    std::string libraryPath;
    std::string addPath;
    std::string problem; // why the arguments are wrong, for Usage
};

CommandLine ParseCommandLine(const std::vector<std::string>& args);

extern const char* const kUsageText;
extern const char* const kHelpText;
extern const char* const kVersionText;
