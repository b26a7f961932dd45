#include "Unit1.h"

#include "Accessibility.h"
#include "Application.h"
#include "CollatedOrder.h"
#include "FrameKeeper.h"
#include "HelpViewer.h"
#include "ModalBox.h"
#include "kestrin32/window/Design.h"
#include "kestrin32/window/Selection.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QSizeGrip>
#include <QStyle>
#include <QStyleFactory>
#include <QThread>

#include <exception>
#include <thread>

TForm1* Form1 = nullptr;

namespace kw = kestrin::window;

namespace {

QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

TForm1::TForm1(QWidget* parent, std::unique_ptr<kw::DriveTable> drives)
    : QWidget(parent), drives_(std::move(drives)) {
    setupUi(this);
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::FormCreate() {
    engine_ = std::make_unique<kestrin::MergeEngine>(*this);
    Application::Instance()->SetMainWindow(this);
    InstallAccessibility();

    setWindowTitle(Text(kw::Caption()));
    QFont font(Text(kw::kFontName));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(kw::kFontHeight);
    setFont(font);
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);
    PlaceControls();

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

    const std::string start = CurrentDirectory();
    if (!drives_)
        drives_ = std::make_unique<kw::DriveTable>(MountedDrives, start, kPosixPaths);
    const std::array<FileListBox*, 2> files = {FileListBox1, FileListBox2};
    const std::array<DriveComboBox*, 2> driveLists = {DriveComboBox1, DriveComboBox2};
    for (int picker = 0; picker < 2; ++picker) {
        pickers_[picker] = std::make_unique<kw::Picker>(system_, *drives_, SortCollated);
        files[picker]->SetList(&pickers_[picker]->Files());
        Application::Handle([&] { pickers_[picker]->Start(start); });
        driveLists[picker]->SetTable(drives_.get(), pickers_[picker]->Drive());
        ShowPicker(picker);
    }
    DirectoryListBox1->OnOpen([this](int row) { DirectoryListBox1Change(row); });
    DirectoryListBox2->OnOpen([this](int row) { DirectoryListBox2Change(row); });
    DriveComboBox1->OnChange([this] { DriveComboBox1Change(); });
    DriveComboBox2->OnChange([this] { DriveComboBox2Change(); });
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    FileListBox1->setFocus();
    // The window manager is asked for its frame before the window is shown,
    // so that the first frame already has the design's size and place.
    const kw::Size outer = kw::OuterSize(kw::kDesignDpi);
    frame_ = FrameKeeper::KeepSizeAndPlace(this, {outer.width, outer.height},
                                           {kw::kInitialPlace.x, kw::kInitialPlace.y});
    frame_->Place();
}

// Qt scales the design's pixels itself at another screen resolution.
void TForm1::PlaceControls() {
    for (const kw::DesignControl& design : kw::Controls()) {
        auto* control = findChild<QWidget*>(Text(design.name));
        if (!design.parent.empty())
            control->setParent(findChild<QWidget*>(Text(design.parent)));
        control->setGeometry(design.place.left, design.place.top, design.place.width,
                             design.place.height);
        if (auto* box = qobject_cast<QGroupBox*>(control))
            box->setTitle(Text(design.caption));
        else if (auto* button = qobject_cast<QAbstractButton*>(control))
            button->setText(Text(design.caption));
    }
    StatusBar1->resize(StatusBar1->width(), kw::kStatusBarHeight);
    // A group's place in the order is that of what it holds.
    QList<QWidget*> order;
    for (const std::string_view name : kw::TabOrder()) {
        if (name == "GroupBox1")
            for (QRadioButton* button : TypeButtons())
                order += button;
        else if (name == "GroupBox2" || name == "GroupBox3")
            for (const std::string_view inside : kw::PickerTabOrder(name == "GroupBox2" ? 1 : 2))
                order += findChild<QWidget*>(Text(inside));
        else
            order += findChild<QWidget*>(Text(name));
    }
    for (qsizetype k = 1; k < order.size(); ++k)
        setTabOrder(order[k - 1], order[k]);
}

QList<QRadioButton*> TForm1::TypeButtons() const {
    return {RadioButton1,  RadioButton2,  RadioButton3,  RadioButton4, RadioButton5,
            RadioButton6,  RadioButton7,  RadioButton8,  RadioButton9, RadioButton10,
            RadioButton11, RadioButton12, RadioButton13, RadioButton14};
}

int TForm1::SelectedSymbolType() const {
    std::array<bool, kw::kTypeCount> checked{};
    const QList<QRadioButton*> buttons = TypeButtons();
    for (int k = 0; k < kw::kTypeCount; ++k)
        checked[k] = buttons[k]->isChecked();
    return kw::SelectedSymbolType(checked);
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
    ChangeDrive(0);
}

void TForm1::DriveComboBox2Change() {
    ChangeDrive(1);
}

void TForm1::DirectoryListBox1Change(int row) {
    OpenDirectory(0, row);
}

void TForm1::DirectoryListBox2Change(int row) {
    OpenDirectory(1, row);
}

// A picker that failed halfway shows what it holds all the same: the drive or
// directory may have changed while the file list could not follow.
void TForm1::ChangeDrive(int picker) {
    const DriveComboBox* drive = picker == 0 ? DriveComboBox1 : DriveComboBox2;
    Application::Handle([&] {
        const auto show = qScopeGuard([&] { ShowPicker(picker); });
        pickers_[picker]->ChooseDrive(drive->Drive());
    });
}

void TForm1::OpenDirectory(int picker, int row) {
    Application::Handle([&] {
        const auto show = qScopeGuard([&] { ShowPicker(picker); });
        pickers_[picker]->OpenRow(row);
    });
}

void TForm1::ShowPicker(int picker) {
    (picker == 0 ? FileListBox1 : FileListBox2)->Show();
    (picker == 0 ? DirectoryListBox1 : DirectoryListBox2)->Show(pickers_[picker]->Directories());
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
    app->SetHelpFile(Text(kw::kHelpFile));
    app->HelpContext(kw::kHelpContext);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // F1 asks for the help button's topic once the help file is known.
    if (watched == Button3 && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
        Application* app = Application::Instance();
        if (!app->HelpFile().isEmpty())
            app->HelpContext(kw::kHelpContext);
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
