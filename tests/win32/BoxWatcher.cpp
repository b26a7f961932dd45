/*
 * A thread timer polls this thread's windows every 30 ms. The first visible dialog-class window it
 * finds is recorded in the current BoxWatcher and is sent IDOK. PumpPending runs the message loop
 * that lets the timer fire, and a file-level pointer set by the constructor links the callback to
 * the watcher.
 */
#include "BoxWatcher.h"

namespace {
BoxWatcher* watching = nullptr;
}

// With no window, the timer calls Tick only while this thread dispatches messages, for example in
// PumpPending or a modal loop.
BoxWatcher::BoxWatcher() : timer_(SetTimer(nullptr, 0, 30, Tick)) {
    watching = this;
}

BoxWatcher::~BoxWatcher() {
    KillTimer(nullptr, timer_);
    watching = nullptr;
}

void CALLBACK BoxWatcher::Tick(HWND, UINT, UINT_PTR, DWORD) {
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND box, LPARAM) -> BOOL {
            wchar_t kind[16] = {};
            GetClassNameW(box, kind, 16);
            if (std::wstring(kind) != L"#32770" || !IsWindowVisible(box) || watching == nullptr)
                return TRUE;
            SeenBox seen;
            wchar_t text[1024] = {};
            GetWindowTextW(box, text, 1024);
            seen.title = text;
            GetWindowRect(box, &seen.frame);
            for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
                 child = GetWindow(child, GW_HWNDNEXT)) {
                GetClassNameW(child, kind, 16);
                const LONG style = GetWindowLongW(child, GWL_STYLE);
                if (std::wstring(kind) == L"Button" && IsWindowVisible(child)) {
                    ++seen.buttons;
                } else if (std::wstring(kind) == L"Static") {
                    if ((style & SS_TYPEMASK) == SS_ICON) {
                        // Once any icon static shows an icon, the flag stays true.
                        seen.icon = seen.icon || (IsWindowVisible(child) &&
                                                  SendMessageW(child, STM_GETICON, 0, 0) != 0);
                    } else {
                        GetWindowTextW(child, text, 1024);
                        // If several text statics exist, the last non-empty one is kept.
                        if (text[0] != L'\0')
                            seen.text = text;
                    }
                }
            }
            watching->seen_.push_back(seen);
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            // Returning FALSE ends the enumeration, so each tick handles at most one box.
            return FALSE;
        },
        0);
}

void PumpPending(DWORD milliseconds) {
    const DWORD until = GetTickCount() + milliseconds;
    // The body runs at least once, even when milliseconds is zero.
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(5);
    } while (GetTickCount() < until);
}
