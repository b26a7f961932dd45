#pragma once

#include <span>
#include <string>

// The batch front's options, each written once, here: the parser's getopt
// tables and the help's list of options are made from this table, and the
// tests hold the man page and the shell completion against it.
struct Option {
    enum class Id { Type, DryRun, Diff, Backup, Output, Help, Version };
    enum class Argument { None, Required, Optional };

    Id id;
    const char* name; // the long form, without "--"
    char shortName;   // '\0': the long form only
    Argument argument;
    const char* value; // the argument's name in the help and the man page, or ""
    const char* help;  // the German help, its lines separated by '\n'
    // In the help, a long form only that stands with the long forms of the
    // options above it ("      --diff") rather than at the left.
    bool besideLongForms = false;

    // As the help and the man page write the option itself: "--type N",
    // "-b, --backup[=ENDUNG]".
    std::string Form() const;
};

// In the order of the help and the man page.
extern const std::span<const Option> kOptions;

// The help's list of options, one or more lines each.
std::string OptionsHelp();
