/*
 * Checks the main window against its design: caption, frame size and position, each control's
 * place at 96 and 144 dpi, the status bar and the font. It also checks how size changes,
 * maximising, Tab, the type radio buttons, Enter, Escape and Alt+B behave. WindowTest starts the
 * window in SetUp, while PickerListTest does not, so its test can create files before the window
 * lists them. Places are compared in client coordinates against the design's values scaled for the
 * dpi.
 */
#include "TestWindow.h"
#include "kestrin32/window/Design.h"

#include <commctrl.h>

namespace kw = kestrin::window;

namespace {

class WindowTest : public WindowTestBase {
  protected:
    void SetUp() override {
        WindowTestBase::SetUp();
        Start();
    }
    RECT Frame() const {
        RECT frame;
        GetWindowRect(window->Handle(), &frame);
        return frame;
    }
    // A control's place in the window's client area.
    kw::Rect Place(HWND control) const {
        RECT r;
        GetWindowRect(control, &r);
        // MapWindowPoints treats the RECT as two POINTs and turns both screen corners into client
        // coordinates before width and height are taken.
        MapWindowPoints(nullptr, window->Handle(), reinterpret_cast<POINT*>(&r), 2);
        return {r.left, r.top, r.right - r.left, r.bottom - r.top};
    }
    void ExpectDesignPlaces(int dpi) {
        // Places inside a group box are relative to the box, so the box's scaled corner is added.
        // Each part is scaled on its own before the sum. At 96 dpi, RadioButton1 at 8, 16 inside
        // GroupBox1 at 8, 8 is expected at 16, 24.
        for (const kw::DesignControl& design : kw::Controls()) {
            kw::Rect wanted = kw::Scaled(design.place, dpi);
            if (!design.parent.empty()) {
                const kw::Rect parent = kw::Scaled(kw::Control(design.parent).place, dpi);
                wanted.left += parent.left;
                wanted.top += parent.top;
            }
            const kw::Rect got = Place(Control(std::string(design.name).c_str()));
            if (design.kind == kw::Kind::DriveList && dpi != 96) {
                // Wine keeps the drop-down field 2 px higher at 144 dpi
                // than its rows are asked for.
                EXPECT_NEAR(got.height, wanted.height, 2) << design.name << " at " << dpi << " dpi";
                // After the height check with slack, the wanted height is taken from the control,
                // so the exact comparison still checks position and width.
                wanted.height = got.height;
            }
            EXPECT_EQ(got, wanted) << design.name << " at " << dpi << " dpi";
        }
    }
    void ExpectFrame(int width, int height) {
        const RECT frame = Frame();
        // Every test expects the top-left corner at 485, 109, so no size change, maximise or dpi
        // change may move the window.
        EXPECT_EQ(frame.left, 485);
        EXPECT_EQ(frame.top, 109);
        EXPECT_EQ(frame.right - frame.left, width);
        EXPECT_EQ(frame.bottom - frame.top, height);
    }
};

} // namespace

TEST_F(WindowTest, CaptionFrameAndControlsAreTheDesigns) {
    EXPECT_EQ(TextOf(window->Handle()), L"Kestrin32 Version 1.0.1.1   Torvel");
    // 426 × 384 is the design's outer size at 96 dpi.
    ExpectFrame(426, 384);
    ExpectDesignPlaces(96);
    for (const char* name :
         {"GroupBox1", "GroupBox2", "GroupBox3", "Button1", "Button2", "Button3", "RadioButton7"})
        EXPECT_EQ(TextOf(Control(name)), Wide(kw::Control(name).caption)) << name;
    // The status bar along the bottom edge, empty, with a size grip.
    RECT inside;
    GetClientRect(window->Handle(), &inside);
    EXPECT_EQ(Place(Control("StatusBar1")), (kw::Rect{0, inside.bottom - 17, inside.right, 17}));
    EXPECT_EQ(TextOf(Control("StatusBar1")), L"");
    EXPECT_TRUE(GetWindowLongW(Control("StatusBar1"), GWL_STYLE) & SBARS_SIZEGRIP);
    // The design's font, ten pixels high.
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(Control("Button1"), WM_GETFONT, 0, 0)),
               sizeof font, &font);
    EXPECT_EQ(std::wstring(font.lfFaceName), L"MS Sans Serif");
    // A negative lfHeight is a character height. The -10 here becomes -15 at 144 dpi in the dpi
    // test.
    EXPECT_EQ(font.lfHeight, -10);
}

