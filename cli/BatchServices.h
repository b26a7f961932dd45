#pragma once

#include "kestrin32/RunServices.h"

#include <cstddef>
#include <ostream>

// A run without a window: there is no cursor to change, and every unresolved
// reference or notice becomes one line on the given stream. A stream that
// cannot be written (a full disk, a closed pipe) does not stop the run.
class BatchServices : public kestrin::RunServices {
  public:
    explicit BatchServices(std::ostream& messages) : messages_(messages) {}
    void SetBusyCursor(bool) override {}
    void ShowMessage(const std::string& text) override;
    void Notice(kestrin::RunNotice notice) override;
    std::size_t MessageCount() const noexcept { return count_; }

  private:
    void Print(const std::string& line);

    std::ostream& messages_;
    std::size_t count_ = 0;
};
