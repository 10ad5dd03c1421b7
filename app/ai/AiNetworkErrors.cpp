#include "AiNetworkErrors.h"

#include <QNetworkReply>

namespace brantel::ai {

bool isTimeoutReply(const QNetworkReply* reply) {
    if (!reply)
        return false;
    if (reply->error() == QNetworkReply::TimeoutError)
        return true;
    return reply->errorString().contains(QLatin1String("timed out"), Qt::CaseInsensitive);
}

} // namespace brantel::ai
