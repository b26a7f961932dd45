#include "Unit1.h"

#include "Application.h"
#include "MessageWindow.h"
#include "Version.h"
#include "WindowFrame.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QWindow>

TForm1* Form1 = nullptr;

namespace {
constexpr int kHelpContext = 10;
constexpr int kOuterWidthMargin = 30;
constexpr int kOuterHeightMargin = 60;
constexpr QPoint kInitialPosition(485, 109);
// A window manager resizes in many steps while the user drags; the design's
// size is applied again once they stop.
constexpr int kSettleMilliseconds = 200;
} // namespace

TForm1::TForm1(QWidget* parent, std::unique_ptr<DriveTable> drives)
    : QWidget(parent), drives_(std::move(drives)) {
    setupUi(this);
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::FormCreate() {
    engine_ = std::make_unique<kestrin::MergeEngine>(*this);

    setWindowTitle(QString("Kestrin32 Version %1   Torvel").arg(KESTRIN32_VERSION));
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMilliseconds);
    connect(&settle_, &QTimer::timeout, this, &TForm1::Settle);
    remember_.setSingleShot(true);
    remember_.setInterval(kSettleMilliseconds);
    connect(&remember_, &QTimer::timeout, this, [this] {
        if (windowState() == Qt::WindowNoState && !returnToStanding_)
            standing_ = frameGeometry().topLeft();
    });
    QFont font("MS Sans Serif");
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(10);
    setFont(font);
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);

    // The design's group boxes have their frame line through the middle of
    // the title, and its type buttons small circles that fit 13 pixels: the
    // classic style draws them so.
    classic_.reset(QStyleFactory::create("Windows"));
    if (classic_) {
        for (QWidget* box : {GroupBox1, GroupBox2, GroupBox3})
            box->setStyle(classic_.get());
        for (QRadioButton* button : TypeButtons())
            button->setStyle(classic_.get());
    }

    // Only the checked type button is a tab stop.
    for (QRadioButton* button : TypeButtons()) {
        button->setFocusPolicy(Qt::ClickFocus);
        connect(button, &QRadioButton::toggled, button, [button](bool checked) {
            button->setFocusPolicy(checked ? Qt::StrongFocus : Qt::ClickFocus);
        });
    }
    Button3->installEventFilter(this);

    const QString start = QDir::currentPath();
    if (!drives_)
        drives_ = std::make_unique<DriveTable>(DriveTable::FromSystem(start));
    for (auto [drive, directory, files] :
         {std::tuple{DriveComboBox1, DirectoryListBox1, FileListBox1},
          std::tuple{DriveComboBox2, DirectoryListBox2, FileListBox2}}) {
        drive->SetTable(drives_.get(), start);
        directory->SetTable(drives_.get());
        Application::Handle([&] {
            directory->SetDirectory(start);
            files->SetDirectory(start);
        });
    }
    DirectoryListBox1->OnChange([this] { DirectoryListBox1Change(); });
    DirectoryListBox2->OnChange([this] { DirectoryListBox2Change(); });
    DriveComboBox1->OnChange([this] { DriveComboBox1Change(); });
    DriveComboBox2->OnChange([this] { DriveComboBox2Change(); });
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    FileListBox1->setFocus();
    PlaceFirstFrame();
}

QSize TForm1::OuterSize() const {
    return {GroupBox1->width() + GroupBox2->width() + kOuterWidthMargin,
            2 * GroupBox2->height() + kOuterHeightMargin};
}

// The window manager is asked for its frame before the window is shown, so
// that the first frame already has the design's size and place.
void TForm1::PlaceFirstFrame() {
    winId();
    announcedFrame_ = FrameBeforeShow(this);
    placed_ = !announcedFrame_.isNull();
    resize(OuterSize().shrunkBy(announcedFrame_));
    QRect frame(kInitialPosition, OuterSize());
    if (const QScreen* where = screen())
        frame = KeepInside(frame, where->availableGeometry());
    // The window is made by now: its position is that of its inside.
    move(frame.topLeft() + QPoint(announcedFrame_.left(), announcedFrame_.top()));
    standing_ = frame.topLeft();
}

QMargins TForm1::Frame() const {
    if (const QWindow* window = windowHandle(); window != nullptr && isVisible()) {
        const QMargins known = window->frameMargins();
        if (!known.isNull())
            return known;
    }
    return announcedFrame_;
}

