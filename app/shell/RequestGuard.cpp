/*
 * Judges by scheme and host whether an address may receive a secret, and ties a request's
 * redirects to its origin.
 */
#include "RequestGuard.h"

#include <QHostAddress>
#include <QNetworkRequest>
#include <QUrl>

namespace brantel {

bool keyMayTravelTo(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost"))
        return true;
    // QHostAddress parses literal addresses and looks nothing up, so any other host name gives a
    // null address and is refused.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

void keepRedirectsOnOrigin(QNetworkRequest& request) {
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
}

} // namespace brantel
