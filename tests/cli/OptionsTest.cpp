/*
 * Runs kestrin32-merge as a child process in a fresh scratch directory and checks its exit status,
 * standard output, standard error and, for most tests, every file left in the directory. The
 * worked example from OptionsTest.h (kLibrary, kAdd, kMerged) and a few add files in other
 * encodings defined here are written anew for each run. Expected libraries come from
 * testing_support::ReferenceMerge rather than being spelled out. Accepted command lines are table
 * rows compared against kUntouched with the changes each row expects, applied through With.
 * Refused command lines must exit with 2, print the usage footer and leave every file as it was.
 * Further tests cover replacing an older backup, diff notes for changes that lines cannot show,
 * and hunk grouping checked against diff -u.
 */
#include "OptionsTest.h"

#include "ChildProcess.h"
#include "ReferenceMerge.h"
#include "TestFiles.h"
#include "kestrin32/Cp1252.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <optional>
#include <sys/stat.h>

using testing_support::ReadFile;
using testing_support::ScratchDirectory;
using testing_support::WriteFile;

namespace {

// Files in what Linux editors and PowerShell write: UTF-8, UTF-8 with a
// byte order mark, UTF-16LE with a mark and CR LF; a library with LF alone.
const std::string kUtf8Add = "Gr\xC3\xB6\xC3\x9F"
                             "e,@Alpha,1@\r\n";
// The byte order mark EF BB BF comes before the first entry name; the expected library is
// ReferenceMerge of these very bytes, so the mark is expected to land in the library unchanged,
// next to a hint.
const std::string kMarkedAdd = "\xEF\xBB\xBFGamma,@Alpha,1@\r\n";
// Builds UTF-16LE by hand: the mark FF FE, then each ASCII byte followed by a NUL, so "G" becomes
// the pair "G\0".
const std::string kPowerShellAdd = [] {
    // Constructing from a literal stops at the first NUL, which is why the NUL bytes are appended
    // pair by pair instead of being written into one literal.
    std::string bytes = "\xFF\xFE";
    // A string_view over a literal excludes its terminator, so no stray NUL pair is added at the
    // end; the braces make a two-character string, whereas parentheses would mean a count and a
    // character.
    for (const char c : std::string_view("Gamma,x\r\nDelta,y\r\n"))
        bytes += std::string{c, '\0'};
    return bytes;
}();
// With LF alone there is no CR LF, so the program finds a single line, inserts nothing and gives
// two notes; the file is still rewritten with a CR LF appended, as the row for lf.lib expects.
const std::string kLineFeedLibrary = "Symbole\n  SYMBOLTYP,3\n  DIALOG,102,20000,c\nNAME\n";

// Each run starts from these files, and a Case's expected directory defaults to them. Any row that
// writes, renames or leaves behind a file must say so through With. "bad" holds a type value that
// is not an integer.
const Files kUntouched = {{"add", kAdd},
                          {"bad", "  SYMBOLTYP,x\r\n"},
                          {"bom.add", kMarkedAdd},
                          {"lf.lib", kLineFeedLibrary},
                          {"lib", kLibrary},
                          {"one.add", kOneUnresolvedAdd},
                          {"ps.add", kPowerShellAdd},
                          {"utf8.add", kUtf8Add}};

// One row of the accepted-options table. Defaults mean exit status 0, nothing printed and the
// directory unchanged, so a row lists only what differs.
struct Case {
    const char* what = "";
    std::vector<std::string> args{};
    // Left empty, RunProgram is given a null pointer instead of text for standard input.
    std::optional<std::string> input{}; // standard input
    int exitCode = 0;
    std::string out{};
    std::string err{};
    // Compared as a whole map, so an extra file, such as a leftover temporary or an unexpected
    // backup, fails the row just as a changed one does.
    Files files = kUntouched; // every file of the directory afterwards
};

// Takes the map by value, so kUntouched itself never changes. Each entry of changes replaces or
// adds one file: With(kUntouched, {{"lib", kMerged}}) keeps the other seven files and swaps the
// content of lib.
Files With(Files files, const std::map<std::string, std::string>& changes) {
    for (const auto& [name, bytes] : changes)
        files[name] = bytes;
    return files;
}

// The line of a run whose block held no marker to take the add lines.
std::string NothingInserted(const std::string& library, int type) {
    // Expected when the chosen type has no block with a marker over 0. This happens with --type 1
    // on kLibrary, whose type-1 block does not exist, and with the LF library, which has no block
    // at all.
    return "kestrin32-merge: " + library + ": Hinweis: Kein Block des Symboltyps " +
           std::to_string(type) +
           " enthält eine Einfügemarke mit einer Codenummer über 0; es wurde nichts eingefügt.\n";
}

} // namespace

