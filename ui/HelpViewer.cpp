/*
 * A help window around one text browser. ShowTopic finds the help file through FindHelpFile and
 * fills the browser with the extracted topic or a message saying what is missing. A FrameKeeper
 * then places the window beside the main window, and the window is shown, raised and activated.
 */
#include "HelpViewer.h"

#include "FrameKeeper.h"
#include "kestrin32/window/HelpTopic.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// Escaping makes file names holding characters such as < or & show as they are.
QString Message(const std::string& text) {
    return "<p>" + QString::fromStdString(text).toHtmlEscaped() + "</p>";
}

} // namespace

HelpViewer::HelpViewer(QWidget* parent) : QWidget(parent), browser_(new QTextBrowser(this)) {
    setWindowTitle("Kestrin32 – Hilfe");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    browser_->setOpenExternalLinks(false);
    // This sets the inside size, which the frame keeper later reads when it places the window.
    resize(520, 480);
    // A viewer window closes as viewers do.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close),
                                    QKeySequence(Qt::CTRL | Qt::Key_W)})
        connect(new QShortcut(key, this), &QShortcut::activated, this, &QWidget::close);
}

// Folders are searched in this order: beside the executable, the data folder, then the current
// directory. Paths go to the engine as file-system bytes, and the callback decodes them back for
// QFileInfo, so a directory with the file's name is not taken.
QString HelpViewer::FindHelpFile(const QString& fileName) {
    std::vector<std::string> folders;
    for (const QString& folder :
         {QCoreApplication::applicationDirPath(), QString(KESTRIN32_DATADIR), QDir::currentPath()})
        folders.push_back(QFile::encodeName(folder).toStdString());
    return QFile::decodeName(QByteArray::fromStdString(kestrin::window::FindHelpFile(
        folders, QFile::encodeName(fileName).toStdString(), '/', [](const std::string& path) {
            return QFileInfo(QFile::decodeName(path.c_str())).isFile();
        })));
}

void HelpViewer::ShowTopic(const QString& fileName, int context, const QWidget* mainWindow) {
    const QString path = FindHelpFile(fileName);
    QFile file(path);
    const std::string name = fileName.toStdString();
    // An empty path means no folder held the file, but a found file can still fail to open.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        browser_->setHtml(Message(kestrin::window::HelpFileMissing(name)));
    } else {
        const std::string topic =
            kestrin::window::ExtractTopic(file.readAll().toStdString(), context);
        // An empty topic means the file holds no topic for this context.
        browser_->setHtml(topic.empty() ? Message(kestrin::window::TopicMissing(name, context))
                                        : QString::fromStdString(topic));
    }
    // The keeper is made once, and only while the main window is visible, because its rule starts
    // from that window's frame. Until then the window shows where Qt puts it.
    if (frame_ == nullptr && mainWindow != nullptr && mainWindow->isVisible())
        frame_ = FrameKeeper::PlaceBeside(this, mainWindow);
    // Place runs before show(), as the keeper needs to ask for the frame before the window is
    // mapped.
    if (frame_ != nullptr)
        frame_->Place();
    show();
    raise();
    activateWindow();
}
