#include "ReadableRows.h"

#include <algorithm>

int ReadableRows::MinimumHeight(const QFontMetrics& metrics) {
    return std::max(metrics.lineSpacing(),
                    metrics.boundingRect(QStringLiteral("ÄÖÜÅÉgj")).height());
}

QSize ReadableRows::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(std::max(size.height(), MinimumHeight(option.fontMetrics)));
    return size;
}
