/*
 * Tests of the kestrin32-merge program, run as a separate process in a scratch directory. Each
 * test writes a library and an add file, runs the program with arguments through the fixture's Run
 * or through RunProgram, then checks the exit status, the exact text on standard error and the
 * library's bytes afterwards. One test compares the program with the reference model
 * ReferenceMerge on random cases. The others cover usage errors, help and version output, hard
 * links, "--", escaping of control characters, notices for runs that insert nothing, and the
 * add-file line named by each unresolved reference. The statuses checked are 0 (done), 1 (error),
 * 2 (wrong usage) and 3 (done with unresolved references).
 */
#include "CliTest.h"
#include "ModelCases.h"
#include "ReferenceMerge.h"

#include <random>

using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::ScratchDirectory;
using testing_support::WriteFile;

TEST_F(CliTest, ShippedExampleRunsCleanly) {
    // The shipped examples are copied into the scratch directory first, because the run rewrites
    // its library in place and the originals must stay as they are.
    WriteFile(dir / "Beispiel.lib", ReadFile(KESTRIN32_EXAMPLES "/Beispiel.lib"));
    WriteFile(dir / "Beispiel.add", ReadFile(KESTRIN32_EXAMPLES "/Beispiel.add"));
    const auto result = Run({"--type", "3", "Beispiel.lib", "Beispiel.add"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ReadFile(dir / "Beispiel.lib"), "  SYMBOLTYP,2\r\n  DIALOG,40,Alpha,a\r\nNAME\r\n"
                                              "  SYMBOLTYP,3\r\n  DIALOG,101,Alpha,b\r\n"
                                              "  DIALOG,102,Beta,q\r\n  DIALOG,103,alpha,r\r\n"
                                              "  DIALOG,104,Gamma,103,102,x\r\n"
                                              "  DIALOG,106,Delta,101\r\nNAME\r\n");
}

// Each build of the program, on Linux and on Windows, does on the model's
// cases what the model does: the same bytes, the same status, one line for
// each reference not found.
TEST_F(CliTest, TheProgramAgreesWithTheModel) {
    // A fixed seed draws the same cases on every run of the test, so a failing case comes back
    // until it is dealt with.
    std::mt19937 random(2028);
    // Under Wine a start of the program takes some 0.2 s: fewer cases there.
    const int runs = testing_support::PosixSystem() ? 300 : 60;
    for (int run = 0; run < runs; ++run) {
        const auto [library, add, type] = testing_support::RandomCase(random);
        WriteFile(dir / "lib", library);
        WriteFile(dir / "add", add);
        std::vector<std::string> args = {"lib", "add"};
        // Only a positive type becomes an option, and it goes before the two names; any other type
        // from RandomCase means a run without --type.
        if (type > 0)
            args.insert(args.begin(), "--type=" + std::to_string(type));
        const auto result = Run(args);
        // Without --type no type is chosen; 0 cannot be chosen here.
        const auto model = testing_support::ReferenceMerge(library, add, type > 0 ? type : -1);
        SCOPED_TRACE("type " + std::to_string(type) + "\nlibrary:\n" + library + "\nadd:\n" + add +
                     "\nerr:\n" + result.err);
        // Each match is counted once: the next search starts one byte after the last hit. Two
        // error lines that each hold the phrase give 2, and other notices on standard error are
        // not counted.
        std::size_t unresolved = 0;
        for (auto at = result.err.find(": Fehler : Codenummer "); at != std::string::npos;
             at = result.err.find(": Fehler : Codenummer ", at + 1))
            ++unresolved;
        // When the model meets a text that is no integer, only two things are checked: the program
        // must end with status 1 and leave the library byte for byte as it was.
        if (model.conversionError) {
            ASSERT_EQ(result.exitCode, 1);
            ASSERT_EQ(ReadFile(dir / "lib"), library);
            continue;
        }
        ASSERT_EQ(ReadFile(dir / "lib"), model.library);
        ASSERT_EQ(unresolved, model.messages.size());
        // Status 3 follows from at least one unresolved reference; a run with none must end with
        // 0.
        ASSERT_EQ(result.exitCode, model.messages.empty() ? 0 : 3);
    }
}

TEST_F(CliTest, UnresolvedReferencesArePrintedInOrderAndExitThree) {
    // The add line's first reference, @\xE4rger,1@, matches the entry Ärger with code 5 because
    // keys are compared after case folding. There is no second Ärger and no entry named \x80, so
    // the marker at 9 becomes "N,5,ERROR,ERROR". The messages show 0xC4 and 0x80 converted from
    // Windows-1252 to UTF-8, as Ä and €.
    WriteFile(dir / "lib", "  SYMBOLTYP,14\r\n  DIALOG,5,\xC4rger,\r\n  DIALOG,9,20000,\r\n");
    WriteFile(dir / "add", "N,@\xE4rger,1@,@\xC4rger,2@,@\x80@\r\n");
    const auto result = Run({"--type=14", "lib", "add"});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.err, "kestrin32-merge: add:1: Fehler : Codenummer Ärger,2 nicht vorhanden!\n"
                          "kestrin32-merge: add:1: Fehler : Codenummer € nicht vorhanden!\n");
    EXPECT_EQ(ReadFile(dir / "lib"), "  SYMBOLTYP,14\r\n  DIALOG,5,\xC4rger,\r\n"
                                     "  DIALOG,9,N,5,ERROR,ERROR\r\n");
}

