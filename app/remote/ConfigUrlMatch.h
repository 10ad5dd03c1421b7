#pragma once

#include <QString>

#include <optional>

struct git_config;

namespace brantel::remote {

// How closely the URL of a "<section>.<url>.<key>" setting matches the URL of an operation, as
// git ranks its URL-matched settings (git-config(1), "http.<url>.*"): the scheme, the host (a
// "*" label stands for any one label), and the port must match; the setting's path must be the
// operation's or a prefix of it ending at a '/'; a user name in the setting must be the URL's.
// A longer host wins, then a longer path, then a user name that matched.
struct ConfigUrlMatch {
    int host = 0;
    int path = 0;
    bool user = false;
    auto operator<=>(const ConfigUrlMatch&) const = default;
};
// Both are compared after git's normalisation (the case of scheme and host, the default port,
// "." and ".." segments, escapes of unreserved characters); a password never counts.
std::optional<ConfigUrlMatch> matchConfigUrl(const QString& configured, const QString& url);

// The value of section.key that git takes for url: of the "<section>.<url>.<key>" settings that
// match it, the closest (the last of equals); else the last plain "<section>.<key>". Section and
// key are in lower case. Nothing when none is set.
std::optional<QString> urlMatchedConfigValue(git_config* config, const QString& section, const QString& key,
                                             const QString& url);

} // namespace brantel::remote