// Each option, alone and with its neighbours: what the program prints, its
// status, and every file of the directory afterwards.
TEST(OptionsTest, EachOptionDoesWhatItSays) {
    const std::string unresolved =
        "kestrin32-merge: one.add:1: Fehler : Codenummer Omega,1 nicht vorhanden!\n";
    // Row order does not matter, since each row gets its own directory. The three UTF-8 and UTF-16
    // rows expect ReferenceMerge of the raw bytes, so only a hint on standard error separates them
    // from a plain run. The backup names of 252 characters test a name whose temporary form has to
    // be shortened.
    const Case cases[] = {
        {.what = "a plain run",
         .args = {"--type", "3", "lib", "add"},
         .files = With(kUntouched, {{"lib", kMerged}})},
        {.what = "exactly one unresolved reference",
         .args = {"--type", "3", "lib", "one.add"},
         .exitCode = 3,
         .err = unresolved,
         .files = With(kUntouched, {{"lib", kMergedOne}})},
        {.what = "--dry-run", .args = {"--dry-run", "--type", "3", "lib", "add"}},
        {.what = "-n with an unresolved reference",
         .args = {"-n", "--type", "3", "lib", "one.add"},
         .exitCode = 3,
         .err = unresolved},
        {.what = "--diff on the worked example",
         .args = {"--diff", "--type", "3", "lib", "add"},
         .out = kWorkedDiff},
        {.what = "--diff with nothing to change",
         .args = {"--diff", "--type", "1", "lib", "add"},
         .err = NothingInserted("lib", 1)},
        {.what = "--diff with an unresolved reference",
         .args = {"--diff", "--type", "3", "lib", "one.add"},
         .exitCode = 3,
         .out =
             "--- lib\n+++ lib\n@@ -2,5 +2,5 @@\n   DIALOG,40,Alpha,a\n   SYMBOLTYP,3\n"
             "   DIALOG,101,Alpha,b\n-  DIALOG,102,20000,c\n+  DIALOG,102,Gamma,101,ERROR\n NAME\n",
         .err = unresolved},
        {.what = "-b",
         .args = {"-b", "--type", "3", "lib", "add"},
         .files = With(kUntouched, {{"lib", kMerged}, {"lib~", kLibrary}})},
        {.what = "--backup=.alt",
         .args = {"--backup=.alt", "--type", "3", "lib", "add"},
         .files = With(kUntouched, {{"lib", kMerged}, {"lib.alt", kLibrary}})},
        {.what = "the longest legal backup name, its temporary name shortened",
         .args = {"--backup=" + std::string(252, 'x'), "--type", "3", "lib", "add"},
         .files = With(kUntouched, {{"lib", kMerged}, {"lib" + std::string(252, 'x'), kLibrary}})},
        {.what = "--backup with a dry run writes no backup",
         .args = {"-b", "-n", "--type", "3", "lib", "add"}},
        {.what = "a dry run takes the longest legal backup name",
         .args = {"-n", "--backup=" + std::string(252, 'x'), "--type", "3", "lib", "add"}},
        {.what = "--output to a new file",
         .args = {"--output", "neu", "--type", "3", "lib", "add"},
         .files = With(kUntouched, {{"neu", kMerged}})},
        {.what = "--output with a dry run makes no file",
         .args = {"-n", "-o", "neu", "--type", "3", "lib", "add"}},
        {.what = "--backup of an output that is not there yet: nothing to keep",
         .args = {"-b", "-o", "neu", "--type", "3", "lib", "add"},
         .files = With(kUntouched, {{"neu", kMerged}})},
        {.what = "--output=FILE",
         .args = {"--output=neu", "--type", "3", "lib", "add"},
         .files = With(kUntouched, {{"neu", kMerged}})},
        {.what = "-oFILE, joined",
         .args = {"-oneu", "--type", "3", "lib", "add"},
         .files = With(kUntouched, {{"neu", kMerged}})},
        {.what = "-o=FILE names the file =FILE",
         .args = {"-o=neu", "--type", "3", "lib", "add"},
         .files = With(kUntouched, {{"=neu", kMerged}})},
        {.what = "a value is the next word even when it looks like an option",
         .args = {"-o", "-n", "--type", "3", "lib", "add"},
         .files = With(kUntouched, {{"-n", kMerged}})},
        {.what = "options after and between the files",
         .args = {"lib", "-o", "neu", "add", "--type=3"},
         .files = With(kUntouched, {{"neu", kMerged}})},
        {.what = "--backup without a suffix, the last backup option counts",
         .args = {"--backup=.alt", "--backup", "--type", "3", "lib", "add"},
         .files = With(kUntouched, {{"lib", kMerged}, {"lib~", kLibrary}})},
        {.what = "--output to the library itself",
         .args = {"-o", "lib", "--type", "3", "lib", "add"},
         .files = With(kUntouched, {{"lib", kMerged}})},
        {.what = "- reads the add file from standard input",
         .args = {"--type", "3", "lib", "-"},
         .input = kAdd,
         .files = With(kUntouched, {{"lib", kMerged}})},
        {.what = "an add file in UTF-8 goes in as it is, with a hint",
         .args = {"--type", "3", "lib", "utf8.add"},
         .err = "kestrin32-merge: utf8.add: Hinweis: Die Zusatzdatei sieht aus wie UTF-8; Zeichen "
                "außerhalb von ASCII kommen so als je zwei oder drei falsche Zeichen in die "
                "Bibliothek, "
                "„ö“ etwa als „Ã¶“ (Umwandlung mit iconv -f UTF-8 -t WINDOWS-1252).\n",
         .files = With(kUntouched,
                       {{"lib", testing_support::ReferenceMerge(kLibrary, kUtf8Add, 3).library}})},
        {.what = "an add file with a UTF-8 byte order mark",
         .args = {"--type", "3", "lib", "bom.add"},
         .err = "kestrin32-merge: bom.add: Hinweis: Die Zusatzdatei beginnt mit der UTF-8-Kennung "
                "EF BB "
                "BF (BOM); der Name des ersten Eintrags beginnt so mit „ï»¿“ (entfernen mit sed "
                "'1s/^\\xEF\\xBB\\xBF//', vor iconv).\n",
         .files =
             With(kUntouched,
                  {{"lib", testing_support::ReferenceMerge(kLibrary, kMarkedAdd, 3).library}})},
        {.what = "an add file from PowerShell, its hint instead of the one for LF",
         .args = {"--type", "3", "lib", "ps.add"},
         .err =
             "kestrin32-merge: ps.add: Hinweis: Die Zusatzdatei sieht aus wie UTF-16; so kommen "
             "NUL-Bytes und überzählige Eintragszeilen in die Bibliothek (Umwandlung mit iconv -f "
             "UTF-16 -t WINDOWS-1252).\n",
         .files =
             With(kUntouched,
                  {{"lib", testing_support::ReferenceMerge(kLibrary, kPowerShellAdd, 3).library}})},
        {.what = "a library with LF line ends",
         .args = {"--type", "3", "lf.lib", "add"},
         .err =
             NothingInserted("lf.lib", 3) +
             "kestrin32-merge: lf.lib: Hinweis: Die Bibliothek hat Zeilenenden aus LF allein; sie "
             "ist so eine einzige Zeile, in der kein Block beginnt (Umwandlung mit unix2dos).\n",
         .files = With(kUntouched, {{"lf.lib", kLineFeedLibrary + "\r\n"}})},
        {.what = "a missing library is named",
         .args = {"--type", "3", "nichtda.lib", "add"},
         .exitCode = 1,
         .err = "kestrin32-merge: nichtda.lib: Datei nicht gefunden.\n"},
        {.what = "a missing add file is named",
         .args = {"--type", "3", "lib", "nichtda.add"},
         .exitCode = 1,
         .err = "kestrin32-merge: nichtda.add: Datei nicht gefunden.\n"},
        {.what = "a bad number names the library",
         .args = {"--type", "3", "bad", "add"},
         .exitCode = 1,
         .err = "kestrin32-merge: bad: 'x' ist kein gültiger Integerwert.\n"},
        {.what = "the library as its own add file",
         .args = {"--type", "3", "lib", "lib"},
         .exitCode = 1,
         .err = "kestrin32-merge: lib: Die Zusatzdatei ist die Bibliothek selbst.\n"},
        {.what = "the library under another path as its add file",
         .args = {"--type", "3", "lib", "./lib"},
         .exitCode = 1,
         .err = "kestrin32-merge: ./lib: Die Zusatzdatei ist die Bibliothek selbst.\n"},
        {.what = "-o - writes the result to standard output, the library only read",
         .args = {"-o", "-", "--type", "3", "lib", "add"},
         .out = kMerged},
        {.what = "-n -o - writes nothing", .args = {"-n", "-o", "-", "--type", "3", "lib", "add"}},
        {.what = "a file named - is written as ./-",
         .args = {"-o", "./-", "--type", "3", "lib", "add"},
         .files = With(kUntouched, {{"-", kMerged}})},
        {.what = "an output that is a pipe by name is no file",
         .args = {"-o", "/dev/stdout", "--type", "3", "lib", "add"},
         .exitCode = 1,
         .err = "kestrin32-merge: /dev/stdout: Dateizugriff verweigert.\n"},
        {.what = "a library that is a pipe by name is no file",
         .args = {"--type", "3", "/dev/stdin", "add"},
         .input = kAdd,
         .exitCode = 1,
         .err = "kestrin32-merge: /dev/stdin: Dateizugriff verweigert.\n"},
        {.what = "an output in a missing directory is named",
         .args = {"-o", "fehlt/neu", "--type", "3", "lib", "add"},
         .exitCode = 1,
         // Windows' own number for a missing directory on the way is 3.
         .err = testing_support::PosixSystem()
                    ? "kestrin32-merge: fehlt/neu: Datei nicht gefunden.\n"
                    : "kestrin32-merge: fehlt/neu: Ungültiger Dateiname.\n"},
    };
    // SCOPED_TRACE puts the row's description into every failure that follows, so a failed
    // expectation names its row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows that name /dev/stdin or /dev/stdout are recognised by their argument prefix alone.
        const auto posixName = [](const std::string& arg) { return arg.starts_with("/dev/"); };
        if (!testing_support::PosixSystem() && std::ranges::any_of(c.args, posixName)) {
            // Not gtest's "[  SKIPPED ]", which would make ctest take the whole test as skipped.
            std::cout << "row skipped: " << c.what << ": /dev names are POSIX's\n";
            continue;
        }
        // A new directory per row keeps a file written by one row, such as lib~ or neu, out of the
        // next row's listing.
        ScratchDirectory dir;
        for (const auto& [name, bytes] : kUntouched)
            WriteFile(dir / name, bytes);
        // The pointer refers to the value inside the row's optional, which outlives the call; a
        // row without input passes a null pointer.
        const auto result = testing_support::RunProgram(KESTRIN32_MERGE, c.args, dir.Path(),
                                                        c.input ? &*c.input : nullptr);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        // The directory is read back into a map so that files created, removed or changed by the
        // run all show up in one comparison.
        Files files;
        for (const std::string& name : testing_support::ListDirectory(dir.Path()))
            files[name] = ReadFile(dir / name);
        EXPECT_EQ(files, c.files);
    }
}

