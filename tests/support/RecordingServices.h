#pragma once

#include "RunServices.h"

#include <string>
#include <vector>

namespace testing_support {

// Remembers what a run asked of its host.
class RecordingServices : public kestrin::RunServices {
  public:
    void SetBusyCursor(bool busy) override;
    void ShowMessage(const std::string& text) override;

    std::vector<std::string> messages;
    int busyOn = 0;
    int busyOff = 0;
    bool busy = false;
};

} // namespace testing_support
