#include "CommandLine.h"

#include "Console.h"
#include "Version.h"

#include <charconv>
#include <getopt.h>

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
    "„-“, wird die Zusatzdatei von der Standardeingabe gelesen.\n"
    "\n"
    "Beide Dateien sind Text in Windows-1252; nur CR beendet eine Zeile.\n"
    "Dateien mit LF oder in UTF-8 vorher umwandeln (iconv, unix2dos; siehe\n"
    "man kestrin32-merge).\n"
    "\n"
    "Optionen:\n"
    "  --type N           Symboltyp 1 bis 14 (ohne Angabe: kein Typ gewählt)\n"
    "  -n, --dry-run      den Lauf ganz ausführen, aber nichts schreiben\n"
    "      --diff         wie --dry-run, und die Änderungen als vereinheitlichten\n"
    "                     Diff (diff -u) auf der Standardausgabe zeigen\n"
    "  -b, --backup[=ENDUNG]\n"
    "                     die alte Bibliothek unter ihrem Namen mit ENDUNG\n"
    "                     behalten (ohne Angabe: ~)\n"
    "  -o, --output DATEI das Ergebnis nach DATEI schreiben (bei „-“ auf die\n"
    "                     Standardausgabe); die Bibliothek wird nur gelesen\n"
    "  --help             diese Hilfe anzeigen\n"
    "  --version          Versionsangabe anzeigen\n"
    "\n"
    "Rückgabewert: 0 fertig, 1 Abbruch mit Fehler, 2 falscher Aufruf, 3 fertig\n"
    "mit nicht aufgelösten Verweisen, 128 + n beendet durch das Signal n.\n";

namespace {

// As GNU cp --backup and sed -i~ have it.
const std::string kDefaultBackupSuffix = "~";

enum LongOnly { kType = 256, kDiff, kHelp, kVersion };

const option kLongOptions[] = {
    {"type", required_argument, nullptr, kType}, {"dry-run", no_argument, nullptr, 'n'},
    {"diff", no_argument, nullptr, kDiff},       {"backup", optional_argument, nullptr, 'b'},
    {"output", required_argument, nullptr, 'o'}, {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion}, {nullptr, 0, nullptr, 0},
};

// '-': paths come back in their place among the options, so the first
// problem on the line is the one reported; ':': getopt prints nothing and
// tells a missing value from an unknown option.
const char* const kShortOptions = "-:nbo:";

// getopt_long also takes an unambiguous prefix ("--ty") and a bundle of
// short options ("-nb"); the front has only ever taken whole options.
bool IsWholeOption(const std::string& element) {
    if (element.starts_with("--")) {
        const std::string name = element.substr(0, element.find('=')).substr(2);
        for (const option* o = kLongOptions; o->name != nullptr; ++o)
            if (name == o->name)
                return true;
        return false;
    }
    return element.size() == 2 || element[1] == 'o';
}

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
    std::vector<std::string> words(args);
    std::string program = "kestrin32-merge";
    std::vector<char*> argv{program.data()};
    for (std::string& word : words)
        argv.push_back(word.data());
    const int argc = static_cast<int>(argv.size());
    argv.push_back(nullptr);

    CommandLine result;
    std::vector<std::string> paths;
    bool typeGiven = false;
    bool outputGiven = false;
    opterr = 0;
    optind = 0; // a fresh scan
    for (;;) {
        // Every call starts on a fresh element: a bundle is refused before
        // getopt moves on inside it.
        const int at = optind == 0 ? 1 : optind;
        const int code = getopt_long(argc, argv.data(), kShortOptions, kLongOptions, nullptr);
        if (code == -1)
            break;
        const std::string element = argv[at];
        if (code == 1) {
            paths.push_back(element);
            continue;
        }
        // An option that takes no value, given one ("--help=x"): glibc's getopt
        // says '?', the BSD one of mingw-w64 ':'.
        const bool valueNotTaken = code == ':' && element.find('=') != std::string::npos;
        if (code == '?' || valueNotTaken || !IsWholeOption(element))
            return Usage("Unbekannte Option „" + element + "“.");
        switch (code) {
        case ':':
            if (optopt == kType)
                return Usage("--type braucht einen Symboltyp von 1 bis 14.");
            return Usage(element + " braucht einen Dateinamen.");
        case kHelp:
            result.action = CommandLine::Action::Help;
            return result;
        case kVersion:
            result.action = CommandLine::Action::Version;
            return result;
        case kType:
            if (typeGiven)
                return Usage("--type darf nur einmal angegeben werden.");
            if (!ParseType(optarg, result.symbolType))
                return Usage("Ungültiger Symboltyp „" + std::string(optarg) +
                             "“: erlaubt sind 1 bis 14.");
            typeGiven = true;
            break;
        case 'n':
            result.dryRun = true;
            break;
        case kDiff:
            result.dryRun = result.diff = true;
            break;
        case 'b':
            result.backupSuffix = optarg == nullptr ? kDefaultBackupSuffix : optarg;
            if (result.backupSuffix.empty())
                return Usage("--backup= braucht eine Endung, sonst wäre die Sicherung die "
                             "Bibliothek selbst.");
            if (const std::size_t at = result.backupSuffix.find_first_of(console::kSuffixForbidden);
                at != std::string::npos)
                return Usage("--backup braucht eine Endung ohne „" +
                             result.backupSuffix.substr(at, 1) + "“.");
            break;
        case 'o':
            if (outputGiven)
                return Usage("--output darf nur einmal angegeben werden.");
            if (*optarg == '\0')
                return Usage("Der Dateiname nach --output ist leer.");
            result.outputPath = optarg;
            outputGiven = true;
            break;
        }
    }
    // After "--".
    for (int i = optind; i < argc; ++i)
        paths.emplace_back(argv[i]);
    if (paths.size() != 2)
        return Usage("Es werden genau zwei Dateien erwartet: BIBLIOTHEK und ZUSATZDATEI.");
    if (paths[0].empty())
        return Usage("Der Name der BIBLIOTHEK ist leer.");
    if (paths[1].empty())
        return Usage("Der Name der ZUSATZDATEI ist leer.");
    if (paths[0] == "-")
        return Usage("Die Bibliothek kann nicht die Standardeingabe sein.");
    if (result.outputPath == "-" && result.diff)
        return Usage("--diff und --output - schreiben beide auf die Standardausgabe.");
    if (result.outputPath == "-" && !result.backupSuffix.empty())
        return Usage("--backup braucht eine Datei; --output - schreibt auf die "
                     "Standardausgabe.");
    result.action = CommandLine::Action::Run;
    result.libraryPath = paths[0];
    result.addPath = paths[1];
    return result;
}