// What the command line may not say, and the one problem named for it: the
// first on the line, in the order the words stand. Whole options only, as
// the front has always taken them: no prefix of a long option, no bundle of
// short ones.
TEST(OptionsTest, EachRefusedFormNamesItsProblem) {
    // Each pair is a command line and the one problem it must name. Judging from the rows, option
    // problems come before file problems: "lib add extra --frobnicate" names the unknown option,
    // not the third file. Among options, the first word counts: "--backup=/ --type 0" names the
    // backup suffix, and the reverse order names the type. A value is always the next word, so
    // "--type --help" is a bad type, and after "--" the word --help is a file.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"lib"}, "Es werden genau zwei Dateien erwartet: BIBLIOTHEK und ZUSATZDATEI."},
        {{"--backup", ".alt", "lib", "add"},
         "Es werden genau zwei Dateien erwartet: BIBLIOTHEK und ZUSATZDATEI."},
        {{"--", "--help"}, "Es werden genau zwei Dateien erwartet: BIBLIOTHEK und ZUSATZDATEI."},
        {{"-o", "lib", "add"},
         "Es werden genau zwei Dateien erwartet: BIBLIOTHEK und ZUSATZDATEI."},
        {{"lib", ""}, "Der Name der ZUSATZDATEI ist leer."},
        {{"", "add"}, "Der Name der BIBLIOTHEK ist leer."},
        {{"-", "add"}, "Die Bibliothek kann nicht die Standardeingabe sein."},
        {{"--diff", "-o", "-", "lib", "add"},
         "--diff und --output - schreiben beide auf die Standardausgabe."},
        {{"-b", "-o", "-", "lib", "add"},
         "--backup braucht eine Datei; --output - schreibt auf die Standardausgabe."},
        {{"--type", "0", "lib", "add"}, "Ungültiger Symboltyp „0“: erlaubt sind 1 bis 14."},
        {{"--type=", "lib", "add"}, "Ungültiger Symboltyp „“: erlaubt sind 1 bis 14."},
        {{"--type", "+3", "lib", "add"}, "Ungültiger Symboltyp „+3“: erlaubt sind 1 bis 14."},
        {{"--type", "--help", "lib", "add"},
         "Ungültiger Symboltyp „--help“: erlaubt sind 1 bis 14."},
        {{"lib", "add", "--type"}, "--type braucht einen Symboltyp von 1 bis 14."},
        {{"--type", "1", "--type"}, "--type braucht einen Symboltyp von 1 bis 14."},
        {{"--type=1", "--type", "0", "lib", "add"}, "--type darf nur einmal angegeben werden."},
        {{"lib", "add", "-o"}, "-o braucht einen Dateinamen."},
        {{"lib", "add", "--output"}, "--output braucht einen Dateinamen."},
        {{"-o", "a", "-o"}, "-o braucht einen Dateinamen."},
        {{"-oa", "--output", "", "lib", "add"}, "--output darf nur einmal angegeben werden."},
        {{"--output=", "lib", "add"}, "Der Dateiname nach --output ist leer."},
        {{"-o", "", "lib", "add"}, "Der Dateiname nach --output ist leer."},
        {{"--backup=", "lib", "add"},
         "--backup= braucht eine Endung, sonst wäre die Sicherung die Bibliothek selbst."},
        {{"--backup=x/y", "lib", "add"}, "--backup braucht eine Endung ohne „/“."},
        {{"--typ", "3", "lib", "add"}, "Unbekannte Option „--typ“."},
        {{"--out=neu", "lib", "add"}, "Unbekannte Option „--out=neu“."},
        {{"--d", "lib", "add"}, "Unbekannte Option „--d“."},
        {{"--ver"}, "Unbekannte Option „--ver“."},
        {{"--typeX", "lib", "add"}, "Unbekannte Option „--typeX“."},
        {{"--dry-run=x", "lib", "add"}, "Unbekannte Option „--dry-run=x“."},
        {{"--help=x"}, "Unbekannte Option „--help=x“."},
        {{"-nb", "lib", "add"}, "Unbekannte Option „-nb“."},
        {{"-no", "neu", "lib", "add"}, "Unbekannte Option „-no“."},
        {{"-b.alt", "lib", "add"}, "Unbekannte Option „-b.alt“."},
        {{"-type", "3", "lib", "add"}, "Unbekannte Option „-type“."},
        {{"-W", "type", "lib", "add"}, "Unbekannte Option „-W“."},
        {{"-:", "lib", "add"}, "Unbekannte Option „-:“."},
        {{"--=x", "lib", "add"}, "Unbekannte Option „--=x“."},
        {{"--frobnicate", "--help"}, "Unbekannte Option „--frobnicate“."},
        {{"lib", "add", "extra", "--frobnicate"}, "Unbekannte Option „--frobnicate“."},
        {{"lib", "", "--type", "0"}, "Ungültiger Symboltyp „0“: erlaubt sind 1 bis 14."},
        {{"--backup=/", "--type", "0"}, "--backup braucht eine Endung ohne „/“."},
        {{"--type", "0", "--backup=/"}, "Ungültiger Symboltyp „0“: erlaubt sind 1 bis 14."},
        {{"-o", "a", "-o", "b", "--type", "1", "--type", "2"},
         "--output darf nur einmal angegeben werden."},
        {{"--type", "1", "--type", "2", "-o", "a", "-o", "b"},
         "--type darf nur einmal angegeben werden."},
    };
    // Each case runs in its own directory, so a refused run that wrote a file would be caught by
    // the comparison below.
    for (const auto& [args, problem] : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        ScratchDirectory dir;
        for (const auto& [name, bytes] : kUntouched)
            WriteFile(dir / name, bytes);
        const auto result = testing_support::RunProgram(KESTRIN32_MERGE, args, dir.Path());
        // Exit status 2 separates a refused command line from a run that failed (1) or that left
        // references unresolved (3).
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.out, "");
        // The problem line is followed by exactly two lines, usage and where to find more, and
        // nothing goes to standard output.
        EXPECT_EQ(result.err,
                  "kestrin32-merge: " + problem + "\n" +
                      "Aufruf: kestrin32-merge [OPTION]... [--type N] BIBLIOTHEK ZUSATZDATEI\n"
                      "Mehr mit: kestrin32-merge --help\n");
        Files files;
        for (const std::string& name : testing_support::ListDirectory(dir.Path()))
            files[name] = ReadFile(dir / name);
        EXPECT_EQ(files, kUntouched);
    }
}

