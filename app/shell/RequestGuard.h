#pragma once

class QNetworkRequest;
class QUrl;

namespace brantel {

// True when a request that carries a key, token, password or account code may go to the address:
// https anywhere, or plain http to this machine (localhost, 127.0.0.0/8, ::1). A secret sent
// elsewhere in the clear could be read on the way, so such a request is not sent and is reported
// as if the secret were missing.
bool keyMayTravelTo(const QUrl& url);

// Lets the request follow redirects only within its own origin (scheme, host and port): Qt
// would otherwise send the request's headers, keys included, again to whatever host a 3xx names.
void keepRedirectsOnOrigin(QNetworkRequest& request);

} // namespace brantel
