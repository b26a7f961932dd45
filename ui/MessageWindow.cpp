#include "MessageWindow.h"

#include "WindowFrame.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QWindow>

namespace {

// Longer runs without a blank would not fit a line of the box.
constexpr int kLongestWord = 40;
constexpr QChar kBreak(0x200B); // zero width space

std::function<void(const ModalBox&)>& Seam() {
    static std::function<void(const ModalBox&)> seam;
    return seam;
}

// A message box whose frame is centred on the anchor's screen. The box takes
// its final size only as it is shown, so it is placed then, before the window
// system maps it, and again when the window manager tells its frame later.
class CentredBox : public QMessageBox {
  public:
    CentredBox(QWidget* anchor, Icon icon, const QString& title, const QString& text)
        : QMessageBox(icon, title, text, QMessageBox::Ok, anchor), anchor_(anchor), text_(text) {
        setTextFormat(Qt::PlainText);
        if (auto* label = findChild<QLabel*>("qt_msgbox_label")) {
            label->setTextFormat(Qt::PlainText);
            label->setText(Breakable(text));
            label->setWordWrap(true);
        }
        setWindowModality(Qt::ApplicationModal);
        // A dialog's title bar: its title and a close box, nothing to minimise.
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowCloseButtonHint);
        MakeNative(this);
        connect(&WindowSystem::Current(), &WindowSystem::FrameChanged, this, [this](quintptr id) {
            if (isVisible() && id == windowHandle()->winId()) {
                margins_ = KnownFrame(this, margins_);
                if (const auto announced = WindowSystem::Current().AnnouncedFrame(this))
                    margins_ = *announced;
                Centre();
            }
        });
    }

    // For the test seam, which does not show the box.
    void FixSize() {
        adjustSize();
        setFixedSize(size());
        margins_ = AwaitFrame(this, std::chrono::milliseconds(500));
    }

    QRect Frame() const {
        const QSize frame = size().grownBy(margins_);
        const QScreen* screen = anchor_ != nullptr ? anchor_->screen() : nullptr;
        if (screen == nullptr)
            screen = QGuiApplication::primaryScreen();
        return {CentredTopLeft(frame, screen != nullptr ? screen->geometry() : QRect()), frame};
    }

    QString ShownText() const {
        const auto* label = findChild<QLabel*>("qt_msgbox_label");
        return label != nullptr ? label->text() : text();
    }

  protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        // The box has fixed its size by now, and a window manager frames a
        // box of fixed size differently (no handles to resize it by).
        margins_ = AwaitFrame(this, std::chrono::milliseconds(500));
        Centre();
    }
    // The layout may still settle the size once the box is up.
    void resizeEvent(QResizeEvent* event) override {
        QMessageBox::resizeEvent(event);
        if (isVisible())
            Centre();
    }

  private:
    void Centre() {
        const QPoint inside = Frame().topLeft() + QPoint(margins_.left(), margins_.top());
        // Before the window manager frames the box, Qt places its inside;
        // once it is framed, move() would place the frame.
        if (isVisible())
            windowHandle()->setPosition(inside);
        else
            move(inside);
    }

    QWidget* anchor_;
    QMargins margins_;

  public:
    const QString text_; // the label shows it with places to break
};

} // namespace

QString Breakable(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    int run = 0;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > kLongestWord)
            shown += kBreak;
        shown += c;
    }
    return shown;
}

void SetModalBoxSeam(std::function<void(const ModalBox&)> seam) {
    Seam() = std::move(seam);
}

void ShowModalBox(QWidget* anchor, QMessageBox::Icon icon, const QString& title,
                  const QString& text) {
    CentredBox box(anchor, icon, title, text);
    if (const auto& seam = Seam()) {
        box.FixSize();
        seam({box.windowTitle(), box.text_, box.ShownText(), box.icon(), box.standardButtons(),
              box.windowModality(), box.windowFlags(), box.Frame(), box.size(),
              box.parentWidget()});
        return;
    }
    box.exec();
}
