#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

namespace brantel::collab {

// The JSON client that the collaboration requests share: one network access manager, a POST and
// a PUT that wait in a local event loop (no time-out: only the reply's end ends the wait, and
// the loop handles every event meanwhile, input included), an asynchronous POST with a
// completion callback, and the error texts of the last request. GUI thread only.
//
// Every request follows the collaboration address rule (collaborationAddressRefusal): a body
// that carries the account's e-mail, account code or a token goes only over https or to this
// machine, and follows no redirect off its origin. A refused request sends nothing and fails
// like a transport failure whose error text is the refusal.
class ServerClient : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(QJsonObject)>;

    explicit ServerClient(QObject* parent = nullptr);

    // The reply's top-level object (empty when it is none); empty after a failure, which sets
    // lastError and lastDescription (the body as received) and leaves lastMessage and hasError.
    QJsonObject post(const QString& url, const QJsonObject& body);
    // As post; hasError becomes the outcome, and "message" / "description" of a reply (also of
    // a failed one) are kept.
    QJsonObject put(const QString& url, const QJsonObject& body);
    // Returns at once; the callback runs exactly once when the reply has finished, also after a
    // failure (with the server's error object, or an empty one), never after the client is gone.
    void postAsync(const QString& url, const QJsonObject& body, Callback callback);
    // As postAsync with a PUT, and without handling any event before it returns: safe to call from
    // a widget's own signal.
    void putAsync(const QString& url, const QJsonObject& body, Callback callback);

    QString lastError() const { return errorText; }
    QString lastMessage() const { return messageText; }
    QString lastDescription() const { return descriptionText; }
    bool hasError() const { return failed; }

private:
    enum class Verb { Post, Put };
    // Sends the request, or returns null with the refusal when the address rule refuses it.
    QNetworkReply* send(Verb verb, const QString& url, const QJsonObject& body, QString* refusal);
    // Waits for the reply; false when the client went while it waited.
    bool wait(QNetworkReply* reply);
    void sendAsync(Verb verb, const QString& url, const QJsonObject& body, Callback callback);
    void onAsyncReply(const QString& url, const QString& error, const QByteArray& body, const Callback& callback);

    QNetworkAccessManager* network;
    QString errorText;
    QString messageText;
    QString descriptionText;
    bool failed = false;
};

} // namespace brantel::collab
