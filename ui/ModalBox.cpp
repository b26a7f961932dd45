#include "ModalBox.h"

#include "FrameKeeper.h"

#include <QLabel>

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
// system maps it.
class CentredBox : public QMessageBox {
  public:
    CentredBox(QWidget* anchor, Icon icon, const QString& title, const QString& text)
        : QMessageBox(icon, title, text, QMessageBox::Ok, anchor), text_(text),
          frame_(FrameKeeper::KeepCentred(this, anchor)) {
        setTextFormat(Qt::PlainText);
        if (auto* label = Label()) {
            label->setTextFormat(Qt::PlainText);
            label->setText(Breakable(text));
            label->setWordWrap(true);
        }
        setWindowModality(Qt::ApplicationModal);
        // A dialog's title bar: its title and a close box, nothing to minimise.
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowCloseButtonHint);
    }

    // What the test seam gets instead of a shown box.
    ModalBox Seen() {
        adjustSize();
        setFixedSize(size());
        frame_->Place();
        const QLabel* label = Label();
        return {windowTitle(),
                text_,
                label != nullptr ? label->text() : text(),
                label != nullptr ? label->font() : font(),
                icon(),
                standardButtons(),
                windowModality(),
                windowFlags(),
                frame_->Target(),
                size(),
                parentWidget()};
    }

  protected:
    // The box has fixed its size by now, and a window manager frames a box
    // of fixed size differently (no handles to resize it by).
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        frame_->Place();
    }

  private:
    QLabel* Label() const { return findChild<QLabel*>("qt_msgbox_label"); }

    const QString text_; // the label shows it with places to break
    FrameKeeper* frame_;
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
        seam(box.Seen());
        return;
    }
    box.exec();
}
