#include "Unit1.h"

#include "Accessibility.h"
#include "Application.h"
#include "FrameKeeper.h"
#include "HelpViewer.h"
#include "ModalBox.h"
#include "Version.h"

#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QKeyEvent>
#include <QSizeGrip>
#include <QStyle>
#include <QStyleFactory>
#include <QThread>

#include <exception>
#include <thread>

TForm1* Form1 = nullptr;

namespace {
constexpr int kHelpContext = 10;
constexpr int kOuterWidthMargin = 30;
constexpr int kOuterHeightMargin = 60;
constexpr QPoint kInitialPosition(485, 109);

} // namespace

TForm1::TForm1(QWidget* parent, std::unique_ptr<DriveTable> drives)
    : QWidget(parent), drives_(std::move(drives)) {
    setupUi(this);
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::FormCreate() {
    engine_ = std::make_unique<kestrin::MergeEngine>(*this);
    Application::Instance()->SetMainWindow(this);
    InstallAccessibility();

    setWindowTitle(KESTRIN32_VERSION_TEXT "   Torvel");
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
    // The window manager is asked for its frame before the window is shown,
    // so that the first frame already has the design's size and place.
    frame_ = FrameKeeper::KeepSizeAndPlace(this, OuterSize(), kInitialPosition);
    frame_->Place();
}

QSize TForm1::OuterSize() const {
    return {GroupBox1->width() + GroupBox2->width() + kOuterWidthMargin,
            2 * GroupBox2->height() + kOuterHeightMargin};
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
    // Before the keeper exists the form is still being built.
    if (frame_ == nullptr)
        return;
    frame_->KeepSize();
    // The size grip hides while the window is maximised; the window manager
    // may report that state after the window is back, and the grip stayed
    // hidden.
    if (windowState() == Qt::WindowNoState)
        if (auto* grip = StatusBar1->findChild<QSizeGrip*>(); grip != nullptr && grip->isHidden())
            grip->show();
    // The status bar runs along the bottom edge of the window's own size.
    const QSize inner = frame_->Inside();
    StatusBar1->setGeometry(0, inner.height() - StatusBar1->height(), inner.width(),
                            StatusBar1->height());
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FormResize();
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
        // The names' bytes as the file system has them, whatever they show as.
        const std::string library = FileListBox1->SelectedBytes().toStdString();
        const std::string add = FileListBox2->SelectedBytes().toStdString();
        const int type = SelectedSymbolType();
        RunAside([&] { engine_->Run(library, add, type); });
    });
}

// The run may wait long for another run's lock: it runs on a thread of its
// own while this one paints and keeps its input for later, and whatever the
// run asks of the window comes here in turn. So the window behaves as if the
// run ran here: no input until it is over, its messages one by one, its
// error thrown from here.
void TForm1::RunAside(const std::function<void()>& run) {
    std::exception_ptr failure;
    QEventLoop wait;
    std::thread worker([&] {
        try {
            run();
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&wait, &QEventLoop::quit, Qt::QueuedConnection);
    });
    wait.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    // A run that ended before it read leaves no busy cursor either.
    unsetCursor();
    if (failure)
        std::rethrow_exception(failure);
}

void TForm1::OnWindowThread(const std::function<void()>& call) {
    if (QThread::currentThread() == thread())
        call();
    else
        QMetaObject::invokeMethod(this, call, Qt::BlockingQueuedConnection);
}

void TForm1::Button2Click() {
    close();
}

// The main window's end is the program's: the help window goes with it.
void TForm1::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (event->isAccepted())
        if (HelpViewer* viewer = Application::Instance()->Viewer())
            viewer->close();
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
    OnWindowThread([this, busy] {
        if (busy)
            setCursor(Qt::WaitCursor);
        else
            unsetCursor();
    });
}

void TForm1::ShowMessage(const std::string& text) {
    OnWindowThread([this, &text] {
        ShowModalBox(this, QMessageBox::NoIcon, Application::Instance()->Title(),
                     QString::fromStdString(text));
    });
}

void TForm1::Notice(kestrin::RunNotice notice) {
    // Waiting is part of the run: the busy cursor says so.
    if (notice == kestrin::RunNotice::WaitingForOtherRun)
        SetBusyCursor(true);
}