// An existing lib~ must be replaced by the library as it was before the merge, carry the library's
// mode and leave no temporary file behind.
TEST(OptionsTest, ABackupReplacesAnOlderOneAndKeepsTheMode) {
    ScratchDirectory dir;
    WriteFile(dir / "lib", kLibrary);
    WriteFile(dir / "add", kAdd);
    WriteFile(dir / "lib~", "ein altes Backup");
    // Windows keeps a read-only flag, no mode.
    const bool modes = testing_support::PosixSystem();
    if (modes) {
        // The mode is set on the library before the run, so a backup with 0640 must have taken it
        // from the library and not from the older lib~ or the umask.
        ASSERT_EQ(::chmod((dir / "lib").c_str(), 0640), 0);
    }
    const auto result = testing_support::RunProgram(
        KESTRIN32_MERGE, {"-b", "--type", "3", "lib", "add"}, dir.Path());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadFile(dir / "lib~"), kLibrary);
    EXPECT_EQ(ReadFile(dir / "lib"), kMerged);
    if (modes) {
        struct stat st {};
        ASSERT_EQ(::stat((dir / "lib~").c_str(), &st), 0);
        // The mask 07777 keeps the permission and special bits and drops the file-type bits that
        // st_mode also holds.
        EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
    // Exactly three names: the backup took the old lib~'s place, and no temporary file or second
    // backup remains.
    EXPECT_EQ(testing_support::ListDirectory(dir.Path()),
              (std::vector<std::string>{"add", "lib", "lib~"}));
}

