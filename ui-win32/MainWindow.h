#pragma once

#include "HelpWindow.h"
#include "kestrin32/MergeEngine.h"
#include "kestrin32/RunServices.h"
#include "kestrin32/window/DriveTable.h"
#include "kestrin32/window/Picker.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

// The program's one window on Windows, built from the design's figures: two
// pickers for the library and the add file, the type buttons, and the buttons
// that run, close and ask for help. It owns the engine, and so the add file's
// lines and the key table, for its whole life.
class MainWindow : public kestrin::RunServices {
  public:
    // drives: the system's unless given; picker: the system's directories
    // unless given.
    explicit MainWindow(std::unique_ptr<kestrin::window::DriveTable> drives = nullptr,
                        kestrin::window::PickerSystem* system = nullptr);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    HWND Handle() const { return window_; }
    // The control of that design name ("Button1", "StatusBar1", ...).
    HWND Control(std::string_view name) const;
    const kestrin::window::Picker& Picker(int number) const { return *pickers_[number - 1]; }
    HelpWindow& Help() { return help_; }
    // 1 to 14 for the last checked type button, -1 when none is checked.
    int SelectedSymbolType() const;

    // One message of the program's loop: the keys the design decides, the
    // dialog keys (Tab, arrows, Alt+B), then the usual dispatch.
    void Pump(MSG& msg);

    // The run's window services.
    void SetBusyCursor(bool busy) override;
    void ShowMessage(const std::string& text) override;
    void Notice(kestrin::RunNotice notice) override;

  private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    bool TakesKey(const MSG& msg);

    void FormCreate();
    void Layout();
    void KeepFrame(WINDOWPOS& place) const;
    void OnCommand(int id, int code);
    void DrawDirectoryRow(const DRAWITEMSTRUCT& item) const;

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void DriveComboBoxChange(int picker);
    void DirectoryListBoxOpen(int picker);
    void RefreshDrives(int picker);
    void ShowPicker(int picker);

    // A handler: whatever it throws goes to the error display.
    void Handle(const std::function<void()>& handler);
    void RunAside(const std::function<void()>& run);
    void OnWindowThread(const std::function<void()>& call);

    HWND window_ = nullptr;
    HWND runWindow_ = nullptr; // the window the run's worker calls, while it runs
    bool running_ = false;
    bool closeAfterRun_ = false;
    HWND controls_[32] = {};
    HWND statusBar_ = nullptr;
    HWND captions_[3] = {};
    HFONT font_ = nullptr;
    int dpi_ = 96;
    bool busy_ = false;
    bool helpFileSet_ = false;
    HWND focus_ = nullptr;
    DWORD thread_ = 0;
    std::unique_ptr<kestrin::window::PickerSystem> ownSystem_;
    std::unique_ptr<kestrin::window::DriveTable> drives_;
    std::unique_ptr<kestrin::window::Picker> pickers_[2];
    std::wstring shownFiles_[2];
    std::unique_ptr<kestrin::MergeEngine> engine_;
    HelpWindow help_;
};
