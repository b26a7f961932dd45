#pragma once

#include <string>

namespace kestrin {

// What a run may tell its host besides messages; a host may say nothing.
enum class RunNotice {
    WaitingForOtherRun,      // another run holds the library; this one waits
    OtherNamesKeepOldContent // the library had further hard links
};

// What a run asks of the program that hosts it: the window shows a busy
// cursor and a modal message window; a batch front prints.
class RunServices {
  public:
    virtual ~RunServices() = default;
    // On when a run starts reading, off when it ends, errors included.
    virtual void SetBusyCursor(bool busy) = 0;
    // One unresolved reference; returns when the user has seen it. UTF-8.
    virtual void ShowMessage(const std::string& text) = 0;
    virtual void Notice(RunNotice) {}
};

} // namespace kestrin