TEST_F(WindowTest, EverySizeAndAMaximiseReturnToTheDesignsFrame) {
    // A larger size and a smaller size both end at the design's frame. The maximise command leaves
    // the window not zoomed once PumpPending has let its messages through.
    SetWindowPos(window->Handle(), nullptr, 485, 109, 700, 600, SWP_NOZORDER);
    ExpectFrame(426, 384);
    SetWindowPos(window->Handle(), nullptr, 485, 109, 200, 100, SWP_NOZORDER);
    ExpectFrame(426, 384);
    SendMessageW(window->Handle(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    PumpPending(100);
    EXPECT_FALSE(IsZoomed(window->Handle()));
    ExpectFrame(426, 384);
}

TEST_F(WindowTest, AtAnotherDpiTheControlsScaleAndTheMarginsStay) {
    // The suggested rectangle of 639 × 576 differs from OuterSize(144), which is 624 × 546. The
    // expected frame shows that the window takes its own size, keeps its position, and ignores the
    // suggestion.
    RECT suggested{485, 109, 485 + 639, 109 + 576};
    SendMessageW(window->Handle(), WM_DPICHANGED, MAKEWPARAM(144, 144),
                 reinterpret_cast<LPARAM>(&suggested));
    ExpectFrame(624, 546);
    ExpectDesignPlaces(144);
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(Control("Button1"), WM_GETFONT, 0, 0)),
               sizeof font, &font);
    // Scaled(-10, 144) is -15: 10 × 1.5, with the sign kept.
    EXPECT_EQ(font.lfHeight, -15);
}

TEST_F(WindowTest, TabRunsThroughThePickersAndTheButtonsAndTheCheckedType) {
    // Presses Tab up to 12 times, more than the ten stops possible here, and stops once the focus
    // is back at the start, so the result is one full cycle. A cycle that never returns shows as a
    // longer list.
    const auto cycle = [&] {
        std::vector<HWND> seen = {GetFocus()};
        for (int i = 0; i < 12; ++i) {
            Key(VK_TAB);
            if (GetFocus() == seen.front())
                break;
            seen.push_back(GetFocus());
        }
        return seen;
    };
    const std::vector<HWND> pickers = {
        Control("FileListBox1"), Control("DirectoryListBox1"), Control("DriveComboBox1"),
        Control("FileListBox2"), Control("DirectoryListBox2"), Control("DriveComboBox2"),
        Control("Button1"),      Control("Button2"),           Control("Button3")};
    // No type is checked: the focus starts in the library's file list.
    EXPECT_EQ(cycle(), pickers);
    // Once a type is checked, its button joins the cycle after the buttons. The focus is put back
    // on the file list so the cycle starts at the same control.
    SendMessageW(Control("RadioButton5"), BM_CLICK, 0, 0);
    SetFocus(Control("FileListBox1"));
    std::vector<HWND> withType = pickers;
    withType.push_back(Control("RadioButton5"));
    EXPECT_EQ(cycle(), withType);
}

