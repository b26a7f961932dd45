/*
 * Runs the command-line front: the arguments, read as UTF-8, are parsed into a CommandLine whose
 * action chooses between printing help or the version, reporting wrong usage, and a run of the
 * MergeEngine. A run gets BatchServices that report to the message stream, RunOptions taken from
 * the command line and, when a diff is asked for, a UnifiedDiff observer writing to standard
 * output. The exit status tells the outcome: 0 done, 1 failed, 2 wrong usage, 3 finished with
 * unresolved messages.
 */
#include "BatchServices.h"
#include "CommandLine.h"
#include "Console.h"
#include "UnifiedDiff.h"
#include "Version.h"
#include "kestrin32/EngineError.h"
#include "kestrin32/MergeEngine.h"
#include "kestrin32/MessageText.h"
#include "kestrin32/ProcessSetup.h"
#include "kestrin32/StandardOutput.h"

#include <optional>
#include <string_view>
#include <vector>

namespace {

// Exit statuses of main; kUnresolved means the run finished but its services counted at least one
// message.
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kWrongUsage = 2;
constexpr int kUnresolved = 3;

// One message line for path, with control characters in message escaped first. clear() resets the
// stream's state after a failed write, so a later report still tries to write.
void Report(const std::string& path, const std::string& message) {
    console::Messages() << MessageLine(path, kestrin::EscapeControls(message)) << '\n'
                        << std::flush;
    console::Messages().clear();
}

// What was asked for is the output: when it cannot be written, say so. It
// is the front's own text, so a console shows it as characters.
int PrintOutput(std::string_view text) {
    // A console takes the text as characters; with no console, or when that write fails, the text
    // goes through PrintAskedFor, whose errors are reported with their path and whose result is
    // main's exit status.
    if (console::WriteToConsole(text))
        return kDone;
    return kestrin::PrintAskedFor(text, [](const kestrin::EngineError& error) {
        Report(error.Path(), kestrin::WithFullStop(error.what()));
    });
}

// One line for what a diff of lines does not show.
void ReportNormalisation(const std::string& library, const UnifiedDiff& diff) {
    // Both changes at once get one combined line; neither gives no line at all.
    if (diff.LineEndsChanged() && diff.CtrlZTailDropped())
        Report(library, "Die Zeilenenden werden zu CR LF, und der Text ab Strg+Z entfällt.");
    else if (diff.LineEndsChanged())
        Report(library, "Die Zeilenenden werden zu CR LF.");
    else if (diff.CtrlZTailDropped())
        Report(library, "Der Text ab Strg+Z entfällt.");
}

} // namespace

int main(int argc, char** argv) {
    // Whether standard output was closed is taken before anything else, but acted on only once the
    // command line shows whether output is asked for.
    const bool outputClosed = kestrin::PrepareProcess().output;
    console::PrepareStreams();

    const CommandLine command = ParseCommandLine(console::Arguments(argc, argv));
    // Output that was asked for would go to /dev/null, lost in silence.
    const bool toStandardOutput = command.outputPath == "-";
    // Help, version, a diff or "-o -" each write to standard output; only these fail with status 1
    // when it is closed.
    const bool asksForOutput =
        command.action == CommandLine::Action::Help ||
        command.action == CommandLine::Action::Version ||
        (command.action == CommandLine::Action::Run && (command.diff || toStandardOutput));
    if (outputClosed && asksForOutput) {
        Report("Standardausgabe", "Ist geschlossen; die Ausgabe ginge verloren.");
        return kFailed;
    }
    switch (command.action) {
    case CommandLine::Action::Help:
        return PrintOutput(HelpText());
    case CommandLine::Action::Version:
        return PrintOutput(KESTRIN32_VERSION_TEXT "\n");
    // The problem goes out as one line, then the usage text, and the status is 2.
    case CommandLine::Action::Usage:
        Report("", command.problem);
        console::Messages() << kUsageText;
        return kWrongUsage;
    case CommandLine::Action::Run:
        break;
    }

    // Standard input is named so in every line about it.
    const bool fromStandardInput = command.addPath == "-";
    const std::string addName = fromStandardInput ? "Standardeingabe" : command.addPath;
    // So is standard output, as "-o -" names it.
    const std::string outputName = toStandardOutput ? "Standardausgabe" : command.outputPath;
    // Messages name the output path, or the library itself when no output path was given.
    BatchServices services(console::Messages(), command.libraryPath, addName,
                           outputName.empty() ? command.libraryPath : outputName,
                           command.symbolType);
    kestrin::MergeEngine engine(services);
    kestrin::RunOptions options;
    options.dryRun = command.dryRun;
    options.addFromStandardInput = fromStandardInput;
    options.outputPath = outputName;
    options.toStandardOutput = toStandardOutput;
    options.backupSuffix = command.backupSuffix;
    std::optional<UnifiedDiff> diff;
    // The diff observes the run and writes its text to standard output; options keep only a
    // pointer to it, and it lives until main returns.
    if (command.diff) {
        diff.emplace(kestrin::DisplayPath(command.libraryPath),
                     [](const std::string& text) { kestrin::WriteStandardOutput(text); });
        options.observer = &*diff;
    }
    try {
        engine.Run(command.libraryPath, addName, command.symbolType, options);
    } catch (const kestrin::EngineError& error) {
        Report(error.Path(), kestrin::WithFullStop(error.what()));
        services.PrintAfterError();
        return kFailed;
    } catch (const std::exception& error) {
        Report("", kestrin::WithFullStop(kestrin::MessageOf(error)));
        return kFailed;
    }
    // A diff of lines cannot show changed line ends or a dropped Ctrl-Z tail, so these get their
    // own note.
    if (diff)
        ReportNormalisation(command.libraryPath, *diff);
    // Any message counted by the services, such as an unresolved reference, makes the status 3.
    return services.MessageCount() > 0 ? kUnresolved : kDone;
}
