#include "CommandLine.h"

#include "Version.h"

#include <charconv>

const char* const kVersionText = "Kestrin32 Version " KESTRIN32_VERSION;

const char* const kUsageText =
    "Aufruf: kestrin32-merge [OPTION]... [--type N] BIBLIOTHEK ZUSATZDATEI\n"
    "Mehr mit: kestrin32-merge --help\n";

const char* const kHelpText =
    "Aufruf: kestrin32-merge [OPTION]... [--type N] BIBLIOTHEK ZUSATZDATEI\n"
    "\n"
    "Fügt jede nicht leere Zeile der ZUSATZDATEI als neuen Eintrag in die\n"
    "Symbolbibliothek BIBLIOTHEK ein, an der Stelle der Einfügemarke im Block\n"
    "des Symboltyps N. Verweise der Form @Name,n@ werden durch die Codenummer\n"
    "des n-ten Eintrags dieses Namens ersetzt. Die Arbeitsdatei entsteht im\n"
    "aktuellen Verzeichnis und ersetzt am Ende die Bibliothek; kann sie das\n"
    "nicht, bleibt der neue Inhalt als tmpSymLib.$$$ stehen. Ist ZUSATZDATEI\n"
    "ein -, wird sie von der Standardeingabe gelesen.\n"
    "\n"
    "Optionen:\n"
    "  --type N           Symboltyp 1 bis 14 (ohne Angabe: kein Typ gewählt)\n"
    "  -n, --dry-run      den Lauf ganz ausführen, aber nichts schreiben\n"
    "      --diff         wie --dry-run, und die Änderungen als vereinheitlichten\n"
    "                     Diff (diff -u) auf der Standardausgabe zeigen\n"
    "  -b, --backup[=ENDUNG]\n"
    "                     die alte Bibliothek unter ihrem Namen mit ENDUNG\n"
    "                     behalten (ohne Angabe: ~)\n"
    "  -o, --output DATEI das Ergebnis nach DATEI schreiben; die Bibliothek wird\n"
    "                     nur gelesen\n"
    "  --help             diese Hilfe anzeigen\n"
    "  --version          Versionsangabe anzeigen\n"
    "\n"
    "Rückgabewert: 0 fertig, 3 fertig mit nicht aufgelösten Verweisen,\n"
    "1 Abbruch mit Fehler, 2 falscher Aufruf.\n";

namespace {

// As GNU cp --backup and sed -i~ have it.
const std::string kDefaultBackupSuffix = "~";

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
    bool outputGiven = false;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The value of an option: after "=", or the next argument.
        const auto valueOf = [&](const std::string& name, std::string& value) {
            if (arg.size() > name.size() && arg[name.size()] == '=') {
                value = arg.substr(name.size() + 1);
                return true;
            }
            if (i + 1 >= args.size())
                return false;
            value = args[++i];
            return true;
        };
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
            if (!valueOf("--type", value))
                return Usage("--type braucht einen Symboltyp von 1 bis 14.");
            if (typeGiven)
                return Usage("--type darf nur einmal stehen.");
            if (!ParseType(value, result.symbolType))
                return Usage("Ungültiger Symboltyp '" + value + "': erlaubt sind 1 bis 14.");
            typeGiven = true;
        } else if (arg == "-n" || arg == "--dry-run") {
            result.dryRun = true;
        } else if (arg == "--diff") {
            result.dryRun = result.diff = true;
        } else if (arg == "-b" || arg == "--backup") {
            result.backupSuffix = kDefaultBackupSuffix;
        } else if (arg.starts_with("--backup=")) {
            result.backupSuffix = arg.substr(9);
            if (result.backupSuffix.empty() || result.backupSuffix.find('/') != std::string::npos)
                return Usage("--backup braucht eine Endung ohne '/'.");
        } else if (arg == "-o" || arg == "--output" || arg.starts_with("--output=") ||
                   (arg.starts_with("-o") && arg.size() > 2)) {
            std::string value;
            if (arg.starts_with("-o") && arg.size() > 2)
                value = arg.substr(2);
            else if (!valueOf(arg == "-o" ? "-o" : "--output", value))
                return Usage(arg + " braucht einen Dateinamen.");
            if (outputGiven)
                return Usage("--output darf nur einmal stehen.");
            if (value.empty())
                return Usage("Ein Dateiname ist leer.");
            result.outputPath = value;
            outputGiven = true;
        } else {
            return Usage("Unbekannte Option '" + arg + "'.");
        }
    }
    if (paths.size() != 2)
        return Usage("Es werden genau zwei Dateien erwartet: BIBLIOTHEK und ZUSATZDATEI.");
    if (paths[0].empty() || paths[1].empty())
        return Usage("Ein Dateiname ist leer.");
    if (paths[0] == "-")
        return Usage("Die Bibliothek kann nicht die Standardeingabe sein.");
    result.action = CommandLine::Action::Run;
    result.libraryPath = paths[0];
    result.addPath = paths[1];
    return result;
}
