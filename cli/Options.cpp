/*
 * Holds the batch front's option table in the order of the help, and builds the help's text from
 * it. Form writes an option as the help shows it. OptionsHelp puts that form at the left and the
 * option's help lines from column 21 on.
 */
#include "Options.h"

#include <algorithm>
#include <string_view>

namespace {

using enum Option::Id;
using enum Option::Argument;

const Option kTable[] = {
    {Type, "type", '\0', Required, "N", "Symboltyp 1 bis 14 (ohne Angabe: kein Typ gewählt)"},
    {DryRun, "dry-run", 'n', None, "", "den Lauf ganz ausführen, aber nichts schreiben"},
    {Diff, "diff", '\0', None, "",
     "wie --dry-run, und die Änderungen als vereinheitlichten\n"
     "Diff (diff -u) auf der Standardausgabe zeigen",
     true},
    {Backup, "backup", 'b', Optional, "ENDUNG",
     "die alte Bibliothek unter ihrem Namen mit ENDUNG\n"
     "behalten (ohne Angabe: ~)"},
    {Output, "output", 'o', Required, "DATEI",
     "das Ergebnis nach DATEI schreiben (bei „-“ auf die\n"
     "Standardausgabe); die Bibliothek wird nur gelesen"},
    {Help, "help", '\0', None, "", "diese Hilfe anzeigen"},
    {Version, "version", '\0', None, "", "Versionsangabe anzeigen"},
};

// Where the help's text of each option begins.
constexpr std::size_t kHelpColumn = 21;

} // namespace

// Ready before any dynamic initialisation: the parser's tables are made from
// it at start-up.
constinit const std::span<const Option> kOptions = kTable;

std::string Option::Form() const {
    std::string form;
    if (shortName != '\0')
        form += std::string{'-', shortName} + ", ";
    form += std::string("--") + name;
    if (argument == Required)
        form += std::string(" ") + value;
    else if (argument == Optional)
        form += std::string("[=") + value + "]";
    return form;
}

std::string OptionsHelp() {
    std::string text;
    for (const Option& option : kOptions) {
        // Six spaces put a long-only form under the long forms that follow "-n, ".
        std::string line(option.besideLongForms ? 6 : 2, ' ');
        line += option.Form();
        // A form too long for its column stands on a line of its own.
        if (line.size() + 1 > kHelpColumn) {
            text += line + '\n';
            line.clear();
        }
        std::string_view help = option.help;
        while (!help.empty()) {
            // With no '\n', find gives npos and min turns it into the remaining size. The min in
            // remove_prefix keeps the last line from stepping past the end.
            const std::size_t end = std::min(help.find('\n'), help.size());
            line.resize(kHelpColumn, ' ');
            text += line + std::string(help.substr(0, end)) + '\n';
            line.clear();
            help.remove_prefix(std::min(end + 1, help.size()));
        }
    }
    return text;
}
