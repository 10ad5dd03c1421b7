/*
 * Redirects the home-related environment variables through set(), which records each previous
 * value in saved, and puts them back in the destructor. That body runs before dir is destroyed, so
 * the variables are restored before the temporary folder is removed.
 */
#include "TempHome.h"

#include <QDir>

namespace brantel::test {

TempHome::TempHome() {
    const QByteArray home = QFile::encodeName(dir.path());
    set("HOME", home);
    set("XDG_CONFIG_HOME", home + "/.config");
    set("XDG_DATA_HOME", home + "/.local/share");
    set("XDG_CACHE_HOME", home + "/.cache");
    set("XDG_STATE_HOME", home + "/.local/state");
    set("GIT_CONFIG_GLOBAL", home + "/.gitconfig");
    set("GIT_CONFIG_NOSYSTEM", "1");
    for (const char* sub : {"/.config", "/.local/share", "/.cache", "/.local/state"})
        QDir().mkpath(dir.path() + QLatin1String(sub));
}

TempHome::~TempHome() {
    for (const auto& [name, previous] : saved) {
        // A variable that was unset is removed again, not left behind as an empty one.
        if (previous.first)
            qputenv(name.constData(), previous.second);
        else
            qunsetenv(name.constData());
    }
}

QString TempHome::appData(const QString& program) const {
    return dir.path() + QStringLiteral("/.local/share/") + program;
}

QString TempHome::folder(const QString& name) const {
    const QString result = dir.path() + QLatin1Char('/') + name;
    QDir().mkpath(result);
    return result;
}

void TempHome::set(const char* name, const QByteArray& value) {
    // Only the first call for a name records its value; a later one would otherwise save the
    // temporary value as the original.
    if (!saved.count(name))
        saved[name] = {qEnvironmentVariableIsSet(name), qgetenv(name)};
    qputenv(name, value);
}

} // namespace brantel::test
