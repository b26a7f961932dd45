/*
 * Parses the batch front's arguments with getopt_long, using long and short option tables built at
 * start-up from kOptions. The result is a CommandLine whose action says whether to run, show help
 * or version, or report a usage problem. Paths come back in their place among the options, so the
 * first problem on the line ends the parse with a Usage result carrying its German message. The
 * path count and the clashes between options are checked after the loop. getopt's global state
 * (opterr, optind, optarg, optopt) is set and read here.
 */
#include "CommandLine.h"

#include "Console.h"
#include "Options.h"
#include "kestrin32/RunServices.h"

#include <charconv>
#include <getopt.h>

namespace {

const std::string kUsageLine =
    "Aufruf: kestrin32-merge [OPTION]... [--type N] BIBLIOTHEK ZUSATZDATEI\n";

} // namespace

const std::string kUsageText = kUsageLine + "Mehr mit: kestrin32-merge --help\n";

std::string HelpText() {
    // The list of options comes from OptionsHelp, so it follows kOptions.
    return kUsageLine +
           "\n"
           "Fügt jede nicht leere Zeile der ZUSATZDATEI als neuen Eintrag in die\n"
           "Symbolbibliothek BIBLIOTHEK ein, an der Stelle der Einfügemarke im Block\n"
           "des Symboltyps N. Verweise der Form @Name,n@ werden durch die Codenummer\n"
           "des n-ten Eintrags dieses Namens ersetzt. Die Arbeitsdatei entsteht im\n"
           "aktuellen Verzeichnis und ersetzt am Ende die Bibliothek; kann sie das\n"
           "nicht, bleibt der neue Inhalt als " +
           kestrin::kKeptContentName +
           " stehen. Ist ZUSATZDATEI\n"
           "„-“, wird die Zusatzdatei von der Standardeingabe gelesen.\n"
           "\n"
           "Beide Dateien sind Text in Windows-1252; nur CR beendet eine Zeile.\n"
           "Dateien mit LF oder in UTF-8 vorher umwandeln (iconv, unix2dos; siehe\n"
           "man kestrin32-merge).\n"
           "\n"
           "Optionen:\n" +
           OptionsHelp() +
           "\n"
           "Rückgabewert: 0 fertig, 1 Abbruch mit Fehler, 2 falscher Aufruf, 3 fertig\n"
           "mit nicht aufgelösten Verweisen, 128 + n beendet durch das Signal n.\n";
}

