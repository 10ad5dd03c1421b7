#pragma once

class QNetworkReply;

namespace brantel::ai {

// True when a finished reply failed by time-out: Qt's time-out error, or an error text that says
// "timed out". False for null.
bool isTimeoutReply(const QNetworkReply* reply);

} // namespace brantel::ai
