#include "HelpViewer.h"

#include "FrameKeeper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QRegularExpression>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

const QRegularExpression kTopicMarker(QStringLiteral(R"(<!--\s*topic\s+(\d+)\s*-->)"));

QString Message(const QString& text) {
    return "<p>" + text.toHtmlEscaped() + "</p>";
}

} // namespace

HelpViewer::HelpViewer(QWidget* parent) : QWidget(parent), browser_(new QTextBrowser(this)) {
    setWindowTitle("Kestrin32 – Hilfe");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    browser_->setOpenExternalLinks(false);
    resize(520, 480);
    // A viewer window closes as viewers do.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close),
                                    QKeySequence(Qt::CTRL | Qt::Key_W)})
        connect(new QShortcut(key, this), &QShortcut::activated, this, &QWidget::close);
}

QString HelpViewer::FindHelpFile(const QString& fileName) {
    const QStringList folders = {QCoreApplication::applicationDirPath(), KESTRIN32_DATADIR,
                                 QDir::currentPath()};
    for (const QString& folder : folders) {
        QString path = QDir(folder).filePath(fileName);
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

QString HelpViewer::ExtractTopic(const QString& html, int context) {
    QRegularExpressionMatchIterator markers = kTopicMarker.globalMatch(html);
    qsizetype headEnd = -1;
    while (markers.hasNext()) {
        const QRegularExpressionMatch marker = markers.next();
        if (headEnd < 0)
            headEnd = marker.capturedStart();
        if (marker.captured(1).toInt() != context)
            continue;
        const QRegularExpressionMatch next = kTopicMarker.match(html, marker.capturedEnd());
        const qsizetype end = next.hasMatch() ? next.capturedStart() : html.size();
        return html.left(headEnd) + html.mid(marker.capturedEnd(), end - marker.capturedEnd());
    }
    return {};
}

void HelpViewer::ShowTopic(const QString& fileName, int context, const QWidget* mainWindow) {
    const QString path = FindHelpFile(fileName);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        browser_->setHtml(
            Message(QString("Die Hilfedatei „%1“ wurde nicht gefunden.").arg(fileName)));
    } else {
        const QString topic = ExtractTopic(QString::fromUtf8(file.readAll()), context);
        browser_->setHtml(topic.isEmpty()
                              ? Message(QString("Die Hilfedatei „%1“ enthält kein Thema %2.")
                                            .arg(fileName)
                                            .arg(context))
                              : topic);
    }
    if (frame_ == nullptr && mainWindow != nullptr && mainWindow->isVisible())
        frame_ = FrameKeeper::PlaceBeside(this, mainWindow);
    if (frame_ != nullptr)
        frame_->Place();
    show();
    raise();
    activateWindow();
}
