/*
 * Turns what the merge engine reports into single lines on the messages stream, each starting with
 * the program's name and, where one applies, the file it is about. ShowMessage and ShowUnresolved
 * count the lines they print, so MessageCount counts only those two; notices are never counted.
 * Most notices print at once, but the one that says the new content was kept waits in afterError_
 * until PrintAfterError. Every line goes through Print, which flushes it and clears the stream's
 * state, so one failed write does not silence the lines after it.
 */
#include "BatchServices.h"

#include "kestrin32/MergeEngine.h"
#include "kestrin32/MessageText.h"

#include <utility>

// An empty path drops the file part, giving "kestrin32-merge: text". Any other path passes through
// DisplayPath first, as in "kestrin32-merge: lib.txt: text".
std::string MessageLine(const std::string& path, const std::string& text) {
    std::string line = "kestrin32-merge: ";
    if (!path.empty())
        line += kestrin::DisplayPath(path) + ": ";
    return line + text;
}

void BatchServices::ShowMessage(const std::string& text) {
    // The engine's text has its control characters escaped before printing. The file named is the
    // add file, not the library.
    Print(MessageLine(addFile_, kestrin::EscapeControls(text)));
    ++count_;
}

void BatchServices::ShowUnresolved(const std::string& text, std::size_t addLine) {
    // The add file and the line number are joined by a colon, as "add.txt:12", before MessageLine
    // adds the program's name.
    Print(MessageLine(addFile_ + ":" + std::to_string(addLine), kestrin::EscapeControls(text)));
    ++count_;
}

void BatchServices::Notice(kestrin::RunNotice notice) {
    // Each notice prints a fixed hint against the file it concerns: the add file for encodings and
    // bare line feeds, the library for its line ends and an empty insert, and the destination for
    // owner, group and rights.
    switch (notice) {
    case kestrin::RunNotice::WaitingForOtherRun:
        Print(MessageLine("", "Die Bibliothek wird von einem anderen Lauf bearbeitet; es wird "
                              "gewartet, bis er fertig ist."));
        break;
    case kestrin::RunNotice::OtherNamesKeepOldContent:
        Print(MessageLine("", "Hinweis: Die Bibliothek hat weitere harte Links; die anderen "
                              "Namen behalten den alten Inhalt."));
        break;
    case kestrin::RunNotice::NothingInserted:
        if (type_ == kestrin::MergeEngine::kNoSymbolType)
            break; // without a type that is what was asked for
        Print(
            MessageLine(library_, "Hinweis: Kein Block des Symboltyps " + std::to_string(type_) +
                                      " enthält eine Einfügemarke mit einer Codenummer über 0; es "
                                      "wurde nichts eingefügt."));
        break;
    case kestrin::RunNotice::BareLineFeeds:
        Print(MessageLine(addFile_, "Hinweis: Ein LF ohne CR davor beendet keine Zeile; die Zeilen "
                                    "davor und danach werden eine Eintragszeile (Umwandlung mit "
                                    "unix2dos)."));
        break;
    case kestrin::RunNotice::AddFileUtf8:
        Print(MessageLine(addFile_,
                          "Hinweis: Die Zusatzdatei sieht aus wie UTF-8; Zeichen außerhalb "
                          "von ASCII kommen so als je zwei oder drei falsche Zeichen in die "
                          "Bibliothek, „ö“ etwa als „Ã¶“ (Umwandlung mit iconv -f UTF-8 -t "
                          "WINDOWS-1252)."));
        break;
    case kestrin::RunNotice::AddFileUtf8Mark:
        // iconv -f UTF-8 stops at the mark, which Windows-1252 has no place for.
        Print(MessageLine(addFile_,
                          "Hinweis: Die Zusatzdatei beginnt mit der UTF-8-Kennung EF BB BF "
                          "(BOM); der Name des ersten Eintrags beginnt so mit „ï»¿“ "
                          "(entfernen mit sed '1s/^\\xEF\\xBB\\xBF//', vor iconv)."));
        break;
    case kestrin::RunNotice::AddFileUtf16:
        PrintUtf16("UTF-16");
        break;
    case kestrin::RunNotice::AddFileUtf16LE:
        PrintUtf16("UTF-16LE");
        break;
    case kestrin::RunNotice::AddFileUtf16BE:
        PrintUtf16("UTF-16BE");
        break;
    case kestrin::RunNotice::LibraryLineFeedsOnly:
        Print(MessageLine(library_,
                          "Hinweis: Die Bibliothek hat Zeilenenden aus LF allein; sie ist so "
                          "eine einzige Zeile, in der kein Block beginnt (Umwandlung mit "
                          "unix2dos)."));
        break;
    case kestrin::RunNotice::OwnerNotKept:
        Print(MessageLine(destination_,
                          "Hinweis: Der Eigentümer ließ sich nicht übernehmen; die Datei "
                          "gehört jetzt dem aufrufenden Benutzer (Gruppe und Rechte "
                          "bleiben)."));
        break;
    case kestrin::RunNotice::GroupNotKept:
        Print(MessageLine(destination_,
                          "Hinweis: Die Gruppe ließ sich nicht übernehmen; die Datei hat "
                          "jetzt eine andere Gruppe (die Rechte bleiben)."));
        break;
    case kestrin::RunNotice::OwnerAndGroupNotKept:
        Print(MessageLine(destination_,
                          "Hinweis: Eigentümer und Gruppe ließen sich nicht übernehmen; "
                          "die Datei gehört jetzt dem aufrufenden Benutzer und hat eine "
                          "andere Gruppe (die Rechte bleiben)."));
        break;
    case kestrin::RunNotice::ModeNotKept:
        Print(MessageLine(destination_,
                          "Hinweis: Die Rechte ließen sich auf diesem Dateisystem nicht "
                          "übernehmen; die Datei hat jetzt die Rechte, die das "
                          "Dateisystem vergibt."));
        break;
    case kestrin::RunNotice::NewContentKept:
        // Stored here rather than printed, because this notice comes before the run's error and
        // belongs on the line after it. A second such notice overwrites the first.
        afterError_ =
            MessageLine(kestrin::kKeptContentName, "Hinweis: Diese Datei im aktuellen Verzeichnis "
                                                   "enthält den vollständigen neuen Inhalt; die "
                                                   "Bibliothek ist unverändert.");
        break;
    }
}

void BatchServices::PrintUtf16(const std::string& encoding) {
    // Without a mark only the byte order named converts it: "UTF-16" alone
    // takes one of the two.
    Print(MessageLine(addFile_, "Hinweis: Die Zusatzdatei sieht aus wie " + encoding +
                                    "; so kommen NUL-Bytes und überzählige Eintragszeilen in die "
                                    "Bibliothek (Umwandlung mit iconv -f " +
                                    encoding + " -t WINDOWS-1252)."));
}

void BatchServices::PrintAfterError() {
    if (!afterError_.empty())
        Print(std::exchange(afterError_, {}));
}

void BatchServices::Print(const std::string& line) {
    // Each line is flushed at once, so it is out before the run goes on.
    messages_ << line << '\n' << std::flush;
    // A failed write leaves the stream failed; the next line tries again.
    messages_.clear();
}
