#pragma once

#include <cstddef>
#include <string>

namespace kestrin {

// Where the new content waits, in the current directory, after a replace
// that failed.
inline constexpr const char* kKeptContentName = "tmpSymLib.$$$";

// What a run may tell its host besides messages; a host may say nothing.
enum class RunNotice {
    WaitingForOtherRun,       // another run holds the library; this one waits
    OtherNamesKeepOldContent, // the library had further hard links
    NothingInserted,          // no block of the type held an insertion marker with a code above 0
    BareLineFeeds,            // the add file holds an LF without CR before it, which ends no line
    // The add file looks like another encoding, whose bytes go into the
    // library as they are (see TextEncodingGuess):
    AddFileUtf8,     // UTF-8: each character beyond ASCII arrives as two or three
    AddFileUtf8Mark, // it begins with the UTF-8 byte order mark EF BB BF
    AddFileUtf16,    // UTF-16 with a byte order mark; comes without BareLineFeeds
    AddFileUtf16LE,  // UTF-16 without a mark, low byte first
    AddFileUtf16BE,  // UTF-16 without a mark, high byte first
    // The library has LFs but no CR at all: it is one line, so it has no block.
    LibraryLineFeedsOnly,
    // The replaced file's owner, group or both could not be given to the new
    // one, which has the running user's instead (the permission bits stay).
    OwnerNotKept,
    GroupNotKept,
    OwnerAndGroupNotKept,
    // The replaced file's permission bits could not be given to the new one,
    // whose file system (FAT, a share) gives modes of its own.
    ModeNotKept,
    // The replace failed; the complete new content waits as kKeptContentName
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