// A library that changes only in its line ends or loses a Ctrl-Z tail: the
// diff has no lines to show and says so in one line.
TEST(OptionsTest, DiffSaysWhatLinesCannotShow) {
    // None of these libraries has a type-3 block with a marker, so nothing is inserted. The rows
    // test a missing final line end, a lone CR, text after Ctrl-Z, a lone CR together with Ctrl-Z,
    // and a library already in CR LF that needs no note.
    const std::pair<std::string, std::string> cases[] = {
        {"  SYMBOLTYP,1\r\nNAME", "kestrin32-merge: lib: Die Zeilenenden werden zu CR LF.\n"},
        {"  SYMBOLTYP,1\rNAME\r\n", "kestrin32-merge: lib: Die Zeilenenden werden zu CR LF.\n"},
        {"  SYMBOLTYP,1\r\n\x1Arest", "kestrin32-merge: lib: Der Text ab Strg+Z entfällt.\n"},
        {"A\rB\x1A", "kestrin32-merge: lib: Die Zeilenenden werden zu CR LF, und der Text ab "
                     "Strg+Z entfällt.\n"},
        {"  SYMBOLTYP,1\r\nNAME\r\n", ""},
    };
    for (const auto& [library, err] : cases) {
        ScratchDirectory dir;
        WriteFile(dir / "lib", library);
        WriteFile(dir / "add", kAdd);
        const auto result = testing_support::RunProgram(
            KESTRIN32_MERGE, {"--diff", "--type", "3", "lib", "add"}, dir.Path());
        // Exit status 0 and an empty standard output: the only changes are ones a line diff cannot
        // show, and --diff leaves the library file as it was.
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, NothingInserted("lib", 3) + err);
        EXPECT_EQ(ReadFile(dir / "lib"), library);
    }
}

