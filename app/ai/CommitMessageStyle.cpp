/*
 * Reads single AI settings from the credentials document and picks the commit-message style from
 * them, with the settings document as the second source.
 */
#include "CommitMessageStyle.h"

#include "DicVar.h"
#include "SettingsStores.h"
#include "StrText.h"

namespace brantel::ai {

QString readAiSetting(const char* key) {
    if (!credentialsDocument.has("AI"))
        return QString();
    Vantorel::DicVar* group = credentialsDocument.getVar("AI");
    if (!group->has(key))
        return QString();
    const QString value = toQString(group->get(key)->getValue()).trimmed();
    // The text "(null)" counts as not set, so callers need to test only for an empty result.
    return value == QLatin1String("(null)") ? QString() : value;
}

bool readAiBoolSetting(const char* key, bool fallback) {
    const QString text = readAiSetting(key).toLower();
    if (text.isEmpty())
        return fallback;
    return text == QLatin1String("true") || text == QLatin1String("1") || text == QLatin1String("yes")
           || text == QLatin1String("on");
}

QString resolveCommitMessageStyle() {
    QString style = readAiSetting("commit_message_style");
    // The second source is asked only when the first gives nothing, which covers a missing, blank
    // or "(null)" value. If both are empty, normalizeCommitMessageStyle gets the empty text.
    if (style.isEmpty() && settingsDocument.has("agentic_ai")) {
        Vantorel::DicVar* group = settingsDocument.getVar("agentic_ai");
        if (group->has("commit_message_style"))
            style = toQString(group->get("commit_message_style")->getValue()).trimmed();
    }
    return normalizeCommitMessageStyle(style);
}

QString commitMessageStyleInstruction() {
    return commitMessageStyleInstructionFor(resolveCommitMessageStyle());
}

} // namespace brantel::ai
