#include "BatchServices.h"
#include "CommandLine.h"
#include "EngineError.h"
#include "FileSystem.h"
#include "MergeEngine.h"
#include "MessageText.h"
#include "ProcessSetup.h"

#include <iostream>
#include <string_view>
#include <vector>

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kWrongUsage = 2;
constexpr int kUnresolved = 3;

void ReportError(const std::string& message) {
    std::cerr << "kestrin32-merge: " << kestrin::EscapeControls(kestrin::WithFullStop(message))
              << '\n'
              << std::flush;
}

// What was asked for is the output: when it cannot be written, say so.
int PrintOutput(std::string_view text) {
    try {
        kestrin::fs::WriteAll(1, text.data(), text.size());
    } catch (const kestrin::EngineError& error) {
        ReportError(error.what());
        return kFailed;
    }
    return kDone;
}

} // namespace

int main(int argc, char** argv) {
    kestrin::PrepareProcess();

    const CommandLine command = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (command.action) {
    case CommandLine::Action::Help:
        return PrintOutput(kHelpText);
    case CommandLine::Action::Version:
        return PrintOutput(std::string(kVersionText) + '\n');
    case CommandLine::Action::Usage:
        std::cerr << "kestrin32-merge: " << kestrin::EscapeControls(command.problem) << '\n'
                  << kUsageText;
        return kWrongUsage;
    case CommandLine::Action::Run:
        break;
    }

    BatchServices services(std::cerr);
    kestrin::MergeEngine engine(services);
    try {
        engine.Run(command.libraryPath, command.addPath, command.symbolType);
    } catch (const std::exception& error) {
        ReportError(kestrin::MessageOf(error));
        return kFailed;
    }
    return services.MessageCount() > 0 ? kUnresolved : kDone;
}
