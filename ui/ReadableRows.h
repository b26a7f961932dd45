#pragma once

#include <QStyledItemDelegate>

// List rows at least as tall as the font's line, and as tall as its capitals
// with diacritics ("Ä" keeps its dots whatever font stands in); the row with
// the keyboard focus is framed so that it shows.
class ReadableRows : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // The least row height for a font.
    static int MinimumHeight(const QFontMetrics& metrics);
};
