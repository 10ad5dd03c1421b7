/*
 * Builds the fake server in the order its parts depend on each other: CA, client trust, listening
 * fake, address, account. The destructor clears the address and the account.
 */
#include "CollabServerFixture.h"

#include "SettingsStores.h"
#include "StrText.h"

namespace brantel::test {

CollabServer::CollabServer() {
    ca = std::make_unique<TestCa>(caFolder.path());
    // Returning here leaves fake null and ready false, so valid() must be checked before url() or
    // requestsTo().
    if (!ca->valid())
        return;
    ca->trustInClients();
    fake = std::make_unique<HttpFake>(ca->serverConfiguration(), true);
    ready = fake->listen();
    useAddress(fake->baseUrl());
    accountSettings.setString("email", "dev@example.com");
    accountSettings.setString("activation_code", "CODE-7");
}

CollabServer::~CollabServer() {
    useAddress(QString());
    accountSettings.clear();
}

void CollabServer::useAddress(const QString& address) {
    collaborationServerBaseUrl = toStr(address);
}

QList<HttpRequest> CollabServer::requestsTo(const char* path) const {
    QList<HttpRequest> found;
    for (const HttpRequest& request : fake->requests())
        if (request.path == path)
            found.append(request);
    return found;
}

} // namespace brantel::test
