#include "DirectoryListBox.h"

#include "Application.h"
#include "DirectoryReading.h"
#include "DriveTable.h"
#include "ReadableRows.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr int kLevelRole = Qt::UserRole + 1;
constexpr int kIndent = 8;

// Indents each entry by its depth below the drive's root.
class IndentDelegate : public ReadableRows {
  public:
    using ReadableRows::ReadableRows;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem indented(option);
        indented.rect.adjust(index.data(kLevelRole).toInt() * kIndent, 0, 0, 0);
        ReadableRows::paint(painter, indented, index);
    }
};

} // namespace

DirectoryListBox::DirectoryListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setItemDelegate(new IndentDelegate(this));
    connect(this, &QListWidget::itemDoubleClicked, this, &DirectoryListBox::Open);
}

void DirectoryListBox::SetDrive(int drive) {
    if (drive >= 0)
        SetDirectory(table_->At(drive).directory);
}

void DirectoryListBox::SetDirectory(const QString& directory) {
    const QStringList subdirectories = ReadSubdirectories(directory);
    EnterDirectory(directory);
    directory_ = directory;
    const int drive = table_->IndexOf(directory);
    if (drive >= 0)
        table_->Remember(drive, directory);

    clear();
    const QStringList chain = DirectoryChain(drive >= 0 ? table_->At(drive).root : "/", directory);
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    for (int level = 0; level < chain.size(); ++level) {
        const QString& path = chain[level];
        auto* item = new QListWidgetItem(open, level == 0 ? path : path.section('/', -1), this);
        item->setData(kPathRole, path);
        item->setData(kLevelRole, level);
    }
    for (const QString& name : subdirectories) {
        auto* item = new QListWidgetItem(closed, name, this);
        item->setData(kPathRole, JoinPath(directory, name));
        item->setData(kLevelRole, static_cast<int>(chain.size()));
    }
    openRow_ = static_cast<int>(chain.size()) - 1;
    setCurrentRow(openRow_);
    if (onChange_)
        onChange_();
}

void DirectoryListBox::Open(const QListWidgetItem* item) {
    if (item == nullptr)
        return;
    const QString path = item->data(kPathRole).toString();
    Application::Handle([&] { SetDirectory(path); });
    // A directory that could not be opened is not the one shown.
    if (path != directory_)
        setCurrentRow(openRow_);
}

// A click beside the entries keeps the highlight.
void DirectoryListBox::mousePressEvent(QMouseEvent* event) {
    if (!indexAt(event->position().toPoint()).isValid())
        return;
    QListWidget::mousePressEvent(event);
}

void DirectoryListBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Open(currentItem());
        return;
    }
    QListWidget::keyPressEvent(event);
}
