#include "ModalBox.h"

#include "Text.h"
#include "kestrin32/window/Design.h"
#include "kestrin32/window/Geometry.h"

namespace {

HMONITOR& BoxMonitor() {
    static HMONITOR monitor = nullptr;
    return monitor;
}

// The system centres a box on its owner's work area; the design centres it on
// the screen. The box is moved as it is activated, before it is drawn.
LRESULT CALLBACK Centre(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        const auto box = reinterpret_cast<HWND>(wParam);
        wchar_t kind[16] = {};
        GetClassNameW(box, kind, 16);
        if (std::wstring(kind) == L"#32770") {
            MONITORINFO info{};
            info.cbSize = sizeof info;
            GetMonitorInfoW(BoxMonitor(), &info);
            RECT frame;
            GetWindowRect(box, &frame);
            const kestrin::window::Point place = kestrin::window::CentredTopLeft(
                {frame.right - frame.left, frame.bottom - frame.top},
                {info.rcMonitor.left, info.rcMonitor.top,
                 info.rcMonitor.right - info.rcMonitor.left,
                 info.rcMonitor.bottom - info.rcMonitor.top});
            SetWindowPos(box, nullptr, place.x, place.y, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace

void ShowModalBox(HWND anchor, BoxIcon icon, const std::string& text) {
    BoxMonitor() = MonitorFromWindow(anchor, MONITOR_DEFAULTTOPRIMARY);
    struct Hook {
        HHOOK handle = SetWindowsHookExW(WH_CBT, Centre, nullptr, GetCurrentThreadId());
        ~Hook() {
            if (handle != nullptr)
                UnhookWindowsHookEx(handle);
        }
    } hook;
    // Task-modal without an owner: every window of the program waits.
    const UINT style =
        MB_OK | MB_TASKMODAL | MB_SETFOREGROUND | (icon == BoxIcon::Error ? MB_ICONERROR : 0);
    const std::wstring title = Wide(kestrin::window::kTitle);
    MessageBoxW(nullptr, Wide(text).c_str(), title.c_str(), style);
}
