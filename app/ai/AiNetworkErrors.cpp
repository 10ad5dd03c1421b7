/*
 * Tells a reply that ran out of time from one cancelled on purpose: the abort leaves a mark on the
 * reply as a dynamic property, and the time-out test reads it back.
 */
#include "AiNetworkErrors.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QVariant>

namespace brantel::ai {

namespace {
constexpr const char* abortedOnPurpose = "brantelAbortedOnPurpose";
}

bool isTimeoutReply(const QNetworkReply* reply) {
    if (!reply)
        return false;
    if (reply->error() == QNetworkReply::TimeoutError)
        return true;
    if (reply->errorString().contains(QLatin1String("timed out"), Qt::CaseInsensitive))
        return true;
    return reply->error() == QNetworkReply::OperationCanceledError && reply->request().transferTimeout() > 0 &&
           !reply->property(abortedOnPurpose).toBool();
}

void abortAiReply(QNetworkReply* reply) {
    if (!reply)
        return;
    // The mark goes on first because abort() emits finished before it returns, so handlers that
    // classify the reply run inside that call.
    reply->setProperty(abortedOnPurpose, true);
    reply->abort();
}

} // namespace brantel::ai
