#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

namespace brantel::ai {

// Asks a remote back-end for a commit message for a diff: the local chat server when the AI
// settings choose "Llama Server", else the collaboration server. GUI thread.
class AICommitGenerator : public QObject {
    Q_OBJECT
public:
    explicit AICommitGenerator(QObject* parent);

    // Returns at once. The callback runs once on the GUI thread with the message or an error
    // text; it never runs when no address is configured (that is logged) — `ok` tells a
    // message from an error text.
    using Callback = std::function<void(const QString& text, bool ok)>;
    void requestRemoteCommitMessage(const QString& diff, Callback callback);

    // The message of a reply body: the cleaned "commit_message" member, or the first choice's
    // message content of a chat reply; empty when neither yields text.
    static QString messageFromReply(const QByteArray& body);
    // Empty lines dropped, a line wrapped in double quotes loses them.
    static QString cleanGeneratedMessage(const QString& text);

private:
    void post(const QString& address, const QByteArray& body, Callback callback);

    QNetworkAccessManager* network = nullptr;
};

} // namespace brantel::ai
