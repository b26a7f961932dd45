/*
 * Shows help topics in a top-level window whose only child is a rich edit control from
 * Msftedit.dll. ShowTopic creates the windows on first use, looks for the help file in the
 * program's folder and then the current directory, cuts the topic out of the HTML, converts it to
 * RTF and loads it. A missing file or topic becomes a short message in the same window. The first
 * showing beside a visible main window places the window next to it, at a size scaled to that
 * window's dpi. Closing and Escape only hide the window so it can be reused; the destructor
 * destroys it and then frees the library.
 */
#include "HelpWindow.h"

#include "HtmlToRtf.h"
#include "SystemPickers.h"
#include "Text.h"
#include "WindowClass.h"
#include "kestrin32/window/Geometry.h"
#include "kestrin32/window/HelpTopic.h"

#include <richedit.h>

#include <fstream>
#include <sstream>

namespace {

constexpr wchar_t kClass[] = L"Kestrin32Help";
// These sizes are scaled to the main window's dpi only when the window is placed; Create uses them
// as they stand.
constexpr int kWidth = 520; // at 96 dpi
constexpr int kHeight = 480;

std::string ProgramFolder() {
    wchar_t path[MAX_PATH * 4] = {};
    const DWORD got = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    std::wstring folder(path, got);
    // Cuts from the last backslash on, leaving the folder with no trailing backslash:
    // C:\Prog\k.exe gives C:\Prog; with no backslash at all the string ends up empty.
    folder.erase(folder.find_last_of(L'\\') == std::wstring::npos ? 0 : folder.find_last_of(L'\\'));
    return Utf8(folder);
}

bool IsFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    // A directory of that name does not count as the help file.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string Message(const std::string& text) {
    // A message is wrapped as a paragraph so it takes the same HTML-to-RTF path as a topic.
    return "<p>" + text + "</p>";
}

kestrin::window::Rect RectOf(const RECT& r) {
    // Edges become a size: left 10 and right 110 give width 100.
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

} // namespace

