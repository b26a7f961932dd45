/*
 * Shows a DirectoryList as an indented list with single selection. Rows are rebuilt only when the
 * paths or the open row change. A double-click or Enter sends the row to the open handler under
 * Application::Handle, so its errors reach the error display.
 */
#include "DirectoryListBox.h"

#include "Application.h"
#include "ReadableRows.h"
#include "ShownName.h"
#include "kestrin32/window/Picker.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace {

// Each item keeps its depth under this role, and the delegate reads it back to indent the row.
constexpr int kLevelRole = Qt::UserRole;
constexpr int kIndent = 8;

// Indents each entry by its depth below the drive's root.
class IndentDelegate : public ReadableRows {
  public:
    using ReadableRows::ReadableRows;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem indented(option);
        // The left edge moves by the level times eight pixels, so a row at level 3 starts 24
        // pixels in.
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

void DirectoryListBox::Show(const kestrin::window::DirectoryList& list) {
    std::vector<std::string> paths;
    for (const auto& row : list.Rows())
        paths.push_back(row.path);
    // Rows as they were (an open that failed): only the highlight returns.
    if (paths != shown_ || list.OpenRow() != openRow_) {
        // The rows are rebuilt from scratch, and the icons mark the rows that the list flags as
        // open.
        clear();
        const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
        const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
        for (const auto& row : list.Rows()) {
            auto* item = new QListWidgetItem(row.open ? open : closed, ShownName(row.name), this);
            item->setData(kLevelRole, row.level);
        }
        shown_ = std::move(paths);
        openRow_ = list.OpenRow();
    }
    // Both paths set the highlight back on the open row, which undoes a click on any other row.
    setCurrentRow(openRow_);
}

void DirectoryListBox::Open(const QListWidgetItem* item) {
    if (item == nullptr || !onOpen_)
        return;
    // The index is read before the handler runs, so the handler gets a plain row number rather
    // than the item.
    const int opened = row(item);
    Application::Handle([&] { onOpen_(opened); });
}

// A click beside the entries keeps the highlight.
void DirectoryListBox::mousePressEvent(QMouseEvent* event) {
    if (!indexAt(event->position().toPoint()).isValid())
        return;
    QListWidget::mousePressEvent(event);
}

void DirectoryListBox::keyPressEvent(QKeyEvent* event) {
    // Both Return keys open the current row; all other keys keep the list's usual navigation.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Open(currentItem());
        return;
    }
    QListWidget::keyPressEvent(event);
}