TEST_F(WindowTest, TheTypeGroupHoldsOneAndNeverReturnsToNone) {
    // -1 means no type is checked, the state before any click.
    EXPECT_EQ(window->SelectedSymbolType(), -1);
    SendMessageW(Control("RadioButton3"), BM_CLICK, 0, 0);
    EXPECT_EQ(window->SelectedSymbolType(), 3);
    SendMessageW(Control("RadioButton14"), BM_CLICK, 0, 0);
    EXPECT_EQ(window->SelectedSymbolType(), 14);
    EXPECT_EQ(SendMessageW(Control("RadioButton3"), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    SendMessageW(Control("RadioButton14"), BM_CLICK, 0, 0); // clicked again: stays
    EXPECT_EQ(window->SelectedSymbolType(), 14);
    // Only the checked button keeps WS_TABSTOP, which is why just one radio button is a Tab stop.
    EXPECT_FALSE(GetWindowLongW(Control("RadioButton3"), GWL_STYLE) & WS_TABSTOP);
    EXPECT_TRUE(GetWindowLongW(Control("RadioButton14"), GWL_STYLE) & WS_TABSTOP);
}

TEST_F(WindowTest, EnterAndEscapeDoNothingAltBCloses) {
    // For each control with the focus, Enter, Escape and a plain B must all leave the window open.
    for (const char* name : {"Button2", "Button1", "FileListBox1"}) {
        SetFocus(Control(name));
        Key(VK_RETURN);
        Key(VK_ESCAPE);
        Key('B'); // no access key without Alt
        ASSERT_TRUE(IsWindow(window->Handle())) << name;
    }
    // Alt+B is the access key from Button2's caption &Beenden and closes the window once the
    // messages are pumped.
    Key('B', true);
    PumpPending(100);
    EXPECT_FALSE(IsWindow(window->Handle()));
}

TEST_F(WindowTest, NoButtonIsTheDefault) {
    for (const char* name : {"Button1", "Button2", "Button3"})
        EXPECT_EQ(GetWindowLongW(Control(name), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON) << name;
    EXPECT_EQ(LOWORD(SendMessageW(window->Handle(), DM_GETDEFID, 0, 0)), 0);
}

namespace {
class PickerListTest : public WindowTestBase {};
} // namespace

TEST_F(PickerListTest, FileListsShowOrdinaryFilesInGermanOrder) {
    // Upper and lower case and Ä are mixed to check the order. The hidden file, the system file
    // and the directory Ordner must not be listed.
    for (const char* name : {"birne.lib", "Äpfel.lib", "Apfel.lib", "versteckt.lib", "system.lib"})
        Write(name, "x\r\n");
    SetFileAttributesW(Wide(Path("versteckt.lib")).c_str(), FILE_ATTRIBUTE_HIDDEN);
    SetFileAttributesW(Wide(Path("system.lib")).c_str(), FILE_ATTRIBUTE_SYSTEM);
    CreateDirectoryW((directory_ + L"\\Ordner").c_str(), nullptr);
    Start();
    HWND files = Control("FileListBox2");
    std::vector<std::wstring> shown;
    for (int row = 0; row < SendMessageW(files, LB_GETCOUNT, 0, 0); ++row)
        shown.push_back(Row(files, row));
    // Case does not decide the order, and Ä sorts right after A, before b.
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"Apfel.lib", L"Äpfel.lib", L"birne.lib"}));
    // No file is chosen at the start.
    EXPECT_EQ(SendMessageW(files, LB_GETCURSEL, 0, 0), LB_ERR);
    // The directory list: the chain down to the start directory, then Ordner.
    HWND directories = Control("DirectoryListBox2");
    const int rows = static_cast<int>(SendMessageW(directories, LB_GETCOUNT, 0, 0));
    EXPECT_EQ(Row(directories, rows - 1), L"Ordner");
    // The row before Ordner, which is the start directory, is selected: the chain down to it comes
    // first and its subdirectory after it.
    EXPECT_EQ(SendMessageW(directories, LB_GETCURSEL, 0, 0), rows - 2);
}

TEST_F(WindowTest, ADirectoryOpensOnEnterOrDoubleClickNotOnAClick) {
    HWND directories = Control("DirectoryListBox2");
    // The lower picker's directory at startup, which is the scratch directory.
    const std::string start = window->Picker(2).Directories().Directory();
    // A click highlights the root only.
    SetFocus(directories);
    // Choose sends only LBN_SELCHANGE, so the directory stays; Enter at the focused list then
    // opens the highlighted row.
    Choose("DirectoryListBox2", 0);
    EXPECT_EQ(window->Picker(2).Directories().Directory(), start);
    Key(VK_RETURN);
    const std::string root = window->Picker(2).Directories().Rows()[0].path;
    EXPECT_EQ(window->Picker(2).Directories().Directory(), root);
    // Opening moves the picker's file list and the process's working directory to the root as
    // well.
    EXPECT_EQ(window->Picker(2).Files().Directory(), root);
    EXPECT_EQ(SendMessageW(directories, LB_GETCURSEL, 0, 0), 0);
    wchar_t current[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, current);
    EXPECT_EQ(Utf8(current), root);
    // The upper picker stays where it was.
    EXPECT_EQ(window->Picker(1).Directories().Directory(), start);
    // In the upper picker, a double click opens the root in the same way.
    DoubleClick("DirectoryListBox1", 0);
    EXPECT_EQ(window->Picker(1).Directories().Directory(), root);
}
