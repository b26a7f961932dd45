/*
 * Runs the whole addition through the window: a library chosen in the upper picker, an add file in
 * the lower one, a symbol type, then Button1, checking the library's bytes and the message boxes
 * seen. RunTest copies the example files into the scratch directory and adds click and centring
 * helpers. LockWaitTest holds a lock on the library from a second handle and lets a timer release
 * it, showing that the window's loop keeps running while a run waits. The file-scope holder
 * carries what the timer saw back to the test.
 */
#include "TestWindow.h"
#include "kestrin32/window/DriveTable.h"

#include <filesystem>

namespace kw = kestrin::window;

namespace {

// This is the example library after a run with type 3. Lines end in \r\n and Write and Read pass
// bytes unchanged, so the comparison is byte for byte.
const std::string kResult =
    "  SYMBOLTYP,2\r\n  DIALOG,40,Alpha,a\r\nNAME\r\n  SYMBOLTYP,3\r\n"
    "  DIALOG,101,Alpha,b\r\n  DIALOG,102,Beta,q\r\n  DIALOG,103,alpha,r\r\n"
    "  DIALOG,104,Gamma,103,102,x\r\n  DIALOG,106,Delta,101\r\nNAME\r\n";

class RunTest : public WindowTestBase {
  protected:
    // Copies both example files byte for byte into the scratch directory; it must come before
    // Start so the pickers list them.
    void CopyExample() const {
        for (const char* name : {"Beispiel.lib", "Beispiel.add"})
            Write(name, Read(std::string(KESTRIN32_EXAMPLES) + "/" + name));
    }
    void Click(const char* name) {
        SendMessageW(Control(name), BM_CLICK, 0, 0);
        PumpPending(20);
    }
    RECT Screen() const {
        MONITORINFO info{};
        info.cbSize = sizeof info;
        GetMonitorInfoW(MonitorFromWindow(window->Handle(), MONITOR_DEFAULTTOPRIMARY), &info);
        return info.rcMonitor;
    }
    // Compares the box frame's centre with the monitor's centre; both are halved in integers, so 1
    // px of slack covers odd sizes.
    void ExpectCentred(const SeenBox& box) {
        const RECT screen = Screen();
        EXPECT_NEAR((box.frame.left + box.frame.right) / 2, (screen.left + screen.right) / 2, 1);
        EXPECT_NEAR((box.frame.top + box.frame.bottom) / 2, (screen.top + screen.bottom) / 2, 1);
    }
};

} // namespace

TEST_F(RunTest, BothFilesAndTypeThreeGiveTheExamplesResult) {
    CopyExample();
    Start();
    // The upper file list shows both example files in name order, so row 1 is the library, and row
    // 0 of the lower list is the add file.
    ASSERT_EQ(Row(Control("FileListBox1"), 1), L"Beispiel.lib");
    Choose("FileListBox1", 1);
    Choose("FileListBox2", 0);
    Click("RadioButton3");
    BoxWatcher boxes;
    Click("Button1");
    EXPECT_EQ(Read(Path("Beispiel.lib")), kResult);
    // A successful run shows no box at all.
    EXPECT_TRUE(boxes.Seen().empty());
    // The pickers are not refreshed afterwards: the selection stays.
    EXPECT_EQ(SendMessageW(Control("FileListBox1"), LB_GETCURSEL, 0, 0), 1);
}

TEST_F(RunTest, WithoutBothFilesNothingHappens) {
    CopyExample();
    Start();
    const std::string before = Read(Path("Beispiel.lib"));
    // Button1 is clicked once with no file chosen and once with only the library chosen. Neither
    // changes the library, and the directory still holds just the two copied files, so nothing
    // else is written either.
    Click("RadioButton3");
    Click("Button1");
    Choose("FileListBox1", 1);
    Click("Button1");
    EXPECT_EQ(Read(Path("Beispiel.lib")), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory_), {}), 2);
}