QList<QRadioButton*> TForm1::TypeButtons() const {
    return {RadioButton1,  RadioButton2,  RadioButton3,  RadioButton4, RadioButton5,
            RadioButton6,  RadioButton7,  RadioButton8,  RadioButton9, RadioButton10,
            RadioButton11, RadioButton12, RadioButton13, RadioButton14};
}

int TForm1::SelectedSymbolType() const {
    int type = kestrin::MergeEngine::kNoSymbolType;
    const QList<QRadioButton*> buttons = TypeButtons();
    for (int k = 0; k < buttons.size(); ++k)
        if (buttons[k]->isChecked())
            type = k + 1;
    return type;
}

void TForm1::FormResize() {
    const QSize inner = OuterSize().shrunkBy(Frame());
    if (size() != inner)
        resize(inner);
    // The status bar runs along the bottom edge of the size just set.
    StatusBar1->setGeometry(0, inner.height() - StatusBar1->height(), inner.width(),
                            StatusBar1->height());
}

// The window manager is done with its change: the design's size, and the
// place from before a maximise.
void TForm1::Settle() {
    // The window manager may report the maximised state, or put the window
    // back, in any order: look again until the window stands where it did.
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
        setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
        settle_.start();
        return;
    }
    FormResize();
    if (returnToStanding_ && frameGeometry().topLeft() != standing_ && settleTries_ < 20) {
        ++settleTries_;
        const QMargins frame = Frame();
        windowHandle()->setPosition(standing_ + QPoint(frame.left(), frame.top()));
        settle_.start();
        return;
    }
    returnToStanding_ = false;
    settleTries_ = 0;
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FormResize();
    settle_.start();
}

// A window manager that did not announce its frame tells it by framing the
// window; the outer size and the initial position are about the frame.
void TForm1::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    FormResize();
    remember_.start();
}

bool TForm1::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (!placed_ && event->type() == QEvent::WindowActivate) {
        placed_ = true;
        FormResize();
        QRect frame(kInitialPosition, OuterSize());
        if (const QScreen* where = screen())
            frame = KeepInside(frame, where->availableGeometry());
        if (frameGeometry().topLeft() != frame.topLeft())
            move(frame.topLeft());
    }
    return handled;
}

// Maximised or full screen is a change of size too: the window returns to
// its own.
void TForm1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange &&
        (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
        // Back where it stood before, too: the move to the maximised place is
        // not where the window stands.
        remember_.stop();
        returnToStanding_ = true;
        QTimer::singleShot(0, this, [this] {
            setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
            FormResize();
            settle_.start();
        });
    }
}

void TForm1::DriveComboBox1Change() {
    ChangeDrive(DriveComboBox1, DirectoryListBox1, FileListBox1);
}

void TForm1::DriveComboBox2Change() {
    ChangeDrive(DriveComboBox2, DirectoryListBox2, FileListBox2);
}

void TForm1::DirectoryListBox1Change() {
    ShowFilesOf(DirectoryListBox1, FileListBox1);
}

void TForm1::DirectoryListBox2Change() {
    ShowFilesOf(DirectoryListBox2, FileListBox2);
}

void TForm1::ChangeDrive(const DriveComboBox* drive, DirectoryListBox* directory,
                         FileListBox* files) {
    Application::Handle([&] {
        directory->SetDrive(drive->Drive());
        files->SetDirectory(directory->Directory());
    });
}

void TForm1::ShowFilesOf(const DirectoryListBox* directory, FileListBox* files) {
    Application::Handle([&] { files->SetDirectory(directory->Directory()); });
}

void TForm1::Button1Click() {
    Application::Handle([this] {
        engine_->Run(QFile::encodeName(FileListBox1->SelectedPath()).toStdString(),
                     QFile::encodeName(FileListBox2->SelectedPath()).toStdString(),
                     SelectedSymbolType());
    });
}

void TForm1::Button2Click() {
    close();
}

void TForm1::Button3Click() {
    Application* app = Application::Instance();
    app->SetHelpFile("Kestrin32.HLP");
    app->HelpContext(kHelpContext);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // F1 asks for the help button's topic once the help file is known.
    if (watched == Button3 && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
        Application* app = Application::Instance();
        if (!app->HelpFile().isEmpty())
            app->HelpContext(kHelpContext);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::SetBusyCursor(bool busy) {
    if (busy)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

void TForm1::ShowMessage(const std::string& text) {
    ShowMessageWindow(QString::fromStdString(text));
}
