#pragma once

#include <QNetworkAccessManager>

namespace brantel::collab {

// A network access manager that writes every request it creates (operation, URL, raw headers)
// and the status code of each reply to the debug output, and deletes each reply after handlers
// of its own finished signal have run. The values of "Authorization", "Proxy-Authorization",
// "Cookie" and of every header whose name holds "key" or "token" are written as "(hidden)".
class TraceNetworkAccessManager : public QNetworkAccessManager {
    Q_OBJECT
public:
    explicit TraceNetworkAccessManager(QObject* parent = nullptr);

    // "HEAD", "GET", "PUT", "POST", "DELETE", "CUSTOM", or "UNKNOWN".
    static QString operationName(Operation operation);
    // The value as the trace writes it.
    static QByteArray tracedHeaderValue(const QByteArray& name, const QByteArray& value);

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                 QIODevice* outgoingData = nullptr) override;
};

} // namespace brantel::collab