TEST_F(RunTest, AnUnresolvedReferenceIsOneBoxAndTheRunGoesOn) {
    // A library of type 1 with one entry, and an add file in the subdirectory Zusatz whose two
    // entries both name codes that are not there.
    Write("eine.lib", "  SYMBOLTYP,1\r\n  DIALOG,2,20000,\r\n");
    CreateDirectoryW((directory_ + L"\\Zusatz").c_str(), nullptr);
    Write("Zusatz\\a.add", "@nichts,1@\r\n@auch,2@\r\n");
    Start();
    // The add file's directory, opened below, becomes the working one.
    const auto& rows = window->Picker(2).Directories().Rows();
    const auto zusatz = std::find_if(rows.begin(), rows.end(),
                                     [](const auto& row) { return row.name == "Zusatz"; });
    ASSERT_NE(zusatz, rows.end());
    // The row is found by name because the rows above Zusatz depend on where the temp directory
    // lies.
    DoubleClick("DirectoryListBox2", static_cast<int>(zusatz - rows.begin()));
    wchar_t current[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, current);
    EXPECT_EQ(std::wstring(current), directory_ + L"\\Zusatz");
    Choose("FileListBox1", 0);
    Choose("FileListBox2", 0);
    Click("RadioButton1");
    BoxWatcher boxes;
    Click("Button1");
    // There is one box per unresolved entry, in the add file's order, and the run does not stop at
    // the first. The library ends with ERROR in entries 2 and 3.
    ASSERT_EQ(boxes.Seen().size(), 2u);
    for (const SeenBox& box : boxes.Seen()) {
        EXPECT_EQ(box.title, L"Kestrin23");
        EXPECT_FALSE(box.icon);
        EXPECT_EQ(box.buttons, 1);
        ExpectCentred(box);
    }
    EXPECT_EQ(boxes.Seen()[0].text, L"Fehler : Codenummer nichts,1 nicht vorhanden!");
    EXPECT_EQ(boxes.Seen()[1].text, L"Fehler : Codenummer auch,2 nicht vorhanden!");
    EXPECT_EQ(Read(Path("eine.lib")), "  SYMBOLTYP,1\r\n  DIALOG,2,ERROR\r\n  DIALOG,3,ERROR\r\n");
}

TEST_F(RunTest, AnErrorIsShownWithItsFullStopAndTheWindowGoesOn) {
    Write("kaputt.lib", "  SYMBOLTYP,x\r\n");
    Write("a.add", "x\r\n");
    Start();
    // No type is chosen here, yet the run starts and stops at the library's unreadable type. Row 1
    // is kaputt.lib because a.add sorts first.
    Choose("FileListBox1", 1);
    Choose("FileListBox2", 0);
    BoxWatcher boxes;
    Click("Button1");
    ASSERT_EQ(boxes.Seen().size(), 1u);
    const SeenBox& box = boxes.Seen()[0];
    EXPECT_EQ(box.title, L"Kestrin23");
    EXPECT_EQ(box.text, L"'x' ist kein gültiger Integerwert.");
    EXPECT_TRUE(box.icon);
    EXPECT_EQ(box.buttons, 1);
    ExpectCentred(box);
    // The failed run leaves the library's bytes as they were.
    EXPECT_EQ(Read(Path("kaputt.lib")), "  SYMBOLTYP,x\r\n");
    // Choosing afterwards still works, so the window lived through the error.
    Choose("FileListBox1", 0);
    EXPECT_EQ(window->Picker(1).Files().SelectedPath(), Path("a.add"));
}

