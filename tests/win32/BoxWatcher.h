#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Closes each message box of this thread as it comes up, as a user who
// reads it and presses OK, and keeps what it showed.
struct SeenBox {
    std::wstring title;
    std::wstring text;
    bool icon = false;
    int buttons = 0;
    RECT frame{};
};

class BoxWatcher {
  public:
    BoxWatcher();
    ~BoxWatcher();
    BoxWatcher(const BoxWatcher&) = delete;
    BoxWatcher& operator=(const BoxWatcher&) = delete;
    const std::vector<SeenBox>& Seen() const { return seen_; }

  private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
    UINT_PTR timer_;
    std::vector<SeenBox> seen_;
};

// Runs the thread's messages until none is left: posted ones, paints, timers.
void PumpPending(DWORD milliseconds = 50);
