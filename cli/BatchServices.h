#pragma once

#include "RunServices.h"

#include <cstddef>
#include <ostream>

// A run without a window: there is no cursor to change, and every unresolved
// reference becomes one line on the given stream.
class BatchServices : public kestrin::RunServices {
  public:
    explicit BatchServices(std::ostream& messages) : messages_(messages) {}
    void SetBusyCursor(bool) override {}
    void ShowMessage(const std::string& text) override;
    std::size_t MessageCount() const noexcept { return count_; }

  private:
    std::ostream& messages_;
    std::size_t count_ = 0;
};
