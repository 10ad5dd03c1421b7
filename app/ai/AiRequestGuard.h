#pragma once

class QUrl;

namespace brantel::ai {

// True when a request that carries an API key may go to the address: https anywhere, or plain
// http to this machine (localhost, 127.0.0.0/8, ::1). A key sent elsewhere in the clear could be
// read on the way, so such a request is not sent and is reported as if the key were missing.
bool keyMayTravelTo(const QUrl& url);

} // namespace brantel::ai
