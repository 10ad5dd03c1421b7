/*
 * Wraps Qt's UUID, hash and clock classes so that ids, digests and time stamps come out as
 * strings; the functions share no state or order.
 */
#include "AgentIdentifiers.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QUuid>

namespace Agentic {

QString newLowerUuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

QString sha256Hex(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString currentUtcTimestamp() {
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

} // namespace Agentic
