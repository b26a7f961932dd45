#pragma once

#include "SystemPickers.h"
#include "kestrin32/MergeEngine.h"
#include "kestrin32/RunServices.h"
#include "kestrin32/window/DriveTable.h"
#include "kestrin32/window/Picker.h"
#include "ui_Unit1.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class FrameKeeper;

// The program's one window: two pickers for the library and the add file, the
// symbol type, and the buttons that run, close and ask for help. It owns the
// engine, and so the add file's lines and the key table, for its whole life.
class TForm1 : public QWidget, public Ui_TForm1, public kestrin::RunServices {
    Q_OBJECT

  public:
    // drives: the mounted file systems unless given.
    explicit TForm1(QWidget* parent = nullptr,
                    std::unique_ptr<kestrin::window::DriveTable> drives = nullptr);
    ~TForm1() override;

    // 1 to 14 for the last checked type button, -1 when none is checked.
    int SelectedSymbolType() const;

    // The run's window services.
    void SetBusyCursor(bool busy) override;
    void ShowMessage(const std::string& text) override;
    void Notice(kestrin::RunNotice notice) override;

  public slots:
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void DriveComboBox1Change();
    void DriveComboBox2Change();
    // A row of the directory list was opened: it and the file list change.
    void DirectoryListBox1Change(int row);
    void DirectoryListBox2Change(int row);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void FormCreate();
    void FormResize();
    // The design's parents, places, captions and tab order.
    void PlaceControls();
    QList<QRadioButton*> TypeButtons() const;
    void RunAside(const std::function<void()>& run);
    // Runs call on the window's thread, and waits for it when called from the run's.
    void OnWindowThread(const std::function<void()>& call);
    // Picker 0 is the library's, 1 the add file's.
    void ChangeDrive(int picker);
    void OpenDirectory(int picker, int row);
    // Shows what the picker's lists hold now.
    void ShowPicker(int picker);

    std::unique_ptr<kestrin::MergeEngine> engine_;
    SystemPickers system_;
    std::unique_ptr<kestrin::window::DriveTable> drives_;
    std::array<std::unique_ptr<kestrin::window::Picker>, 2> pickers_;
    FrameKeeper* frame_ = nullptr;
    std::unique_ptr<QStyle> classic_;
};

// The window instance, made by the program's start-up.
extern TForm1* Form1;
