#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

#include "HttpFake.h"

namespace brantel::test {

// Serves the repositories under projectRoot over git's smart HTTP protocol by running
// `git http-backend` as a CGI program for each request of an HttpFake. With a user and password
// every request must carry them as Basic authentication; others get 401 with a Basic
// challenge. Install it with fake.routePrefix(urlPrefix, ...); urlPrefix is cut from the path
// before it reaches the backend ("/git" serves "/git/repo.git/...").
class GitHttpBackend {
public:
    GitHttpBackend(QString projectRoot, QByteArray urlPrefix, QByteArray user = {}, QByteArray password = {});

    void install(HttpFake& fake);
    HttpResponse serve(const HttpRequest& request) const;

    // How many requests were refused for want of the right credentials.
    int refusals() const { return *refused; }

private:
    QString root;
    QByteArray prefix;
    QByteArray user;
    QByteArray password;
    std::shared_ptr<int> refused = std::make_shared<int>(0);
};

} // namespace brantel::test
