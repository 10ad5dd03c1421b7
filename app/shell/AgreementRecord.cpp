/*
 * Keeps one JSON object with a flag and an ISO date; writing and reading share the path and the
 * flag's key, and only the flag decides acceptance.
 */
#include "AgreementRecord.h"

#include "AppData.h"
#include "Log.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace brantel {

namespace {
const char kAcceptedKey[] = "eula_accepted";
const char kDateKey[] = "eula_accepted_date";
} // namespace

QString agreementRecordPath() {
    return QString::fromUtf8(appDataFolder().c_str()) + QStringLiteral("eula_acceptance.json");
}

bool agreementAccepted() {
    QFile file(agreementRecordPath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    // Only a JSON true counts: a missing key, the text "true" or the number 1 gives false.
    return document.isObject() && document.object().value(QLatin1String(kAcceptedKey)).toBool(false);
}

bool recordAgreementAccepted(const QDateTime& when) {
    const QString path = agreementRecordPath();
    QJsonObject record;
    record.insert(QLatin1String(kAcceptedKey), true);
    record.insert(QLatin1String(kDateKey), when.toString(Qt::ISODate));
    const QByteArray data = QJsonDocument(record).toJson(QJsonDocument::Indented);

    QSaveFile file(path);
    // The order matters: QSaveFile writes to a temporary file and replaces the record only in
    // commit(), so a short write returns early and leaves an earlier record untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        Vantorel::Log::warningf("Unable to record the license acceptance in %s\n", path.toUtf8().constData());
        return false;
    }
    return true;
}

} // namespace brantel
