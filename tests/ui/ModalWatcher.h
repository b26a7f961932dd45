#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>

// Answers the modal message boxes that a test provokes: records what each
// showed, then presses its OK button.
class ModalWatcher : public QObject {
    Q_OBJECT

  public:
    struct Seen {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        Qt::WindowModality modality;
        Qt::CursorShape mainWindowCursor;
    };

    ModalWatcher();
    QVector<Seen> seen;

  private:
    void Poll();
    QTimer timer_;
};
