#pragma once

#include <QStringList>
#include <QWidget>

class FrameKeeper;
class QTextBrowser;

// A small help viewer of the help file's topics.
class HelpViewer : public QWidget {
    Q_OBJECT

  public:
    explicit HelpViewer(QWidget* parent = nullptr);

    // Finds the file, shows topic context of it in this window, and raises
    // the window. A missing file or topic is said in the window itself. The
    // first time, the window stands beside the main window, inside the
    // screen.
    void ShowTopic(const QString& fileName, int context, const QWidget* mainWindow = nullptr);

    // Beside the executable, in the installed data folder, in the current
    // directory: the first that exists, or empty.
    static QString FindHelpFile(const QString& fileName);

  private:
    QTextBrowser* browser_;
    FrameKeeper* frame_ = nullptr;
};
