#include "MessageWindow.h"

#include "Application.h"
#include "WindowFrame.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

std::function<void(const ModalBox&)>& Seam() {
    static std::function<void(const ModalBox&)> seam;
    return seam;
}

QScreen* MainScreen() {
    for (const QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->inherits("TForm1"))
            return window->screen();
    return QGuiApplication::primaryScreen();
}

// A message box whose frame is centred on the main window's screen. The box
// takes its final size only as it is shown, so it is placed then, before the
// window system maps it.
class CentredBox : public QMessageBox {
  public:
    CentredBox(Icon icon, const QString& text)
        : QMessageBox(icon, Application::Instance()->Title(), text, QMessageBox::Ok,
                      QApplication::activeWindow()) {
        setWindowModality(Qt::ApplicationModal);
        // A dialog's title bar: its title and a close box, nothing to minimise.
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowCloseButtonHint);
        winId();
        margins_ = FrameBeforeShow(this);
    }

    // For the test seam, which does not show the box.
    void FixSize() {
        adjustSize();
        setFixedSize(size());
        margins_ = FrameBeforeShow(this);
    }

    QRect Frame() const {
        const QSize frame = size().grownBy(margins_);
        const QScreen* screen = MainScreen();
        return {CentredTopLeft(frame, screen != nullptr ? screen->geometry() : QRect()), frame};
    }

  protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        // The box has fixed its size by now, and a window manager frames a
        // box of fixed size differently (no handles to resize it by).
        margins_ = FrameBeforeShow(this);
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
        // The window is made: its position is that of its inside.
        move(Frame().topLeft() + QPoint(margins_.left(), margins_.top()));
    }

    QMargins margins_;
};

} // namespace

void SetModalBoxSeam(std::function<void(const ModalBox&)> seam) {
    Seam() = std::move(seam);
}

void ShowModalBox(QMessageBox::Icon icon, const QString& text) {
    CentredBox box(icon, text);
    if (const auto& seam = Seam()) {
        box.FixSize();
        seam({box.windowTitle(), box.text(), box.icon(), box.standardButtons(),
              box.windowModality(), box.windowFlags(), box.Frame()});
        return;
    }
    box.exec();
}