HelpWindow::HelpWindow() {
    // The rich edit control of Windows' own that reads RTF.
    // Only from the system's folder, never one planted beside the program.
    library_ = LoadLibraryExW(L"Msftedit.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

HelpWindow::~HelpWindow() {
    // The window goes before the library, whose code runs the rich edit control inside it.
    if (window_ != nullptr)
        DestroyWindow(window_);
    if (library_ != nullptr)
        FreeLibrary(library_);
}

void HelpWindow::Create() {
    RegisterWindowClass(kClass, Proc, COLOR_WINDOW);
    // this reaches Proc as the creation parameter, which WM_NCCREATE stores.
    window_ = CreateWindowExW(0, kClass, L"Kestrin32 – Hilfe", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                              CW_USEDEFAULT, kWidth, kHeight, nullptr, nullptr,
                              GetModuleHandleW(nullptr), this);
    viewer_ = CreateWindowExW(0, MSFTEDIT_CLASS, L"",
                              WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY |
                                  ES_AUTOVSCROLL,
                              0, 0, 0, 0, window_, nullptr, GetModuleHandleW(nullptr), nullptr);
    SendMessageW(viewer_, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(GetSysColor(COLOR_WINDOW)));
    RECT inside;
    GetClientRect(window_, &inside);
    // The WM_SIZE sent while the frame was created came before viewer_ existed, so the viewer is
    // sized to the client area here once.
    MoveWindow(viewer_, 0, 0, inside.right, inside.bottom, FALSE);
}

void HelpWindow::SetRtf(const std::string& rtf) {
    // Replaces all the text; the control reads the bytes as RTF because they begin with the RTF
    // header.
    SETTEXTEX how{ST_DEFAULT, CP_ACP};
    SendMessageW(viewer_, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&how),
                 reinterpret_cast<LPARAM>(rtf.c_str()));
}

void HelpWindow::ShowTopic(const std::string& fileName, int context, HWND mainWindow) {
    if (window_ == nullptr)
        Create();
    const std::string path = kestrin::window::FindHelpFile({ProgramFolder(), CurrentDirectory()},
                                                           fileName, '\\', IsFile);
    std::string html;
    // Opened by its wide path so folders named beyond ASCII work; binary mode keeps the bytes as
    // they are, and an empty path leaves the stream unopened.
    std::ifstream file(Wide(path).c_str(), std::ios::binary);
    if (path.empty() || !file) {
        html = Message(kestrin::window::HelpFileMissing(fileName));
    } else {
        std::ostringstream content;
        content << file.rdbuf();
        html = kestrin::window::ExtractTopic(content.str(), context);
        // ExtractTopic gives an empty string when the file has no topic for the context.
        if (html.empty())
            html = Message(kestrin::window::TopicMissing(fileName, context));
    }
    SetRtf(HtmlToRtf(html));
    if (!placed_ && mainWindow != nullptr && IsWindowVisible(mainWindow)) {
        // Set at once, so only the first placement happens; later topics leave the window wherever
        // the user put it.
        placed_ = true;
        RECT main, own;
        GetWindowRect(mainWindow, &main);
        const UINT dpi = GetDpiForWindow(mainWindow);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoW(MonitorFromWindow(mainWindow, MONITOR_DEFAULTTONEAREST), &monitor);
        GetWindowRect(window_, &own);
        // Beside gets the main window's rect, the size at its dpi (at 144 dpi, 520 by 480 becomes
        // 780 by 720) and the monitor's work area.
        const kestrin::window::Rect place = kestrin::window::Beside(
            RectOf(main), {MulDiv(kWidth, dpi, 96), MulDiv(kHeight, dpi, 96)},
            RectOf(monitor.rcWork));
        SetWindowPos(window_, nullptr, place.left, place.top, place.width, place.height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
    // With focus on the viewer, Escape arrives addressed to it, which TakesKey accepts as a child
    // of the window.
    SetFocus(viewer_);
}

std::wstring HelpWindow::Text() const {
    if (viewer_ == nullptr)
        return {};
    GETTEXTLENGTHEX length{GTL_DEFAULT, 1200};
    const auto size =
        SendMessageW(viewer_, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0);
    // One unit more than the length in UTF-16 units (code page 1200), for the terminator; cb is in
    // bytes, so a length of 10 gives 11 units and 22 bytes.
    std::wstring text(static_cast<std::size_t>(size) + 1, L'\0');
    GETTEXTEX how{static_cast<DWORD>((size + 1) * sizeof(wchar_t)), GT_DEFAULT, 1200, nullptr,
                  nullptr};
    const auto got = SendMessageW(viewer_, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&how),
                                  reinterpret_cast<LPARAM>(text.data()));
    // Cut to the units actually copied, which drops the terminator.
    text.resize(static_cast<std::size_t>(got));
    return text;
}

bool HelpWindow::TakesKey(const MSG& msg) {
    if (window_ == nullptr || msg.message != WM_KEYDOWN || msg.wParam != VK_ESCAPE)
        return false;
    // Escape pressed in another window, such as the main one, is left to that window.
    if (msg.hwnd != window_ && !IsChild(window_, msg.hwnd))
        return false;
    ShowWindow(window_, SW_HIDE);
    return true;
}

LRESULT CALLBACK HelpWindow::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages before WM_NCCREATE find no pointer, so self is null; each case either checks it or
    // does not use it.
    if (message == WM_NCCREATE)
        SetWindowLongPtrW(
            window, GWLP_USERDATA,
            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    auto* self = reinterpret_cast<HelpWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_SIZE:
        // The new client width and height come in lParam.
        if (self != nullptr && self->viewer_ != nullptr)
            MoveWindow(self->viewer_, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        return 0;
    case WM_CLOSE:
        // Closed is hidden: the next topic comes in the same window.
        ShowWindow(window, SW_HIDE);
        return 0;
    case WM_DPICHANGED: {
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}
