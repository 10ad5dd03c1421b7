#pragma once

#include <QString>

namespace brantel::remote {

class RemoteAttempt;

// Whether libgit2's message is an https server's refusal of access (HTTP 403): the server
// answered, and does not let the user it was given (or a request without a login) in.
bool isHttpAccessRefusal(const QString& message);

// The program's words for that refusal: "<server> refused access (403) for the user <user>: ..."
// with the user of the login attempt handed out last (none: "to a request without a login");
// any other message comes back as it is.
QString withHttpAccessRefusalExplained(const QString& message, const RemoteAttempt* attempt);

} // namespace brantel::remote
