#include "BatchServices.h"

#include "kestrin32/MessageText.h"

void BatchServices::ShowMessage(const std::string& text) {
    Print(kestrin::EscapeControls(text));
    ++count_;
}

void BatchServices::Notice(kestrin::RunNotice notice) {
    switch (notice) {
    case kestrin::RunNotice::WaitingForOtherRun:
        Print("kestrin32-merge: Die Bibliothek wird von einem anderen Lauf bearbeitet; "
              "warte, bis er fertig ist.");
        break;
    case kestrin::RunNotice::OtherNamesKeepOldContent:
        Print("kestrin32-merge: Hinweis: Die Bibliothek hat weitere harte Links; "
              "diese Namen behalten den alten Inhalt.");
        break;
    }
}

void BatchServices::Print(const std::string& line) {
    messages_ << line << '\n' << std::flush;
    // A failed write leaves the stream failed; the next line tries again.
    messages_.clear();
}
