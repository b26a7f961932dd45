#include "ChildProcess.h"
#include "Options.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <vector>

using testing_support::ReadFile;
using testing_support::ScratchDirectory;
using testing_support::WriteFile;

namespace {

// The arguments of a font macro (.B, .BR, .BI), quoted or not.
std::vector<std::string> MacroArguments(const std::string& line) {
    std::vector<std::string> arguments;
    std::size_t at = line.find(' ');
    while (at != std::string::npos && at < line.size()) {
        at = line.find_first_not_of(' ', at);
        if (at == std::string::npos)
            break;
        std::size_t end;
        if (line[at] == '"') {
            end = line.find('"', at + 1);
            arguments.push_back(line.substr(at + 1, end - at - 1));
            ++end;
        } else {
            end = std::min(line.find(' ', at), line.size());
            arguments.push_back(line.substr(at, end - at));
        }
        at = end;
    }
    return arguments;
}

// A line of the page as a reader sees it, fonts and escapes gone.
std::string Plain(const std::string& line) {
    const std::vector<std::string> arguments = MacroArguments(line);
    std::string text;
    for (const std::string& argument : arguments) {
        // .B joins its words with blanks, the alternating macros without.
        if (!text.empty() && line.starts_with(".B "))
            text += ' ';
        text += argument;
    }
    std::string plain;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\\')
            plain += text[at];
        else if (at + 1 < text.size() && text[at + 1] == '-')
            plain += text[++at];
        else if (at + 1 < text.size() && text[at + 1] == 'f')
            at += 2; // a change of font
        else
            ++at; // \& and \%
    }
    return plain;
}

// The heads of the man page's OPTIONEN, each the line after a .TP.
std::vector<std::string> ManualOptionHeads() {
    const std::string page = ReadFile(KESTRIN32_MANUAL_PAGE);
    const std::size_t from = page.find("\n.SH OPTIONEN\n");
    if (from == std::string::npos)
        throw std::runtime_error("the manual page has no OPTIONEN");
    std::istringstream section(page.substr(from + 1, page.find("\n.SH ", from + 1) - from));
    std::vector<std::string> heads;
    for (std::string line; std::getline(section, line);)
        if (line == ".TP" && std::getline(section, line))
            heads.push_back(Plain(line));
    return heads;
}

// What the completion offers for the words typed so far, the last one the
// one being completed.
std::vector<std::string> Completions(const std::string& directory,
                                     const std::vector<std::string>& words) {
    std::string script = "source '" KESTRIN32_COMPLETION "'; COMP_WORDS=(kestrin32-merge";
    for (const std::string& word : words)
        script += " '" + word + "'";
    script += "); COMP_CWORD=" + std::to_string(words.size()) +
              "; _kestrin32_merge; printf '%s\\n' \"${COMPREPLY[@]}\"";
    const auto result = testing_support::RunProgram("/bin/bash", {"-c", script}, directory);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::string> offered;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            offered.push_back(line);
    return offered;
}

} // namespace

// The man page describes the options of the table, in its order, each with
// its short form and the name of its value; "-" there is the add file.
TEST(OptionTableTest, TheManualPageHasEveryOptionOfTheTable) {
    std::vector<std::string> heads;
    for (const std::string& head : ManualOptionHeads())
        if (head != "-")
            heads.push_back(head);
    ASSERT_EQ(heads.size(), kOptions.size()) << ::testing::PrintToString(heads);
    for (std::size_t i = 0; i < heads.size(); ++i) {
        const Option& option = kOptions[i];
        // A value that must follow may also be joined with "=".
        const std::string joined = std::string(", --") + option.name + "=" + option.value;
        if (option.argument == Option::Argument::Required && heads[i] == option.Form() + joined)
            continue;
        EXPECT_EQ(heads[i], option.Form());
    }
}

// The completion offers every form of the table's options, and for a value
// what it may be: the symbol types, or the names of files.
TEST(OptionTableTest, TheCompletionOffersWhatTheTableHas) {
    if (!testing_support::PosixSystem())
        GTEST_SKIP() << "a bash completion";
    ScratchDirectory dir;
    WriteFile(dir / "lib", "");
    std::vector<std::string> forms;
    for (const Option& option : kOptions) {
        forms.push_back(std::string("--") + option.name);
        if (option.argument == Option::Argument::Optional)
            forms.push_back(std::string("--") + option.name + "=");
        if (option.shortName != '\0')
            forms.push_back(std::string{'-', option.shortName});
    }
    forms.push_back("--");
    EXPECT_EQ(Completions(dir.Path(), {"-"}), forms);

    std::vector<std::string> types;
    for (int type = 1; type <= 14; ++type)
        types.push_back(std::to_string(type));
    const std::vector<std::string> files{"lib"};
    for (const Option& option : kOptions) {
        SCOPED_TRACE(option.name);
        if (option.argument != Option::Argument::Required)
            continue;
        const std::string value = option.value;
        ASSERT_TRUE(value == "N" || value == "DATEI")
            << "what does the completion offer for " << value << "?";
        const std::vector<std::string>& offered = value == "N" ? types : files;
        const std::string name = std::string("--") + option.name;
        EXPECT_EQ(Completions(dir.Path(), {name, ""}), offered);
        EXPECT_EQ(Completions(dir.Path(), {name + "="}), offered);
        if (option.shortName != '\0') {
            EXPECT_EQ(Completions(dir.Path(), {std::string{'-', option.shortName}, ""}), offered);
        }
    }
    EXPECT_EQ(Completions(dir.Path(), {"--type", "3", ""}), files);
}
