#include "ReadableRows.h"

#include <QPainter>

#include <algorithm>

int ReadableRows::MinimumHeight(const QFontMetrics& metrics) {
    // The text is centred on its line, so what reaches above the ascent
    // (the dots of "Ä") needs as much room below the line as above.
    const QRect glyphs = metrics.boundingRect(QStringLiteral("ÄÖÜÅÉ"));
    const QRect below = metrics.boundingRect(QStringLiteral("gjpqy"));
    const int over =
        std::max({0, -glyphs.top() - metrics.ascent(), below.bottom() + 1 - metrics.descent()});
    return metrics.height() + 2 * over + 2;
}

QSize ReadableRows::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(std::max(size.height(), MinimumHeight(option.fontMetrics)));
    return size;
}

void ReadableRows::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    QStyledItemDelegate::paint(painter, option, index);
    // The style's dotted line alone is hard to see: the row with the keyboard
    // focus gets a frame of two pixels.
    if (option.state & QStyle::State_HasFocus) {
        painter->save();
        painter->setPen(QPen(option.palette.color(QPalette::WindowText), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRectF(option.rect).adjusted(1, 1, -1, -1));
        painter->restore();
    }
}
