#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace brantel {

// The text with the secrets of every URL in it removed, so that it can be logged and shown: the
// whole user-info of http and https URLs ("https://user:token@host/x" becomes
// "https://host/x") and every "user:password@" part ("ssh://git:pw@host/r", "alice:pw@host:r").
// A bare user name of other URLs stays, as ssh needs it: "ssh://git@host/r" and "git@host:r"
// are kept as they are. Every log line, console output and message naming a URL or a remote
// goes through it.
std::string withoutUrlUserInfo(std::string_view text);
QString withoutUrlUserInfo(const QString& text);

} // namespace brantel
