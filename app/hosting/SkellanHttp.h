#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

namespace brantel::hosting {

// Polled while a request is outstanding; true aborts it (the transfer's Cancel).
using SkellanCancel = std::function<bool()>;

// One request to a Skellan server, as every Skellan call sends it.
struct SkellanRequest {
    QByteArray method = "POST";
    QUrl url;
    // Raw headers in the order they go out; one named "x-api-key" makes the request carry a key.
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray contentType = "application/json"; // none when empty
    QByteArray body;
    SkellanCancel cancel;
    // Streaming replies: `accept` sees the reply once its status and headers are in (false
    // aborts it before any body byte is taken); `sink` then takes each piece of the body as it
    // arrives (false aborts), and the reply's body is not kept.
    std::function<bool(QNetworkReply&)> accept;
    std::function<bool(const QByteArray&)> sink;
};

struct SkellanReply {
    bool sent = false;     // false: refused before anything went out
    bool canceled = false; // aborted through the request's cancel
    bool refused = false;  // aborted by accept or sink
    int status = 0;        // the HTTP status, 0 when none came
    QString error;         // the network layer's error text; empty on success
    QByteArray body;
    QByteArray contentRange;
    bool ok() const { return sent && error.isEmpty(); }
};

// Sends the request and waits for its reply in a local event loop, on the calling thread (the
// GUI thread: the interface keeps painting). A request that carries a key goes only where
// keyMayTravelTo allows (https, or http to this machine) and follows no redirect off its origin;
// otherwise nothing is sent and the reply says why. Certificates are verified by the network
// layer's defaults. No time-out: a stalled server holds the call until `cancel` says stop.
SkellanReply sendSkellanRequest(QNetworkAccessManager& network, const SkellanRequest& request);

// One line on the engine log's info channel ("\n" added when missing).
void skellanInfo(const QString& line);

// The text of a request refused for its address.
QString skellanAddressRefusal();

} // namespace brantel::hosting
