#include "MainWindow.h"

#include "ModalBox.h"
#include "SystemPickers.h"
#include "Text.h"
#include "WindowClass.h"
#include "kestrin32/window/Design.h"
#include "kestrin32/window/GermanOrder.h"
#include "kestrin32/window/Selection.h"

#include <commctrl.h>
#include <shellscalingapi.h>

#include <exception>
#include <thread>

namespace kw = kestrin::window;

namespace {

constexpr wchar_t kClass[] = L"Kestrin32Main";
constexpr int kFirstId = 100; // not IDOK or IDCANCEL, which the dialog keys send
constexpr UINT kCallMessage = WM_APP + 1;
constexpr int kIndent = 8;      // a directory level, at 96 dpi
constexpr int kCaptionLeft = 6; // a group box's caption, in pixels at every dpi

int ControlIndex(std::string_view name) {
    const auto controls = kw::Controls();
    for (std::size_t i = 0; i < controls.size(); ++i)
        if (controls[i].name == name)
            return static_cast<int>(i);
    return -1;
}

std::string_view NameOf(int id) {
    const auto controls = kw::Controls();
    const int index = id - kFirstId;
    return index >= 0 && index < static_cast<int>(controls.size())
               ? controls[static_cast<std::size_t>(index)].name
               : std::string_view();
}

int PickerOf(std::string_view name) {
    return name.back() == '1' ? 1 : 2;
}

// The design's face by name: where the system lacks it, its font mapper
// gives the nearest stand-in it has.
HFONT DesignFont(int dpi) {
    LOGFONTW font{};
    font.lfHeight = -kw::Scaled(kw::kFontHeight, dpi);
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfQuality = DEFAULT_QUALITY;
    // The outline form where the face has one (Wine's has): a bitmap font
    // does not scale with the dpi.
    font.lfOutPrecision = OUT_TT_PRECIS;
    const std::wstring face = Wide(kw::kFontName);
    wcsncpy(font.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    return CreateFontIndirectW(&font);
}

void DrawFolder(HDC dc, RECT box, bool open, COLORREF ink) {
    HPEN pen = CreatePen(PS_SOLID, 1, ink);
    HGDIOBJ old = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    const int w = box.right - box.left;
    const int h = box.bottom - box.top;
    const int tab = w / 3;
    MoveToEx(dc, box.left, box.top + h / 4, nullptr);
    LineTo(dc, box.left + tab, box.top + h / 4);
    LineTo(dc, box.left + tab + 1, box.top + h / 8);
    LineTo(dc, box.left + 2 * tab, box.top + h / 8);
    Rectangle(dc, box.left, box.top + h / 4, box.right, box.bottom);
    if (open) {
        MoveToEx(dc, box.left, box.bottom - 1, nullptr);
        LineTo(dc, box.left + w / 4, box.top + h / 2);
        LineTo(dc, box.right, box.top + h / 2);
    }
    SelectObject(dc, oldBrush);
    SelectObject(dc, old);
    DeleteObject(pen);
}

} // namespace

MainWindow::MainWindow(std::unique_ptr<kw::DriveTable> drives, kw::PickerSystem* system)
    : drives_(std::move(drives)) {
    thread_ = GetCurrentThreadId();
    if (system == nullptr) {
        ownSystem_ = std::make_unique<SystemPickers>();
        system = ownSystem_.get();
    }
    const std::string start = CurrentDirectory();
    if (!drives_)
        drives_ = std::make_unique<kw::DriveTable>(SystemDrives, start, kWindowsPaths);
    for (auto& picker : pickers_)
        picker = std::make_unique<kw::Picker>(*system, *drives_, kw::SortGerman);
    engine_ = std::make_unique<kestrin::MergeEngine>(*this);

    RegisterWindowClass(kClass, Proc, COLOR_BTNFACE);
    // Made at its place and of its size; the monitor there gives the dpi.
    const POINT place{kw::kInitialPlace.x, kw::kInitialPlace.y};
    dpi_ = 96;
    if (HMONITOR monitor = MonitorFromPoint(place, MONITOR_DEFAULTTOPRIMARY)) {
        UINT x = 96, y = 96;
        if (GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y) == S_OK)
            dpi_ = static_cast<int>(y);
    }
    const kw::Size outer = kw::OuterSize(dpi_);
    CreateWindowExW(0, kClass, Wide(kw::Caption()).c_str(), WS_OVERLAPPEDWINDOW, place.x, place.y,
                    outer.width, outer.height, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (window_ == nullptr)
        throw std::runtime_error("Das Fenster lässt sich nicht anlegen");
    FormCreate();
}

MainWindow::~MainWindow() {
    if (window_ != nullptr) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
    if (font_ != nullptr)
        DeleteObject(font_);
}

HWND MainWindow::Control(std::string_view name) const {
    if (name == "StatusBar1")
        return statusBar_;
    const int index = ControlIndex(name);
    return index >= 0 ? controls_[index] : nullptr;
}

void MainWindow::FormCreate() {
    dpi_ = static_cast<int>(GetDpiForWindow(window_));
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    // Made in tab order: the order of the window's children is the one Tab
    // follows. The type buttons come first as one group.
    std::vector<std::string_view> order = {"GroupBox1"};
    for (int type = 1; type <= kw::kTypeCount; ++type)
        order.push_back(kw::Control(kw::TypeButtonName(type)).name);
    for (std::string_view name :
         {"GroupBox2", "FileListBox1", "DirectoryListBox1", "DriveComboBox1", "GroupBox3",
          "FileListBox2", "DirectoryListBox2", "DriveComboBox2", "Button1", "Button2", "Button3"})
        order.push_back(name);
    for (std::string_view name : order) {
        const kw::DesignControl& design = kw::Control(name);
        const wchar_t* type = WC_BUTTONW;
        DWORD style = WS_CHILD | WS_VISIBLE;
        DWORD extended = 0;
        switch (design.kind) {
        case kw::Kind::GroupBox:
            style |= BS_GROUPBOX | WS_CLIPSIBLINGS;
            break;
        case kw::Kind::RadioButton:
            // An unchecked type button is no tab stop; the first opens the group.
            style |= BS_AUTORADIOBUTTON | (name == "RadioButton1" ? WS_GROUP : 0);
            break;
        case kw::Kind::PushButton:
            style |= BS_PUSHBUTTON | WS_TABSTOP | (name == "Button1" ? WS_GROUP : 0);
            break;
        case kw::Kind::FileList:
            type = WC_LISTBOXW;
            style |= WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_GROUP;
            extended = WS_EX_CLIENTEDGE;
            break;
        case kw::Kind::DirectoryList:
            type = WC_LISTBOXW;
            style |= WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT |
                     LBS_OWNERDRAWFIXED | LBS_HASSTRINGS;
            extended = WS_EX_CLIENTEDGE;
            break;
        case kw::Kind::DriveList:
            type = WC_COMBOBOXW;
            style |= WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
            break;
        }
        const int id = kFirstId + ControlIndex(name);
        controls_[id - kFirstId] = CreateWindowExW(
            extended, type, Wide(design.caption).c_str(), style, 0, 0, 0, 0, window_,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    }
    statusBar_ = CreateWindowExW(0, STATUSCLASSNAMEW, L"",
                                 WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP | CCS_NOPARENTALIGN |
                                     CCS_NORESIZE | CCS_NODIVIDER,
                                 0, 0, 0, 0, window_, nullptr, instance, nullptr);
    // Each group box's caption on a label of its own over the box, with room
    // to spare: Wine measures a caption a few pixels short at small sizes and
    // cuts its last letter.
    for (int group = 0; group < 3; ++group) {
        const kw::DesignControl& design = kw::Control("GroupBox" + std::to_string(group + 1));
        captions_[group] = CreateWindowExW(0, WC_STATICW, Wide(design.caption).c_str(),
                                           WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0, 0,
                                           0, window_, nullptr, instance, nullptr);
    }
    // The group boxes lie under what they hold, and do not paint over it.
    for (std::string_view name : {"GroupBox1", "GroupBox2", "GroupBox3"})
        SetWindowPos(Control(name), HWND_BOTTOM, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Layout();

    const std::string start = CurrentDirectory();
    for (int picker = 1; picker <= 2; ++picker) {
        Handle([&] { pickers_[picker - 1]->Start(start); });
        ShowPicker(picker);
    }
    focus_ = Control("FileListBox1");
}

// The design's places at the window's dpi; children of a group box stand at
// its place plus theirs, each scaled as it is.
void MainWindow::Layout() {
    // The old font goes only once no control holds it any more.
    const HFONT oldFont = font_;
    font_ = DesignFont(dpi_);
    for (const kw::DesignControl& design : kw::Controls()) {
        kw::Rect place = kw::Scaled(design.place, dpi_);
        if (!design.parent.empty()) {
            const kw::Rect parent = kw::Scaled(kw::Control(design.parent).place, dpi_);
            place.left += parent.left;
            place.top += parent.top;
        }
        HWND control = Control(design.name);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        int height = place.height;
        if (design.kind == kw::Kind::DriveList)
            height = kw::Scaled(200, dpi_); // with its open list
        if (design.kind == kw::Kind::DirectoryList) {
            HDC dc = GetDC(control);
            HGDIOBJ old = SelectObject(dc, font_);
            TEXTMETRICW metrics;
            GetTextMetricsW(dc, &metrics);
            SelectObject(dc, old);
            ReleaseDC(control, dc);
            SendMessageW(control, LB_SETITEMHEIGHT, 0, metrics.tmHeight + kw::Scaled(2, dpi_));
        }
        SetWindowPos(control, nullptr, place.left, place.top, place.width, height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        InvalidateRect(control, nullptr, TRUE);
    }
    // A drop-down list's field is as high as its rows make it: they are
    // made as high as gives the design's height.
    for (std::string_view name : {"DriveComboBox1", "DriveComboBox2"}) {
        HWND control = Control(name);
        const int wanted = kw::Scaled(kw::Control(name).place.height, dpi_);
        for (int tries = 0; tries < 3; ++tries) {
            RECT field;
            GetWindowRect(control, &field);
            const int now = field.bottom - field.top;
            if (now == wanted)
                break;
            const auto rows = SendMessageW(control, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
            SendMessageW(control, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), rows + wanted - now);
            SetWindowPos(control, nullptr, 0, 0, kw::Scaled(kw::Control(name).place.width, dpi_),
                         kw::Scaled(200, dpi_), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    HDC dc = GetDC(window_);
    HGDIOBJ old = SelectObject(dc, font_);
    for (int group = 0; group < 3; ++group) {
        const kw::DesignControl& design = kw::Control("GroupBox" + std::to_string(group + 1));
        const kw::Rect box = kw::Scaled(design.place, dpi_);
        const std::wstring caption = Wide(design.caption);
        RECT text{};
        DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &text,
                  DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        SendMessageW(captions_[group], WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        // From where the box's own caption starts at any dpi.
        SetWindowPos(captions_[group], nullptr, box.left + kCaptionLeft, box.top,
                     text.right + kw::Scaled(6, dpi_), text.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    SelectObject(dc, old);
    ReleaseDC(window_, dc);
    SendMessageW(statusBar_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    if (oldFont != nullptr)
        DeleteObject(oldFont);
    RECT inside;
    GetClientRect(window_, &inside);
    const int bar = kw::Scaled(kw::kStatusBarHeight, dpi_);
    SetWindowPos(statusBar_, nullptr, 0, inside.bottom - bar, inside.right, bar,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(window_, nullptr, TRUE);
}

// Every size change returns the window to its own size: the design resizes
// on each change, so no other size is ever shown.
void MainWindow::KeepFrame(WINDOWPOS& place) const {
    if ((place.flags & SWP_NOSIZE) != 0)
        return;
    const kw::Size outer = kw::OuterSize(dpi_);
    place.cx = outer.width;
    place.cy = outer.height;
}

int MainWindow::SelectedSymbolType() const {
    bool checked[kw::kTypeCount] = {};
    for (int type = 1; type <= kw::kTypeCount; ++type)
        checked[type - 1] =
            SendMessageW(Control(kw::TypeButtonName(type)), BM_GETCHECK, 0, 0) == BST_CHECKED;
    return kw::SelectedSymbolType(checked);
}

void MainWindow::ShowPicker(int picker) {
    const kw::Picker& state = Picker(picker);
    const std::string number = std::to_string(picker);
    HWND drives = Control("DriveComboBox" + number);
    SendMessageW(drives, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < drives_->Count(); ++i)
        SendMessageW(drives, CB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(Wide(drives_->Caption(i)).c_str()));
    SendMessageW(drives, CB_SETCURSEL, static_cast<WPARAM>(state.Drive()), 0);

    HWND directories = Control("DirectoryListBox" + number);
    SendMessageW(directories, WM_SETREDRAW, FALSE, 0);
    SendMessageW(directories, LB_RESETCONTENT, 0, 0);
    for (const auto& row : state.Directories().Rows())
        SendMessageW(directories, LB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(Wide(row.name).c_str()));
    SendMessageW(directories, LB_SETCURSEL, static_cast<WPARAM>(state.Directories().OpenRow()), 0);
    SendMessageW(directories, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(directories, nullptr, TRUE);

    const std::wstring shown = Wide(state.Files().Directory());
    if (shown != shownFiles_[picker - 1]) {
        shownFiles_[picker - 1] = shown;
        HWND files = Control("FileListBox" + number);
        SendMessageW(files, WM_SETREDRAW, FALSE, 0);
        SendMessageW(files, LB_RESETCONTENT, 0, 0);
        for (const std::string& name : state.Files().Names())
            SendMessageW(files, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(name).c_str()));
        SendMessageW(files, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        SendMessageW(files, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(files, nullptr, TRUE);
    }
}

void MainWindow::DriveComboBoxChange(int picker) {
    HWND drives = Control("DriveComboBox" + std::to_string(picker));
    const int chosen = static_cast<int>(SendMessageW(drives, CB_GETCURSEL, 0, 0));
    Handle([&] { pickers_[picker - 1]->ChooseDrive(chosen); });
    // A drive that failed stays chosen; the lists keep what they showed.
    ShowPicker(picker);
}

void MainWindow::DirectoryListBoxOpen(int picker) {
    HWND directories = Control("DirectoryListBox" + std::to_string(picker));
    const int row = static_cast<int>(SendMessageW(directories, LB_GETCURSEL, 0, 0));
    Handle([&] { pickers_[picker - 1]->OpenRow(row); });
    ShowPicker(picker);
}

// The other picker may have read the drives already.
void MainWindow::RefreshDrives(int picker) {
    kw::Picker& state = *pickers_[picker - 1];
    const std::string root = state.Drive() >= 0 ? drives_->At(state.Drive()).root : std::string();
    const std::string other = pickers_[2 - picker]->Drive() >= 0
                                  ? drives_->At(pickers_[2 - picker]->Drive()).root
                                  : std::string();
    if (!drives_->Refresh())
        return;
    pickers_[picker - 1]->ShowDrive(drives_->IndexOf(root));
    pickers_[2 - picker]->ShowDrive(drives_->IndexOf(other));
    ShowPicker(1);
    ShowPicker(2);
}

void MainWindow::Button1Click() {
    // A click the run's loop let through starts no second run on the same engine.
    if (running_)
        return;
    Handle([this] {
        const std::string library = pickers_[0]->Files().SelectedPath();
        const std::string add = pickers_[1]->Files().SelectedPath();
        const int type = SelectedSymbolType();
        RunAside([&] { engine_->Run(library, add, type); });
    });
    if (closeAfterRun_) {
        closeAfterRun_ = false;
        PostMessageW(window_, WM_CLOSE, 0, 0);
    }
}

void MainWindow::Button2Click() {
    PostMessageW(window_, WM_CLOSE, 0, 0);
}

void MainWindow::Button3Click() {
    helpFileSet_ = true;
    Handle([this] { Help().ShowTopic(std::string(kw::kHelpFile), kw::kHelpContext, window_); });
}

void MainWindow::Handle(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        ShowModalBox(window_, BoxIcon::Error, kw::ErrorDisplayText(error));
    }
}

// The run may wait long for another run's lock: it runs on a thread of its
// own while this one paints and keeps its input for later, and whatever the
// run asks of the window is sent here. So the window behaves as if the run
// ran here: no input until it is over, its messages one by one, its error
// thrown from here.
void MainWindow::RunAside(const std::function<void()>& run) {
    std::exception_ptr failure;
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (done == nullptr)
        throw std::bad_alloc();
    // Set before the worker starts and left alone until it ended: the
    // worker's one way to the window.
    runWindow_ = window_;
    running_ = true;
    std::thread worker([&] {
        try {
            run();
        } catch (...) {
            failure = std::current_exception();
        }
        SetEvent(done);
    });
    bool quit = false;
    int exitCode = 0;
    constexpr DWORD kKept = QS_PAINT | QS_SENDMESSAGE | QS_POSTMESSAGE | QS_TIMER;
    while (MsgWaitForMultipleObjects(1, &done, FALSE, INFINITE, kKept) != WAIT_OBJECT_0) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0,
                            PM_REMOVE | PM_QS_PAINT | PM_QS_SENDMESSAGE | PM_QS_POSTMESSAGE)) {
            if (msg.message == WM_QUIT) {
                quit = true;
                exitCode = static_cast<int>(msg.wParam);
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    worker.join();
    running_ = false;
    runWindow_ = nullptr;
    CloseHandle(done);
    if (quit)
        PostQuitMessage(exitCode);
    // A run that ended before it read leaves no busy cursor either.
    SetBusyCursor(false);
    if (failure)
        std::rethrow_exception(failure);
}

void MainWindow::OnWindowThread(const std::function<void()>& call) {
    if (GetCurrentThreadId() == thread_) {
        call();
        return;
    }
    std::exception_ptr failure;
    std::function<void()> guarded = [&] {
        try {
            call();
        } catch (...) {
            failure = std::current_exception();
        }
    };
    SendMessageW(runWindow_, kCallMessage, 0, reinterpret_cast<LPARAM>(&guarded));
    if (failure)
        std::rethrow_exception(failure);
}

void MainWindow::SetBusyCursor(bool busy) {
    OnWindowThread([this, busy] {
        busy_ = busy;
        // The cursor changes at once, not at the next move of the mouse.
        SetCursor(LoadCursorW(nullptr, busy ? IDC_WAIT : IDC_ARROW));
    });
}

void MainWindow::ShowMessage(const std::string& text) {
    OnWindowThread([this, &text] { ShowModalBox(window_, BoxIcon::None, text); });
}

void MainWindow::Notice(kestrin::RunNotice notice) {
    // Waiting is part of the run: the busy cursor says so.
    if (notice == kestrin::RunNotice::WaitingForOtherRun)
        SetBusyCursor(true);
}

// What the window decides about keys before the dialog keys do: Enter and
// Esc do nothing (no default or cancel button), except in an open drop-down
// list and on a directory list, which opens the highlighted directory; F1
// only on the help button once its file is set; letters are no access keys
// without Alt.
bool MainWindow::TakesKey(const MSG& msg) {
    if (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP || msg.message == WM_CHAR) {
        const bool enterOrEscape = (msg.message == WM_CHAR)
                                       ? (msg.wParam == L'\r' || msg.wParam == 27)
                                       : (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE);
        if (enterOrEscape) {
            for (int picker = 1; picker <= 2; ++picker) {
                HWND drives = Control("DriveComboBox" + std::to_string(picker));
                if ((msg.hwnd == drives || IsChild(drives, msg.hwnd)) &&
                    SendMessageW(drives, CB_GETDROPPEDSTATE, 0, 0))
                    return false;
                if (msg.hwnd == Control("DirectoryListBox" + std::to_string(picker)) &&
                    msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN) {
                    DirectoryListBoxOpen(picker);
                    return true;
                }
            }
            return true;
        }
        if (msg.wParam == VK_F1 && msg.message != WM_CHAR) {
            if (msg.message == WM_KEYDOWN && msg.hwnd == Control("Button3") && helpFileSet_)
                Handle([this] {
                    help_.ShowTopic(std::string(kw::kHelpFile), kw::kHelpContext, window_);
                });
            return true;
        }
        if (msg.message == WM_CHAR) {
            wchar_t kind[16] = {};
            GetClassNameW(msg.hwnd, kind, 16);
            if (lstrcmpiW(kind, WC_BUTTONW) == 0) {
                DispatchMessageW(&msg);
                return true;
            }
        }
    }
    return false;
}

void MainWindow::Pump(MSG& msg) {
    if (help_.TakesKey(msg))
        return;
    const bool ours = msg.hwnd == window_ || IsChild(window_, msg.hwnd);
    if (ours && TakesKey(msg))
        return;
    if (ours && IsDialogMessageW(window_, &msg))
        return;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

void MainWindow::OnCommand(int id, int code) {
    const std::string_view name = NameOf(id);
    if (name.empty())
        return;
    const kw::DesignControl& design = kw::Control(name);
    switch (design.kind) {
    case kw::Kind::PushButton:
        if (code == BN_CLICKED) {
            if (name == "Button1")
                Button1Click();
            else if (name == "Button2")
                Button2Click();
            else
                Button3Click();
        }
        break;
    case kw::Kind::RadioButton:
        if (code == BN_CLICKED)
            // Only the checked type button is a tab stop.
            for (int type = 1; type <= kw::kTypeCount; ++type) {
                HWND button = Control(kw::TypeButtonName(type));
                const bool checked = SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
                LONG_PTR style = GetWindowLongPtrW(button, GWL_STYLE);
                style = checked ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP);
                SetWindowLongPtrW(button, GWL_STYLE, style);
            }
        break;
    case kw::Kind::FileList:
        if (code == LBN_SELCHANGE)
            pickers_[PickerOf(name) - 1]->Files().Select(
                static_cast<int>(SendMessageW(Control(name), LB_GETCURSEL, 0, 0)));
        break;
    case kw::Kind::DirectoryList:
        if (code == LBN_DBLCLK)
            DirectoryListBoxOpen(PickerOf(name));
        break;
    case kw::Kind::DriveList:
        if (code == CBN_SELCHANGE)
            DriveComboBoxChange(PickerOf(name));
        else if (code == CBN_DROPDOWN)
            RefreshDrives(PickerOf(name));
        break;
    case kw::Kind::GroupBox:
        break;
    }
}

void MainWindow::DrawDirectoryRow(const DRAWITEMSTRUCT& item) const {
    if (item.itemID == static_cast<UINT>(-1))
        return;
    int picker = item.hwndItem == Control("DirectoryListBox1") ? 1 : 2;
    const auto& rows = pickers_[picker - 1]->Directories().Rows();
    if (item.itemID >= rows.size())
        return;
    const auto& row = rows[item.itemID];
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    FillRect(item.hDC, &item.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    const COLORREF ink = GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
    const int height = item.rcItem.bottom - item.rcItem.top;
    const int glyph = std::max(8, height - kw::Scaled(4, dpi_));
    const int left = item.rcItem.left + kw::Scaled(2 + kIndent * row.level, dpi_);
    const RECT folder{left, item.rcItem.top + (height - glyph) / 2 + 1, left + glyph + glyph / 4,
                      item.rcItem.top + (height - glyph) / 2 + glyph};
    DrawFolder(item.hDC, folder, row.open, ink);
    SetTextColor(item.hDC, ink);
    SetBkMode(item.hDC, TRANSPARENT);
    RECT text = item.rcItem;
    text.left = folder.right + kw::Scaled(4, dpi_);
    const std::wstring name = Wide(row.name);
    DrawTextW(item.hDC, name.c_str(), static_cast<int>(name.size()), &text,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    if ((item.itemState & ODS_FOCUS) != 0)
        DrawFocusRect(item.hDC, &item.rcItem);
}

LRESULT MainWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_WINDOWPOSCHANGING:
        KeepFrame(*reinterpret_cast<WINDOWPOS*>(lParam));
        return 0;
    case WM_GETMINMAXINFO: {
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        const kw::Size outer = kw::OuterSize(dpi_);
        limits->ptMinTrackSize = limits->ptMaxTrackSize =
            limits->ptMaxSize = {outer.width, outer.height};
        RECT frame;
        if (GetWindowRect(window_, &frame) && !IsZoomed(window_))
            limits->ptMaxPosition = {frame.left, frame.top};
        return 0;
    }
    case WM_SIZE:
        // Maximised is a size too: the window returns to its own, where it stood.
        if (wParam == SIZE_MAXIMIZED)
            PostMessageW(window_, WM_SYSCOMMAND, SC_RESTORE, 0);
        if (statusBar_ != nullptr) {
            RECT inside;
            GetClientRect(window_, &inside);
            const int bar = kw::Scaled(kw::kStatusBarHeight, dpi_);
            SetWindowPos(statusBar_, nullptr, 0, inside.bottom - bar, inside.right, bar,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        }
        return 0;
    case WM_DPICHANGED: {
        dpi_ = HIWORD(wParam);
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        const kw::Size outer = kw::OuterSize(dpi_);
        SetWindowPos(window_, nullptr, suggested->left, suggested->top, outer.width, outer.height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        Layout();
        return 0;
    }
    case WM_COMMAND:
        if (lParam != 0)
            OnCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_MEASUREITEM: {
        auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        item->itemHeight = static_cast<UINT>(kw::Scaled(kw::kFontHeight + 5, dpi_));
        return TRUE;
    }
    case WM_DRAWITEM:
        DrawDirectoryRow(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_SETCURSOR:
        if (busy_) {
            SetCursor(LoadCursorW(nullptr, IDC_WAIT));
            return TRUE;
        }
        break;
    case WM_ACTIVATE:
        // The keyboard focus comes back to where it was.
        if (LOWORD(wParam) == WA_INACTIVE) {
            if (HWND focus = GetFocus(); focus != nullptr && IsChild(window_, focus))
                focus_ = focus;
        } else if (focus_ != nullptr) {
            SetFocus(focus_);
        }
        return 0;
    case WM_SETFOCUS:
        if (focus_ != nullptr)
            SetFocus(focus_);
        return 0;
    case kCallMessage:
        (*reinterpret_cast<const std::function<void()>*>(lParam))();
        return 0;
    case WM_CLOSE:
        // The run uses the window until it ended: closed afterwards.
        if (running_)
            closeAfterRun_ = true;
        else
            DestroyWindow(window_);
        return 0;
    case WM_DESTROY:
        // The main window's end is the program's: the help window goes with it.
        if (help_.Handle() != nullptr)
            ShowWindow(help_.Handle(), SW_HIDE);
        window_ = nullptr;
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

LRESULT CALLBACK MainWindow::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self =
            static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr || self->window_ == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    return self->OnMessage(message, wParam, lParam);
}
