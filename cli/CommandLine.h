#pragma once

#include <string>
#include <vector>

// What the batch front was asked to do.
struct CommandLine {
    enum class Action { Run, Help, Version, Usage };
    Action action = Action::Usage;
    int symbolType = -1;
    std::string libraryPath;
    std::string addPath; // "-": standard input
    bool dryRun = false;
    bool diff = false;        // a dry run that prints what it would change
    std::string backupSuffix; // empty: no backup
    std::string outputPath;   // empty: the library
    std::string problem;      // why the arguments are wrong, for Usage
};

CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The line after a wrong call's problem, and the whole --help.
extern const std::string kUsageText;
std::string HelpText();