TEST_F(RunTest, ADriveThatCannotBeEnteredKeepsTheListsAsTheyWere) {
    const std::string start = Utf8(directory_);
    // Builds the window on a table of two drives that starts in the scratch directory, so a drive
    // that cannot be entered can be chosen. Start would build the default window, so it is not
    // used here.
    window = std::make_unique<MainWindow>(std::make_unique<kw::DriveTable>(
        std::vector<kw::DriveTable::Drive>{{"C:\\", "", ""}, {"Q:\\", "", ""}}, start,
        kw::PathRules{'\\', true}));
    ShowWindow(window->Handle(), SW_SHOW);
    HWND drives = Control("DriveComboBox1");
    const int rows =
        static_cast<int>(SendMessageW(Control("DirectoryListBox1"), LB_GETCOUNT, 0, 0));
    BoxWatcher boxes;
    // CB_SETCURSEL sends no notification, so the CBN_SELCHANGE a user's choice would bring is sent
    // by hand.
    SendMessageW(drives, CB_SETCURSEL, 1, 0);
    SendMessageW(window->Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(drives), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(drives));
    ASSERT_EQ(boxes.Seen().size(), 1u);
    EXPECT_TRUE(boxes.Seen()[0].icon);
    EXPECT_FALSE(boxes.Seen()[0].text.empty());
    // The combo box keeps row 1 showing, while the directory, the list's row count and the working
    // directory stay at the start.
    EXPECT_EQ(SendMessageW(drives, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(window->Picker(1).Directories().Directory(), start);
    EXPECT_EQ(SendMessageW(Control("DirectoryListBox1"), LB_GETCOUNT, 0, 0), rows);
    wchar_t current[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, current);
    EXPECT_EQ(std::wstring(current), directory_);
}

namespace {
// State shared between the Release timer callback and the LockWaitTest tests; StartLocked resets
// it before each run.
struct Holder {
    HANDLE file = INVALID_HANDLE_VALUE;
    bool firedWhileWaiting = false;
    bool busyCursor = false;
    HWND window = nullptr;
    bool openWhileWaiting = false;
} holder;

// While the run waits for the lock, the window's thread goes on: this timer
// fires, sees the busy cursor, and lets the run go.
void CALLBACK Release(HWND, UINT, UINT_PTR timer, DWORD) {
    // The timer is killed first so the callback runs only once, however long the run waits.
    KillTimer(nullptr, timer);
    holder.firedWhileWaiting = true;
    holder.busyCursor = GetCursor() == LoadCursorW(nullptr, IDC_WAIT);
    holder.openWhileWaiting = holder.window != nullptr && IsWindow(holder.window);
    OVERLAPPED at{};
    // The unlock must name the same offset and length as the lock taken in StartLocked.
    at.OffsetHigh = 0xFFFFFFFF;
    UnlockFileEx(holder.file, 0, 1, 0, &at);
    CloseHandle(holder.file);
}

class LockWaitTest : public RunTest {
  protected:
    // The library and the add file, chosen with type 3, the library locked
    // as by another run until the timer lets it go.
    void StartLocked(const std::string& library) {
        Start();
        // Another run's lock: the byte the engine locks, far past any end.
        holder = Holder{};
        // All sharing flags are set so that opening the library elsewhere is not refused; only the
        // locked byte stands in the way.
        holder.file = CreateFileW(Wide(Path(library)).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(holder.file, INVALID_HANDLE_VALUE);
        OVERLAPPED at{};
        at.OffsetHigh = 0xFFFFFFFF;
        ASSERT_TRUE(LockFileEx(holder.file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at));
        Choose("FileListBox1", 1);
        Choose("FileListBox2", 0);
        Click("RadioButton3");
        // A timer with no window fires only from a message loop on this thread. Its firing
        // therefore shows that the run's wait keeps pumping messages.
        SetTimer(nullptr, 0, 300, Release);
    }
};

} // namespace

TEST_F(LockWaitTest, TheWindowGoesOnWhileARunWaitsForAnotherRunsLock) {
    CopyExample();
    StartLocked("Beispiel.lib");
    // Click returns only when the run has ended, after Release freed the lock. The cursor is busy
    // during the wait and normal again afterwards.
    Click("Button1");
    EXPECT_TRUE(holder.firedWhileWaiting);
    EXPECT_TRUE(holder.busyCursor);
    EXPECT_EQ(Read(Path("Beispiel.lib")), kResult);
    EXPECT_NE(GetCursor(), LoadCursorW(nullptr, IDC_WAIT));
}

// What the waiting run's loop lets through: a second click starts no second
// run, a close waits for the run's end.
TEST_F(LockWaitTest, AClickAndACloseWhileARunWaitsComeToNoHarm) {
    // The add file brings a new marker: each run adds the entry once more.
    Write("a.lib", "  SYMBOLTYP,3\r\n  DIALOG,101,Alpha,b\r\n  DIALOG,104,20000,\r\nNAME\r\n");
    // The expected library below holds one run's additions, so a second run would show up as
    // repeated entries.
    Write("a.add", "Neu,x\r\n20000,\r\n");
    StartLocked("a.lib");
    holder.window = window->Handle();
    // These are posted, not sent, so the second click and the close wait in the queue. They reach
    // the window only from inside the waiting loop of the run that the Click below starts.
    PostMessageW(Control("Button1"), BM_CLICK, 0, 0);
    PostMessageW(window->Handle(), WM_CLOSE, 0, 0);
    Click("Button1");
    EXPECT_TRUE(holder.firedWhileWaiting);
    // The close did not destroy the window while the run waited, and the library holds only one
    // run's result.
    EXPECT_TRUE(holder.openWhileWaiting);
    EXPECT_EQ(Read(Path("a.lib")), "  SYMBOLTYP,3\r\n  DIALOG,101,Alpha,b\r\n  DIALOG,104,Neu,x\r\n"
                                   "  DIALOG,105,20000,\r\nNAME\r\n");
    // After the run and PumpPending, the queued close has taken effect.
    PumpPending();
    EXPECT_FALSE(IsWindow(holder.window));
}
