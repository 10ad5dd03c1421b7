#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace brantel {

// The text with the user-info (name and password) of every URL in it removed, so that URLs
// can be logged and shown: "https://user:token@host/x" becomes "https://host/x".
std::string withoutUrlUserInfo(std::string_view text);
QString withoutUrlUserInfo(const QString& text);

} // namespace brantel
