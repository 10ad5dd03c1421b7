#pragma once

// The collaboration server as the collab tests meet it: an HttpFake over TLS whose test CA the
// clients trust, set as the base address, and the account the requests carry.

#include "HttpFake.h"
#include "TestCa.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QTemporaryDir>

#include <memory>

namespace brantel::test {

class CollabServer {
public:
    CollabServer();
    ~CollabServer();
    CollabServer(const CollabServer&) = delete;
    CollabServer& operator=(const CollabServer&) = delete;

    bool valid() const { return ready; }
    QString url(const char* path) const { return fake->baseUrl() + QLatin1String(path); }
    // Sets another base address (or none) for the rest of the test.
    static void useAddress(const QString& address);

    QList<HttpRequest> requestsTo(const char* path) const;
    static QJsonObject bodyOf(const HttpRequest& request) { return QJsonDocument::fromJson(request.body).object(); }
    static HttpResponse json(const char* body, int status = 200) { return HttpResponse(status, "application/json", body); }

    QTemporaryDir caFolder;
    std::unique_ptr<TestCa> ca;
    std::unique_ptr<HttpFake> fake;

private:
    bool ready = false;
};

} // namespace brantel::test
