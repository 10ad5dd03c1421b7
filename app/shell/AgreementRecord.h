#pragma once

#include <QDateTime>
#include <QString>

namespace brantel {

// The record that the user accepted the end-user agreement, with the moment of acceptance: a
// small JSON file in the application-data folder, read at every start so that the agreement is
// shown only until it has been accepted.
QString agreementRecordPath();

// True when the record exists, reads as JSON and says the agreement was accepted. A damaged
// record counts as not accepted, so the agreement is shown again.
bool agreementAccepted();

// Writes the record atomically; false (with a log line) when it cannot be written.
bool recordAgreementAccepted(const QDateTime& when = QDateTime::currentDateTime());

} // namespace brantel
