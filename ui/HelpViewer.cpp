#include "HelpViewer.h"

#include "WindowFrame.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QRegularExpression>
#include <QScreen>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// Narrower than this the help text is hard to read.
constexpr int kLeastWidth = 300;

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

QRect HelpViewer::Beside(const QRect& main, QSize frame, const QRect& available) {
    frame = frame.boundedTo(available.size());
    // The room on each side: right, left, below, above.
    const QRect sides[] = {
        QRect(QPoint(main.right() + 1, available.top()), available.bottomRight()),
        QRect(available.topLeft(), QPoint(main.left() - 1, available.bottom())),
        QRect(QPoint(available.left(), main.bottom() + 1), available.bottomRight()),
        QRect(available.topLeft(), QPoint(available.right(), main.top() - 1)),
    };
    const QPoint nextTo[] = {
        {main.right() + 1, main.top()},
        {main.left() - frame.width(), main.top()},
        {main.left(), main.bottom() + 1},
        {main.left(), main.top() - frame.height()},
    };
    for (int k = 0; k < 4; ++k)
        if (sides[k].width() >= frame.width() && sides[k].height() >= frame.height())
            return KeepInside(QRect(nextTo[k], frame), sides[k]);
    // Nowhere whole: narrower beside it, on the wider side, if that leaves
    // a readable window.
    const QRect& wider = sides[0].width() >= sides[1].width() ? sides[0] : sides[1];
    if (wider.width() >= kLeastWidth)
        return KeepInside(
            QRect(QPoint(wider.left(), main.top()), QSize(wider.width(), frame.height())), wider);
    return KeepInside(QRect(QPoint(main.right() + 1, main.top()), frame), available);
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
    if (!placed_ && mainWindow != nullptr && mainWindow->isVisible()) {
        placed_ = true;
        // The frame is taken to be as wide as the main window's.
        const QRect outer = mainWindow->frameGeometry();
        const QRect inner = mainWindow->geometry();
        const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                             outer.right() - inner.right(), outer.bottom() - inner.bottom());
        const QRect available = mainWindow->screen()->availableGeometry();
        const QRect place = Beside(mainWindow->frameGeometry(), size().grownBy(frame), available);
        resize(place.size().shrunkBy(frame));
        move(place.topLeft());
    }
    show();
    raise();
    activateWindow();
}

QString HelpViewer::Text() const {
    return browser_->toPlainText();
}
