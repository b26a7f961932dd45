#include "CommandLine.h"

#include "Version.h"

#include <charconv>

const char* const kVersionText = "Kestrin32 Version " KESTRIN32_VERSION;

const char* const kUsageText = "Aufruf: kestrin32-merge [--type N] BIBLIOTHEK ZUSATZDATEI\n"
                               "Mehr mit: kestrin32-merge --help\n";

const char* const kHelpText =
    "Aufruf: kestrin32-merge [--type N] BIBLIOTHEK ZUSATZDATEI\n"
    "\n"
    "Fügt jede nicht leere Zeile der ZUSATZDATEI als neuen Eintrag in die\n"
    "Symbolbibliothek BIBLIOTHEK ein, an der Stelle der Einfügemarke im Block\n"
    "des Symboltyps N. Verweise der Form @Name,n@ werden durch die Codenummer\n"
    "des n-ten Eintrags dieses Namens ersetzt. Die Arbeitsdatei entsteht im\n"
    "aktuellen Verzeichnis und ersetzt am Ende die Bibliothek; kann sie das\n"
    "nicht, bleibt der neue Inhalt als tmpSymLib.$$$ stehen.\n"
    "\n"
    "Optionen:\n"
    "  --type N    Symboltyp 1 bis 14 (ohne Angabe: kein Typ gewählt)\n"
    "  --help      diese Hilfe anzeigen\n"
    "  --version   Versionsangabe anzeigen\n"
    "\n"
    "Rückgabewert: 0 fertig, 3 fertig mit nicht aufgelösten Verweisen,\n"
    "1 Abbruch mit Fehler, 2 falscher Aufruf.\n";

namespace {

bool ParseType(const std::string& text, int& type) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value < 1 || value > 14)
        return false;
    type = value;
    return true;
}

CommandLine Usage(std::string problem) {
    CommandLine line;
    line.problem = std::move(problem);
    return line;
}

} // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine result;
    std::vector<std::string> paths;
    bool typeGiven = false;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            paths.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help") {
            result.action = CommandLine::Action::Help;
            return result;
        } else if (arg == "--version") {
            result.action = CommandLine::Action::Version;
            return result;
        } else if (arg == "--type" || arg.starts_with("--type=")) {
            std::string value;
            if (arg == "--type") {
                if (i + 1 >= args.size())
                    return Usage("--type braucht einen Symboltyp von 1 bis 14.");
                value = args[++i];
            } else {
                value = arg.substr(7);
            }
            if (typeGiven)
                return Usage("--type darf nur einmal stehen.");
            if (!ParseType(value, result.symbolType))
                return Usage("Ungültiger Symboltyp '" + value + "': erlaubt sind 1 bis 14.");
            typeGiven = true;
        } else {
            return Usage("Unbekannte Option '" + arg + "'.");
        }
    }
    if (paths.size() != 2)
        return Usage("Es werden genau zwei Dateien erwartet: BIBLIOTHEK und ZUSATZDATEI.");
    if (paths[0].empty() || paths[1].empty())
        return Usage("Ein Dateiname ist leer.");
    result.action = CommandLine::Action::Run;
    result.libraryPath = paths[0];
    result.addPath = paths[1];
    return result;
}
