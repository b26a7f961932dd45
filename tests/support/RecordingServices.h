#pragma once

#include "kestrin32/RunServices.h"

#include <string>
#include <vector>

namespace testing_support {

// Remembers what a run asked of its host.
class RecordingServices : public kestrin::RunServices {
  public:
    void SetBusyCursor(bool busy) override;
    void ShowMessage(const std::string& text) override;
    void Notice(kestrin::RunNotice notice) override;

    std::vector<std::string> messages;
    std::vector<kestrin::RunNotice> notices;
    int busyOn = 0;
    int busyOff = 0;
    bool busy = false;
};

} // namespace testing_support
