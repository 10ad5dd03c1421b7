#pragma once

class QNetworkReply;

namespace brantel::ai {

// True when a finished reply failed by time-out: Qt's time-out error, an error text that says
// "timed out", or a cancel of a request with a transfer time-out that abortAiReply did not make
// (Qt ends a transfer time-out as a cancel, "Operation canceled"). False for null.
bool isTimeoutReply(const QNetworkReply* reply);
// Aborts a reply on purpose (the user cancelled, the panel closed): not a time-out afterwards.
void abortAiReply(QNetworkReply* reply);

} // namespace brantel::ai
