#include "MainWindow.h"
#include "ModalBox.h"
#include "kestrin32/ProcessSetup.h"
#include "kestrin32/window/Selection.h"

#include <windows.h>

#include <commctrl.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show) {
    // DLLs loaded later come from the system's folder, not the program's
    // (a Downloads folder, a stick), where one could have been planted.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    kestrin::PrepareProcess();
    // A drive without a medium is the error display's, not a system box's.
    SetErrorMode(SEM_FAILCRITICALERRORS);
    // The manifest says so too; this holds where it is not read.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_STANDARD_CLASSES | ICC_BAR_CLASSES;
    InitCommonControlsEx(&controls);
    try {
        MainWindow window;
        ShowWindow(window.Handle(), show);
        UpdateWindow(window.Handle());
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0)
            window.Pump(msg);
        return static_cast<int>(msg.wParam);
    } catch (const std::exception& error) {
        ShowModalBox(nullptr, BoxIcon::Error, kestrin::window::ErrorDisplayText(error));
        return 1;
    }
}
