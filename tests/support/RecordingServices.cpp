/*
 * Records each host request in public fields that tests inspect afterwards.
 */
#include "RecordingServices.h"

#include <gtest/gtest.h>

namespace testing_support {

void RecordingServices::SetBusyCursor(bool on) {
    // Two calls in a row with the same value fail the test.
    EXPECT_NE(on, busy) << "busy cursor switched twice the same way";
    busy = on;
    // Counts switches on and off separately.
    ++(on ? busyOn : busyOff);
}

void RecordingServices::ShowMessage(const std::string& text) {
    messages.push_back(text);
}

void RecordingServices::Notice(kestrin::RunNotice notice) {
    notices.push_back(notice);
}

} // namespace testing_support