TEST_F(CliTest, WithoutTypeTheLibraryIsOnlyNormalised) {
    // Only CR ends a line. The lone CR gains an LF, the bare LF stays inside the line that now
    // runs on into NAME, and the Ctrl-Z ends the text, so "rest" is dropped and a final CR LF is
    // added.
    WriteFile(dir / "lib", "  SYMBOLTYP,3\r  DIALOG,9,20000,\nNAME\x1Arest");
    WriteFile(dir / "add", "A");
    const auto result = Run({"lib", "add"});
    EXPECT_EQ(result.exitCode, 0);
    // Nothing was asked for, so that nothing was inserted is not worth a line.
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ReadFile(dir / "lib"), "  SYMBOLTYP,3\r\n  DIALOG,9,20000,\nNAME\r\n");
}

TEST_F(CliTest, WrongUsageExitsTwoWithUsageText) {
    WriteFile(dir / "f", "");
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"f"},
        {"f", "f", "f"},
        {"--type", "0", "f", "f"},
        {"--type", "15", "f", "f"},
        {"--type", "3x", "f", "f"},
        {"--type=", "f", "f"},
        {"f", "f", "--type"},
        {"--type", "1", "--type", "2", "f", "f"},
        {"", "f"},
        {"f", ""},
        {"--frobnicate", "f", "f"},
        {"-o", "f", "f"},
        {"--output=", "f", "f"},
        {"-o", "a", "--output", "b", "f", "f"},
        {"--backup=", "f", "f"},
        {"--backup=x/y", "f", "f"},
        {"-", "f"},
    };
    // Each call must fail with status 2 before any file is touched; the last check confirms that f
    // is still empty.
    for (const auto& args : cases) {
        const auto result = Run(args);
        EXPECT_EQ(result.exitCode, 2) << ::testing::PrintToString(args);
        // The problem first, named by the program, then how to call it.
        const std::string first = result.err.substr(0, result.err.find('\n'));
        EXPECT_TRUE(first.starts_with("kestrin32-merge: ")) << first;
        EXPECT_EQ(result.err.substr(first.size() + 1),
                  "Aufruf: kestrin32-merge [OPTION]... [--type N] BIBLIOTHEK ZUSATZDATEI\n"
                  "Mehr mit: kestrin32-merge --help\n");
        EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(ReadFile(dir / "f"), "");
}

TEST_F(CliTest, HelpAndVersion) {
    const auto version = Run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "Kestrin32 Version 1.0.1.1\n");
    const auto help = Run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // Whole, for a wrong default or a lost line shows in no single phrase.
    EXPECT_EQ(help.out,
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
              "mit nicht aufgelösten Verweisen, 128 + n beendet durch das Signal n.\n");
    EXPECT_EQ(help.err, "");
}

// Replacing the library gives its name a new file; its other names keep the
// old one, and the run says so. An output leaves the library as it is.
TEST_F(CliTest, ALibraryWithOtherHardLinksSaysTheyKeepTheOldContent) {
    const std::string library = "  SYMBOLTYP,1\r\n  DIALOG,9,20000,\r\n";
    const std::string merged = "  SYMBOLTYP,1\r\n  DIALOG,9,A\r\n";
    const struct {
        std::vector<std::string> args;
        std::string err, written;
    } cases[] = {
        {{"--type", "1", "lib", "add"},
         "kestrin32-merge: Hinweis: Die Bibliothek hat weitere harte Links; die anderen Namen "
         "behalten den alten Inhalt.\n",
         "lib"},
        {{"-o", "neu", "--type", "1", "lib", "add"}, "", "neu"},
    };
    // Each case gets its own ScratchDirectory, so the link made for one case cannot be met by the
    // other.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        ScratchDirectory here;
        WriteFile(here / "lib", library);
        WriteFile(here / "add", "A\r\n");
        // The link is a second name of the library's file. After the run it must still hold the
        // old bytes, whether the library was replaced (first case) or only read because -o sent
        // the result to neu (second case, where no notice is given).
        testing_support::MakeHardLink(here / "lib", here / "link");
        const auto result =
            RunProgram(KESTRIN32_MERGE, c.args, here.Path(), nullptr, testing_support::kHangLimit);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(ReadFile(here / c.written), merged);
        EXPECT_EQ(ReadFile(here / "link"), library);
    }
}

