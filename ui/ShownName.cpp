/*
 * Decodes file-system bytes as UTF-8, and falls back to Latin-1 when any sequence is invalid.
 */
#include "ShownName.h"

#include <QByteArray>
#include <QStringDecoder>

QString ShownName(const std::string& bytes) {
    const QByteArray raw = QByteArray::fromStdString(bytes);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString shown = utf8(raw);
    return utf8.hasError() ? QString::fromLatin1(raw) : shown;
}
