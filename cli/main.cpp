#include "BatchServices.h"
#include "CommandLine.h"
#include "EngineError.h"
#include "MergeEngine.h"

#include <csignal>
#include <iostream>
#include <vector>

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kWrongUsage = 2;
constexpr int kUnresolved = 3;

void ReportError(const std::string& message) {
    std::cerr << "kestrin32-merge: " << kestrin::WithFullStop(message) << '\n';
}

} // namespace

int main(int argc, char** argv) {
    // A size limit must end the run with its message, not kill the process.
    std::signal(SIGXFSZ, SIG_IGN);

    const CommandLine command = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (command.action) {
    case CommandLine::Action::Help:
        std::cout << kHelpText;
        return kDone;
    case CommandLine::Action::Version:
        std::cout << kVersionText << '\n';
        return kDone;
    case CommandLine::Action::Usage:
        std::cerr << "kestrin32-merge: " << command.problem << '\n' << kUsageText;
        return kWrongUsage;
    case CommandLine::Action::Run:
        break;
    }

    BatchServices services(std::cerr);
    kestrin::MergeEngine engine(services);
    try {
        engine.Run(command.libraryPath, command.addPath, command.symbolType);
    } catch (const std::exception& error) {
        ReportError(error.what());
        return kFailed;
    }
    return services.MessageCount() > 0 ? kUnresolved : kDone;
}