TEST_F(CliTest, DashDashEndsOptions) {
    WriteFile(dir / "--type", "  SYMBOLTYP,1\r\n  DIALOG,3,20000,\r\n");
    WriteFile(dir / "add", "A");
    // After "--", "--type" is read as the library's name. That file is rewritten: the marker with
    // code 3 is replaced by the entry A.
    const auto result = Run({"--type", "1", "--", "--type", "add"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadFile(dir / "--type"), "  SYMBOLTYP,1\r\n  DIALOG,3,A\r\n");
}

// Every message is one line, whatever bytes the files hold.
TEST_F(CliTest, ControlCharactersInMessagesAreEscaped) {
    const std::pair<std::string, std::string> cases[] = {
        {"N,@a\nb,1@", "Fehler : Codenummer a\\nb,1 nicht vorhanden!\n"},
        {"N,@\x1b[2J,1@", "Fehler : Codenummer \\x1b[2J,1 nicht vorhanden!\n"},
        {std::string("N,@a\0b\tc\x7f@", 10),
         "Fehler : Codenummer a\\x00b\\tc\\x7f nicht vorhanden!\n"},
        {"N,@\x9d\x81@", "Fehler : Codenummer \\u009d\\u0081 nicht vorhanden!\n"},
        {"N,@a\xe4@", "Fehler : Codenummer a\xc3\xa4 nicht vorhanden!\n"}, // printable stays
    };
    for (const auto& [addLine, err] : cases) {
        WriteFile(dir / "lib", "  SYMBOLTYP,1\r\n  DIALOG,9,20000,\r\n");
        WriteFile(dir / "add", addLine + "\r\n");
        const auto result = Run({"--type", "1", "lib", "add"});
        EXPECT_EQ(result.exitCode, 3);
        // An add line that holds an LF also triggers the notice about a bare LF, and that notice
        // comes before the error line.
        const std::string lineFeed =
            addLine.find('\n') == std::string::npos
                ? ""
                : "kestrin32-merge: add: Hinweis: Ein LF ohne CR davor beendet keine Zeile; die "
                  "Zeilen davor und danach werden eine Eintragszeile (Umwandlung mit unix2dos).\n";
        EXPECT_EQ(result.err, lineFeed + "kestrin32-merge: add:1: " + err);
    }

    // A library with LF line ends: the bad number runs into the next line.
    WriteFile(dir / "lib", "  SYMBOLTYP,x\n  DIALOG,1,a,\n");
    const auto result = Run({"--type", "1", "lib", "add"});
    // A bad number ends the run with status 1, and the message names the library. The text up to
    // the next comma, including the LF, is shown with the LF escaped.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "kestrin32-merge: lib: 'x\\n  DIALOG' ist kein gültiger Integerwert.\n");

    // A file name is the user's, but still one line; the C1 controls are
    // escaped up to their last, U+009F.
    const std::pair<std::string, std::string> names[] = {
        {"a\xC2\x80", "a\\u0080"}, {"a\xC2\x9F", "a\\u009f"}, {"a\xC2\xA0", "a\xC2\xA0"}};
    for (const auto& [name, shown] : names) {
        // None of these names exists, so each run fails with "Datei nicht gefunden" and shows the
        // name with U+0080 to U+009F escaped; U+00A0 stays as it is.
        const auto missing = Run({"--type", "1", name, "add"});
        EXPECT_EQ(missing.err, "kestrin32-merge: " + shown + ": Datei nicht gefunden.\n");
    }
    const auto usage = Run({"--type", "1", "--bad\noption", "lib", "add"});
    EXPECT_EQ(usage.exitCode, 2);
    // Only the first line is compared, since the usage lines follow it; the LF in the option's
    // name is escaped inside the German quotes.
    EXPECT_EQ(usage.err.substr(0, usage.err.find('\n') + 1),
              "kestrin32-merge: Unbekannte Option „--bad\\noption“.\n");
}

// A run that takes no add line, or reads an add file as one line, says so
// in one line and ends as it would have; the library is rewritten as always.
TEST_F(CliTest, RunsThatInsertNothingSaySo) {
    const std::string nothing = "kestrin32-merge: lib: Hinweis: Kein Block des Symboltyps 3 "
                                "enthält eine Einfügemarke mit einer Codenummer über 0; es wurde "
                                "nichts eingefügt.\n";
    const struct {
        const char* what;
        std::string library, add, err, result;
    } cases[] = {
        {"the marker was used up", "  SYMBOLTYP,3\r\n  DIALOG,5,A,\r\n", "B", nothing,
         "  SYMBOLTYP,3\r\n  DIALOG,5,A,\r\n"},
        {"no block of the type", "  SYMBOLTYP,2\r\n  DIALOG,5,20000,\r\n", "B", nothing,
         "  SYMBOLTYP,2\r\n  DIALOG,5,20000,\r\n"},
        {"a marker code of 0", "  SYMBOLTYP,3\r\n  DIALOG,0,20000,\r\n", "B", nothing,
         "  SYMBOLTYP,3\r\n"},
        {"no comma after 20000", "  SYMBOLTYP,3\r\n  DIALOG,5,20000\r\n", "B", nothing,
         "  SYMBOLTYP,3\r\n  DIALOG,5,20000\r\n"},
        {"the marker in a later block of the type",
         "  SYMBOLTYP,3\r\nNAME\r\n  SYMBOLTYP,3\r\n  DIALOG,5,20000,\r\n", "B", "",
         "  SYMBOLTYP,3\r\nNAME\r\n  SYMBOLTYP,3\r\n  DIALOG,5,B\r\n"},
        {"an add file with LF line ends", "  SYMBOLTYP,3\r\n  DIALOG,5,20000,\r\n", "B\nC\n",
         "kestrin32-merge: add: Hinweis: Ein LF ohne CR davor beendet keine Zeile; die Zeilen "
         "davor und danach werden eine Eintragszeile (Umwandlung mit unix2dos).\n",
         "  SYMBOLTYP,3\r\n  DIALOG,5,B\nC\n\r\n"},
    };
    for (const auto& c : cases) {
        WriteFile(dir / "lib", c.library);
        WriteFile(dir / "add", c.add);
        // The dry run comes first, so both runs read the unchanged files; the dry run must give
        // the same status and messages, and the library is checked only after the real run.
        for (const char* preview : {"-n", ""}) {
            std::vector<std::string> args{"--type", "3", "lib", "add"};
            if (*preview)
                args.insert(args.begin(), preview);
            const auto result = Run(args);
            EXPECT_EQ(result.exitCode, 0) << c.what << preview;
            EXPECT_EQ(result.err, c.err) << c.what << preview;
        }
        EXPECT_EQ(ReadFile(dir / "lib"), c.result) << c.what;
    }
}

// An unresolved reference is named by the add file and its line, standard
// input included.
TEST_F(CliTest, UnresolvedReferencesNameTheirLine) {
    WriteFile(dir / "lib", "  SYMBOLTYP,1\r\n  DIALOG,9,20000,\r\n");
    const std::string add = "A,@x,1@\r\n\r\nB,@y,1@@z,1@\r\n";
    WriteFile(dir / "add", add);
    const auto named = Run({"--type", "1", "-n", "lib", "add"});
    EXPECT_EQ(named.exitCode, 3);
    EXPECT_EQ(named.err, "kestrin32-merge: add:1: Fehler : Codenummer x,1 nicht vorhanden!\n"
                         "kestrin32-merge: add:3: Fehler : Codenummer y,1 nicht vorhanden!\n"
                         "kestrin32-merge: add:3: Fehler : Codenummer z,1 nicht vorhanden!\n");
    // The add file is given as "-" and its bytes are passed as standard input. Errors then name
    // "Standardeingabe" with the same line numbers; only the first line of standard error is
    // compared.
    const auto piped = RunProgram(KESTRIN32_MERGE, {"--type", "1", "lib", "-"}, dir.Path(), &add);
    EXPECT_EQ(piped.exitCode, 3);
    EXPECT_EQ(piped.err.substr(0, piped.err.find('\n') + 1),
              "kestrin32-merge: Standardeingabe:1: Fehler : Codenummer x,1 nicht vorhanden!\n");
}
