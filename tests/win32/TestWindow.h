/*
 * Fixture for the Win32 tests: each test runs in a fresh scratch directory under the temp path,
 * which is the process's working directory meanwhile. The helpers build and show the main window,
 * write and read files there by name, and feed keys, list choices and double clicks to the window
 * as its loop and notifications would. SetUp must run before Start. TearDown destroys the window,
 * restores the old working directory, and only then deletes the scratch tree.
 */
#pragma once

#include "BoxWatcher.h"
#include "MainWindow.h"
#include "Text.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <memory>
#include <string>

// A scratch directory that is the working directory while it lives, and the
// window started in it, shown.
class WindowTestBase : public testing::Test {
  protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        // The process id and a counter keep directories apart between test processes and between
        // the tests of one process.
        directory_ = std::wstring(temp) + L"kestrin32-win32-" +
                     std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++count_);
        CreateDirectoryW(directory_.c_str(), nullptr);
        wchar_t before[MAX_PATH] = {};
        GetCurrentDirectoryW(MAX_PATH, before);
        before_ = before;
        SetCurrentDirectoryW(directory_.c_str());
    }
    void TearDown() override {
        // The window goes first and its last messages are pumped, so nothing uses the directory
        // any more. The old working directory is restored before removal because Windows does not
        // remove a directory that is a process's current one.
        window.reset();
        PumpPending();
        SetCurrentDirectoryW(before_.c_str());
        Remove(directory_);
    }

    void Start() {
        window = std::make_unique<MainWindow>();
        ShowWindow(window->Handle(), SW_SHOW);
        SetForegroundWindow(window->Handle());
        PumpPending();
    }
    std::string Path(const std::string& name) const { return Utf8(directory_) + "\\" + name; }
    void Write(const std::string& name, const std::string& bytes) const {
        // Binary mode keeps \r\n and every other byte as given; if the file cannot be opened,
        // nothing is written and no error is raised.
        std::ofstream(Wide(Path(name)).c_str(), std::ios::binary) << bytes;
    }
    static std::string Read(const std::string& path) {
        std::ifstream file(Wide(path).c_str(), std::ios::binary);
        // Reads the whole file; a missing file gives an empty string.
        return {std::istreambuf_iterator<char>(file), {}};
    }
    HWND Control(const char* name) const { return window->Control(name); }
    // A key as the program's loop gets it, at the control with the focus.
    void Key(WPARAM key, bool alt = false) {
        HWND at = GetFocus();
        // With Alt, the key arrives as WM_SYSKEYDOWN with bit 29 of lParam set, the flag for a key
        // pressed while Alt is down.
        MSG down{at,  alt ? UINT(WM_SYSKEYDOWN) : UINT(WM_KEYDOWN),
                 key, alt ? LPARAM(1 << 29) : 0,
                 0,   {}};
        window->Pump(down);
        if (alt) {
            // Alt plus a letter also brings WM_SYSCHAR with the lower-case letter. The focus is
            // read again for each message because the one before may have moved it.
            MSG character{GetFocus(),      WM_SYSCHAR, static_cast<WPARAM>(std::tolower(int(key))),
                          LPARAM(1 << 29), 0,          {}};
            window->Pump(character);
        }
        // Bits 30 and 31 of lParam mark a key that was down and is now released.
        MSG up{GetFocus(), alt ? UINT(WM_SYSKEYUP) : UINT(WM_KEYUP), key, LPARAM(3u << 30), 0, {}};
        window->Pump(up);
        PumpPending(20);
    }
    // Chooses a row of a list as a click does: the list's notification.
    void Choose(const char* list, int row) {
        HWND control = Control(list);
        // LB_SETCURSEL sends no notification, so the LBN_SELCHANGE a click would bring is sent to
        // the window by hand.
        SendMessageW(control, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
        SendMessageW(window->Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(control));
    }
    void DoubleClick(const char* list, int row) {
        HWND control = Control(list);
        SendMessageW(control, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
        SendMessageW(window->Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), LBN_DBLCLK),
                     reinterpret_cast<LPARAM>(control));
    }
    static std::wstring TextOf(HWND control) {
        // Texts longer than 511 characters are cut off.
        wchar_t text[512] = {};
        GetWindowTextW(control, text, 512);
        return text;
    }
    static std::wstring Row(HWND list, int row) {
        wchar_t text[512] = {};
        SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text));
        return text;
    }

    std::unique_ptr<MainWindow> window;
    std::wstring directory_;

  private:
    // Deletes depth first: files, then subdirectories by recursion, then the directory itself;
    // failures are ignored.
    static void Remove(const std::wstring& directory) {
        WIN32_FIND_DATAW entry;
        HANDLE search = FindFirstFileW((directory + L"\\*").c_str(), &entry);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = entry.cFileName;
                if (name == L"." || name == L"..")
                    continue;
                const std::wstring path = directory + L"\\" + name;
                if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    Remove(path);
                else
                    DeleteFileW(path.c_str());
            } while (FindNextFileW(search, &entry));
            FindClose(search);
        }
        RemoveDirectoryW(directory.c_str());
    }
    std::wstring before_;
    // Counts across all tests in the process, so each test gets a new directory name.
    static inline int count_ = 0;
};
