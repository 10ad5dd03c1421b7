#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

namespace brantel::ai {

// Asks a remote back-end for a commit message for a diff: the chat-completion server named in the
// AI settings when they choose "Llama Server", else the collaboration server. GUI thread.
class AICommitGenerator : public QObject {
    Q_OBJECT
public:
    explicit AICommitGenerator(QObject* parent);

    // `ok` tells a message from an error text ("Error fetching commit message." with the server's
    // reason, or "AI could not generate a commit message.").
    using Callback = std::function<void(const QString& text, bool ok)>;

    // Returns at once. Each request's callback runs once, for its own reply, on the GUI thread.
    // With no address configured nothing is sent and the callback never runs (logged).
    void requestRemoteCommitMessage(const QString& diff, Callback callback);

    // How long a reply may take: AI "commit_message_timeout_ms", else 120000.
    static int requestTimeoutMs();
    // True for plain http to a host other than this machine: the diff would travel unencrypted.
    static bool sendsInTheClear(const QUrl& url);

    // The commit dialog's own opening request: empty lines dropped, a line wrapped in double
    // quotes loses them.
    static QString cleanGeneratedMessage(const QString& text);

public slots:
    void onNetworkReply(QNetworkReply* reply);

private:
    void post(const QString& address, const QByteArray& body, Callback callback);

    QNetworkAccessManager* network = nullptr;
    QHash<QNetworkReply*, Callback> pending;
};

} // namespace brantel::ai
