/*
 * Kept, Removed and Added receive the result line by line, in order. Outside a hunk, only the last
 * three kept lines stay, as leading context. A change opens a hunk with them. Kept lines after a
 * change gather in after_; once there are more than six, the hunk is written with three of them
 * and the last three become the next hunk's context. Finished closes any open hunk. The header
 * comes just before the first hunk, so a run without changes writes nothing.
 */
#include "UnifiedDiff.h"

#include "kestrin32/Cp1252.h"
#include "kestrin32/MessageText.h"

namespace {

std::string Shown(std::string_view line) {
    return kestrin::EscapeControls(kestrin::Cp1252ToUtf8(line));
}

// "l,s", or "l" alone for one line, as diff -u writes a range.
std::string Range(std::size_t first, std::size_t count) {
    if (count == 1)
        return std::to_string(first);
    return std::to_string(count == 0 ? first - 1 : first) + "," + std::to_string(count);
}

} // namespace

UnifiedDiff::UnifiedDiff(std::string name, std::function<void(const std::string&)> out)
    : name_(std::move(name)), out_(std::move(out)) {}

void UnifiedDiff::Kept(std::string_view line) {
    ++oldLine_;
    ++newLine_;
    if (!inHunk_) {
        before_.emplace_back(Shown(line));
        if (before_.size() > kContext)
            before_.pop_front();
        return;
    }
    after_.emplace_back(Shown(line));
    // Far enough from the last change: the hunk ends, and what follows its
    // trailing context is the context of the next one.
    if (after_.size() > 2 * kContext) {
        EndHunk(kContext);
        before_.assign(after_.end() - kContext, after_.end());
        after_.clear();
    }
}

void UnifiedDiff::Removed(std::string_view line) {
    Change('-', line);
    ++oldLine_;
}

void UnifiedDiff::Added(std::string_view line) {
    Change('+', line);
    ++newLine_;
}

void UnifiedDiff::Change(char sign, std::string_view line) {
    if (!inHunk_) {
        inHunk_ = true;
        hunkOld_ = oldLine_ + 1 - before_.size();
        hunkNew_ = newLine_ + 1 - before_.size();
        hunkOldCount_ = hunkNewCount_ = before_.size();
        hunk_.clear();
        for (const std::string& context : before_)
            hunk_.push_back(" " + context);
        before_.clear();
    }
    for (const std::string& context : after_)
        hunk_.push_back(" " + context);
    hunkOldCount_ += after_.size();
    hunkNewCount_ += after_.size();
    after_.clear();
    hunk_.push_back(sign + Shown(line));
    // Removed and Added count their line only after Change, so a hunk opened here starts before
    // the changed line.
    ++(sign == '-' ? hunkOldCount_ : hunkNewCount_);
}

void UnifiedDiff::EndHunk(std::size_t trailing) {
    trailing = std::min(trailing, after_.size());
    for (std::size_t i = 0; i < trailing; ++i)
        hunk_.push_back(" " + after_[i]);
    hunkOldCount_ += trailing;
    hunkNewCount_ += trailing;
    std::string text;
    if (!headerDone_) {
        text = "--- " + name_ + "\n+++ " + name_ + "\n";
        headerDone_ = true;
    }
    text +=
        "@@ -" + Range(hunkOld_, hunkOldCount_) + " +" + Range(hunkNew_, hunkNewCount_) + " @@\n";
    for (const std::string& line : hunk_)
        text += line + "\n";
    out_(text);
    hunk_.clear();
    inHunk_ = false;
}

void UnifiedDiff::Finished(bool lineEnds, bool ctrlZ) {
    if (inHunk_)
        EndHunk(kContext);
    lineEnds_ = lineEnds;
    ctrlZ_ = ctrlZ;
}