// Two changes with up to twice the three lines of context between them share
// a hunk, as in diff -u, which the hunks are compared with.
TEST(OptionsTest, DiffHunksAreThoseOfDiffU) {
    // Skipped elsewhere because the expected hunks come from /usr/bin/diff.
    if (!testing_support::PosixSystem())
        GTEST_SKIP() << "compares with /usr/bin/diff, a POSIX program";
    // The unchanged lines between the two marker lines are NAME, between−2 lines of x, and the
    // second SYMBOLTYP, which makes between lines in all. With three lines of context, 5 and 6 are
    // at or below the limit of 6 and give one hunk, while 7 gives two.
    for (const int between : {5, 6, 7}) {
        SCOPED_TRACE(between);
        std::string library = "  SYMBOLTYP,3\r\n  DIALOG,1,20000,\r\nNAME\r\n";
        for (int i = 0; i < between - 2; ++i)
            library += "  DIALOG,9,x" + std::to_string(i) + ",\r\n";
        library += "  SYMBOLTYP,3\r\n  DIALOG,2,20000,\r\n";
        // Five lines after the second marker give more than three lines of trailing context, so
        // the last hunk ends at its context and not at the end of the file.
        for (int i = 0; i < 5; ++i)
            library += "  DIALOG,9,y" + std::to_string(i) + ",\r\n";
        ScratchDirectory dir;
        WriteFile(dir / "lib", library);
        WriteFile(dir / "add", "A\r\n");
        const auto diff = testing_support::RunProgram(
            KESTRIN32_MERGE, {"--diff", "--type", "3", "lib", "add"}, dir.Path());
        ASSERT_EQ(diff.exitCode, 0) << diff.err;

        // A real merge writes the result into lib, giving diff -u the same new text that --diff
        // described.
        ASSERT_EQ(
            testing_support::RunProgram(KESTRIN32_MERGE, {"--type", "3", "lib", "add"}, dir.Path())
                .exitCode,
            0);
        // The expected diff texts hold no CR, so diff -u is given both libraries without CRs to
        // make its lines comparable with the program's.
        const auto withoutCr = [](std::string text) {
            std::erase(text, '\r');
            return text;
        };
        WriteFile(dir / "alt", withoutCr(library));
        WriteFile(dir / "neu", withoutCr(ReadFile(dir / "lib")));
        const auto expected =
            testing_support::RunProgram("/usr/bin/diff", {"-u", "alt", "neu"}, dir.Path());
        // diff exits with 1 only when the files differ; 0 or 2 would leave nothing meaningful to
        // compare.
        ASSERT_EQ(expected.exitCode, 1);
        // Everything before the first hunk is cut off, because diff -u's header names alt and neu
        // with timestamps while the program names lib.
        const auto hunks = [](const std::string& text) { return text.substr(text.find("\n@@")); };
        EXPECT_EQ(hunks(diff.out), hunks(expected.out));
    }
}
