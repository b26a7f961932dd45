#pragma once

#include <string_view>

namespace kestrin {

// Sees a run's output line by line as the run makes it: what a preview of
// the run needs. Lines are the library's bytes, without their line ends.
class ChangeObserver {
  public:
    virtual ~ChangeObserver() = default;
    virtual void Kept(std::string_view line) = 0;    // a library line, written as it was
    virtual void Removed(std::string_view line) = 0; // an insertion marker
    virtual void Added(std::string_view line) = 0;   // a new entry line
    // The run is through. lineEnds: some line end of the library was not
    // CR LF (they all are afterwards); ctrlZ: the library's text ended at a
    // Ctrl-Z, and what followed it is gone.
    virtual void Finished(bool lineEnds, bool ctrlZ) = 0;
};

} // namespace kestrin
