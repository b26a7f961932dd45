#pragma once

#include <windows.h>

#include <string>

// The help viewer: a window of the program's own with a rich edit control
// that shows one topic of the help file, found beside the executable first,
// then in the current directory. A missing file or topic is said in the
// window itself. Escape closes it.
class HelpWindow {
  public:
    HelpWindow();
    ~HelpWindow();
    HelpWindow(const HelpWindow&) = delete;
    HelpWindow& operator=(const HelpWindow&) = delete;

    // Shows topic context of fileName and raises the window; the first time
    // it stands beside the main window, inside the screen.
    void ShowTopic(const std::string& fileName, int context, HWND mainWindow);
    HWND Handle() const { return window_; }
    HWND Viewer() const { return viewer_; }
    // The text shown, without its formatting.
    std::wstring Text() const;
    // Takes the keys that close the window; true when it took msg.
    bool TakesKey(const MSG& msg);

  private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Create();
    void SetRtf(const std::string& rtf);

    HMODULE library_ = nullptr;
    HWND window_ = nullptr;
    HWND viewer_ = nullptr;
    bool placed_ = false;
};
