#pragma once

#include <cstddef>
#include <string>

namespace kestrin {

// What a run may tell its host besides messages; a host may say nothing.
enum class RunNotice {
    WaitingForOtherRun,       // another run holds the library; this one waits
    OtherNamesKeepOldContent, // the library had further hard links
    NothingInserted,          // no block of the type held an insertion marker with a code above 0
    BareLineFeeds,            // the add file holds an LF without CR before it, which ends no line
    // The replaced file's owner, group or both could not be given to the new
    // one, which has the running user's instead (the permission bits stay).
    OwnerNotKept,
    GroupNotKept,
    OwnerAndGroupNotKept,
    // The replace failed; the complete new content waits as "tmpSymLib.$$$"
    // in the current directory, the library is untouched. Comes just before
    // the run's error.
    NewContentKept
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
    // The same, for a host that can say where the reference stands: the add
    // file's line, from 1.
    virtual void ShowUnresolved(const std::string& text, std::size_t /*addLine*/) {
        ShowMessage(text);
    }
    virtual void Notice(RunNotice) {}
};

} // namespace kestrin
