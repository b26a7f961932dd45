// Reads what the window test needs from the program's windows, from outside
// as a user's tools would, and prints it on one line:
//   probe frame TITLE     WIDTHxHEIGHT+X+Y of the window's frame
//   probe dpi TITLE       the window's dpi
//   probe box             the message box: frame, title, text, icon, buttons
//   probe ok              presses the message box's OK button
//   probe text TITLE      the text of the window's rich edit control
//   probe maximise TITLE  the maximise box's command
//   probe place TITLE NAME    a child's place in the window's client area,
//                         by its text (NAME) or class (#CLASS)
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

void Print(const std::wstring& text) {
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, utf8.data(), size, nullptr, nullptr);
    std::printf("%s\n", utf8.c_str());
}

std::wstring TextOf(HWND window) {
    std::wstring text(1 << 16, L'\0');
    SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                        SMTO_BLOCK, 2000, nullptr);
    text.resize(text.find(L'\0'));
    return text;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

std::wstring Frame(HWND window) {
    RECT r;
    GetWindowRect(window, &r);
    return std::to_wstring(r.right - r.left) + L"x" + std::to_wstring(r.bottom - r.top) + L"+" +
           std::to_wstring(r.left) + L"+" + std::to_wstring(r.top);
}

HWND Box() {
    HWND found = nullptr;
    EnumWindows(
        [](HWND window, LPARAM found) -> BOOL {
            if (IsWindowVisible(window) && ClassOf(window) == L"#32770") {
                *reinterpret_cast<HWND*>(found) = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

struct Search {
    std::wstring name;
    HWND found = nullptr;
};

BOOL CALLBACK FindChild(HWND child, LPARAM lParam) {
    auto* search = reinterpret_cast<Search*>(lParam);
    const bool byClass = !search->name.empty() && search->name[0] == L'#';
    if ((byClass && lstrcmpiW(ClassOf(child).c_str(), search->name.substr(1).c_str()) == 0) ||
        // By text a control, not a label: a group box's caption has both.
        (!byClass && ClassOf(child) != L"Static" && TextOf(child) == search->name)) {
        search->found = child;
        return FALSE;
    }
    return TRUE;
}

HWND Child(HWND window, const std::wstring& name) {
    Search search{name};
    EnumChildWindows(window, FindChild, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2)
        return 2;
    // Places in the screen's own pixels, whatever the dpi.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    const std::wstring what = argv[1];
    if (what == L"box" || what == L"ok") {
        HWND box = Box();
        if (box == nullptr) {
            std::printf("none\n");
            return 1;
        }
        if (what == L"ok") {
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            return 0;
        }
        std::wstring icon = L"no-icon";
        int buttons = 0;
        std::wstring text;
        for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
             child = GetWindow(child, GW_HWNDNEXT)) {
            const std::wstring kind = ClassOf(child);
            const LONG style = GetWindowLongW(child, GWL_STYLE);
            if (kind == L"Button" && IsWindowVisible(child))
                ++buttons;
            else if (kind == L"Static" && (style & SS_TYPEMASK) == SS_ICON &&
                     SendMessageW(child, STM_GETICON, 0, 0) != 0 && IsWindowVisible(child))
                icon = L"icon";
            else if (kind == L"Static" && !TextOf(child).empty())
                text = TextOf(child);
        }
        Print(Frame(box) + L"|" + TextOf(box) + L"|" + text + L"|" + icon + L"|" +
              std::to_wstring(buttons));
        return 0;
    }
    if (argc < 3)
        return 2;
    HWND window = FindWindowW(nullptr, argv[2]);
    if (window == nullptr) {
        std::printf("none\n");
        return 1;
    }
    if (what == L"frame") {
        Print(Frame(window));
    } else if (what == L"dpi") {
        std::printf("%u\n", GetDpiForWindow(window));
    } else if (what == L"maximise") {
        PostMessageW(window, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    } else if (what == L"text") {
        HWND viewer = Child(window, L"#RICHEDIT50W");
        // Paragraphs end in CR in a rich edit control.
        std::wstring text = viewer != nullptr ? TextOf(viewer) : L"none";
        for (wchar_t& c : text)
            if (c == L'\r' || c == L'\v')
                c = L'\n';
        Print(text);
    } else if (what == L"place" && argc > 3) {
        HWND child = Child(window, argv[3]);
        if (child == nullptr) {
            std::printf("none\n");
            return 1;
        }
        RECT r;
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
        Print(std::to_wstring(r.right - r.left) + L"x" + std::to_wstring(r.bottom - r.top) + L"+" +
              std::to_wstring(r.left) + L"+" + std::to_wstring(r.top));
    } else {
        return 2;
    }
    return 0;
}