namespace {

// As GNU cp --backup and sed -i~ have it.
const std::string kDefaultBackupSuffix = "~";

// What getopt_long returns for an option: its short form, or for a long
// form alone a code past every character.
int CodeOf(const Option& option) {
    // A long-only option gets 256 plus its index in kOptions; Type, the first entry, gets 256.
    // This lies above every unsigned char, so it cannot clash with a short form. OptionOf reverses
    // it by linear search and gives nullptr for any code that no option has.
    return option.shortName != '\0' ? option.shortName
                                    : 256 + static_cast<int>(&option - kOptions.data());
}

const Option* OptionOf(int code) {
    for (const Option& option : kOptions)
        if (CodeOf(option) == code)
            return &option;
    return nullptr;
}

int HasArgument(Option::Argument argument) {
    // None leaves the switch and falls to no_argument. The result is also used as a count of
    // colons for kShortOptions, since getopt.h defines no_argument, required_argument and
    // optional_argument as 0, 1 and 2.
    switch (argument) {
    case Option::Argument::None:
        break;
    case Option::Argument::Required:
        return required_argument;
    case Option::Argument::Optional:
        return optional_argument;
    }
    return no_argument;
}

const std::vector<option> kLongOptions = [] {
    // flag is nullptr, so getopt_long returns CodeOf for each option. The all-zero entry ends the
    // array, as getopt_long requires.
    std::vector<option> options;
    for (const Option& o : kOptions)
        options.push_back({o.name, HasArgument(o.argument), nullptr, CodeOf(o)});
    options.push_back({nullptr, 0, nullptr, 0});
    return options;
}();

// '-': paths come back in their place among the options, so the first
// problem on the line is the one reported; ':': getopt prints nothing and
// tells a missing value from an unknown option.
const std::string kShortOptions = [] {
    // With the present table this builds "-:nb::o:": Backup's optional value takes two colons and
    // Output's required one takes one.
    std::string options = "-:";
    for (const Option& o : kOptions)
        if (o.shortName != '\0')
            options += o.shortName + std::string(HasArgument(o.argument), ':');
    return options;
}();

// getopt_long also takes an unambiguous prefix ("--ty") and a bundle of
// short options ("-nb"); the front has only ever taken whole options, and
// a value joined to a short form ("-oneu") only where one must follow.
bool IsWholeOption(const std::string& element) {
    // A long form is compared whole, up to any '=', so "--ty" is refused even though getopt
    // accepted it.
    if (element.starts_with("--")) {
        const std::string name = element.substr(0, element.find('=')).substr(2);
        for (const Option& o : kOptions)
            if (name == o.name)
                return true;
        return false;
    }
    // A short form of two characters is whole. A longer one is whole only if its letter needs a
    // value, so "-oneu" passes as -o neu, but "-nb" and "-b.bak" are refused.
    if (element.size() == 2)
        return true;
    const Option* option = OptionOf(static_cast<unsigned char>(element[1]));
    return option != nullptr && option->argument == Option::Argument::Required;
}

// from_chars must use up the whole text and give a value from 1 to 14. "7" passes; "15", " 7" and
// "+7" fail and leave type unchanged.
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
    // action keeps its default, Usage.
    CommandLine line;
    line.problem = std::move(problem);
    return line;
}

} // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    // getopt_long takes mutable char*, so the words are copied and the program's name is put in
    // front as argv[0]. argv ends with a null pointer, as main's does, and argc leaves it out.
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
        const int code =
            getopt_long(argc, argv.data(), kShortOptions.c_str(), kLongOptions.data(), nullptr);
        if (code == -1)
            break;
        // The whole word the option came from, such as "--type=3" or "-oneu", even when the value
        // is the next word. It is used in messages and by IsWholeOption.
        const std::string element = argv[at];
        // Because the short options start with '-', getopt returns 1 for a word that is not an
        // option.
        if (code == 1) {
            paths.push_back(element);
            continue;
        }
        // An option that takes no value, given one ("--help=x"): glibc's getopt
        // says '?', the BSD one of mingw-w64 ':'.
        const bool valueNotTaken = code == ':' && element.find('=') != std::string::npos;
        if (code == '?' || valueNotTaken || !IsWholeOption(element))
            return Usage("Unbekannte Option „" + element + "“.");
        // Because the short options start with ':', a missing required value returns ':' and
        // optopt holds the option's code. That lets --type get its own message, apart from
        // --output.
        if (code == ':') {
            if (const Option* option = OptionOf(optopt); option && option->id == Option::Id::Type)
                return Usage("--type braucht einen Symboltyp von 1 bis 14.");
            return Usage(element + " braucht einen Dateinamen.");
        }
        switch (OptionOf(code)->id) {
        case Option::Id::Help:
            result.action = CommandLine::Action::Help;
            return result;
        case Option::Id::Version:
            result.action = CommandLine::Action::Version;
            return result;
        case Option::Id::Type:
            if (typeGiven)
                return Usage("--type darf nur einmal angegeben werden.");
            if (!ParseType(optarg, result.symbolType))
                return Usage("Ungültiger Symboltyp „" + std::string(optarg) +
                             "“: erlaubt sind 1 bis 14.");
            typeGiven = true;
            break;
        case Option::Id::DryRun:
            result.dryRun = true;
            break;
        case Option::Id::Diff:
            result.dryRun = result.diff = true;
            break;
        case Option::Id::Backup:
            // optarg is null when no value is joined on. A separate word after --backup is not
            // taken as its value; it becomes a path. "--backup=" gives an empty suffix, which is
            // refused below.
            result.backupSuffix = optarg == nullptr ? kDefaultBackupSuffix : optarg;
            if (result.backupSuffix.empty())
                return Usage("--backup= braucht eine Endung, sonst wäre die Sicherung die "
                             "Bibliothek selbst.");
            // The forbidden characters come from console::kSuffixForbidden, which is "/" on POSIX.
            // The message quotes the first forbidden character found.
            if (const std::size_t at = result.backupSuffix.find_first_of(console::kSuffixForbidden);
                at != std::string::npos)
                return Usage("--backup braucht eine Endung ohne „" +
                             result.backupSuffix.substr(at, 1) + "“.");
            break;
        case Option::Id::Output:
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
    // "a b c" and a single path both fail here.
    if (paths.size() != 2)
        return Usage("Es werden genau zwei Dateien erwartet: BIBLIOTHEK und ZUSATZDATEI.");
    if (paths[0].empty())
        return Usage("Der Name der BIBLIOTHEK ist leer.");
    if (paths[1].empty())
        return Usage("Der Name der ZUSATZDATEI ist leer.");
    // Only the add file may be "-".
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
