#pragma once

#include "kestrin32/ChangeObserver.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

// Prints what a run changes as a unified diff (diff -u): "---" and "+++"
// naming the library, hunks with three lines of context. Lines are shown
// decoded from Windows-1252, without line ends. Holds no more than one hunk
// and its context, so a large library costs no memory.
class UnifiedDiff : public kestrin::ChangeObserver {
  public:
    static constexpr std::size_t kContext = 3;

    // out takes the diff's text piece by piece; name is the library as shown.
    UnifiedDiff(std::string name, std::function<void(const std::string&)> out);

    void Kept(std::string_view line) override;
    void Removed(std::string_view line) override;
    void Added(std::string_view line) override;
    void Finished(bool lineEnds, bool ctrlZ) override;

    bool LineEndsChanged() const noexcept { return lineEnds_; }
    bool CtrlZTailDropped() const noexcept { return ctrlZ_; }

  private:
    void Change(char sign, std::string_view line);
    void EndHunk(std::size_t trailing);

    std::string name_;
    std::function<void(const std::string&)> out_;
    bool headerDone_ = false;
    std::size_t oldLine_ = 0;        // lines of the library passed so far
    std::size_t newLine_ = 0;        // lines of the result made so far
    std::deque<std::string> before_; // context for the next hunk
    bool inHunk_ = false;
    std::size_t hunkOld_ = 0, hunkNew_ = 0;           // first lines of the hunk
    std::size_t hunkOldCount_ = 0, hunkNewCount_ = 0; // lines of each side in it
    std::vector<std::string> hunk_;                   // its lines, each with its sign
    std::vector<std::string> after_;                  // kept lines since the hunk's last change
    bool lineEnds_ = false;
    bool ctrlZ_ = false;
};
