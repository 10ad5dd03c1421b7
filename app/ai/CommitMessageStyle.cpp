#include "CommitMessageStyle.h"

#include "DicVar.h"
#include "SettingsStores.h"

namespace brantel::ai {

namespace {

QString trimmedUtf8(const Vantorel::Str& text) {
    return QString::fromUtf8(text.c_str() ? text.c_str() : "", text.length()).trimmed();
}

} // namespace

QString readAiSetting(const char* key) {
    if (!credentialsDocument.has("AI"))
        return {};
    Vantorel::DicVar* group = credentialsDocument.getVar("AI");
    if (!group->has(key))
        return {};
    const QString text = trimmedUtf8(group->get(key)->getValue());
    return text == QLatin1String("(null)") ? QString() : text;
}

QString normalizeCommitMessageStyle(const QString& style) {
    QString key = style.trimmed().toLower();
    key.remove(QLatin1Char(' ')).remove(QLatin1Char('_')).remove(QLatin1Char('-'));
    for (const char* alias : {"oneline", "oneliner", "subjectonly"})
        if (key == QLatin1String(alias))
            return QStringLiteral("one_liner");
    for (const char* alias : {"medium", "balanced", "github", "standard"})
        if (key == QLatin1String(alias))
            return QStringLiteral("medium");
    return QStringLiteral("extended");
}

QString resolveCommitMessageStyle() {
    QString style = readAiSetting("commit_message_style");
    if (style.isEmpty() && settingsDocument.has("agentic_ai")) {
        Vantorel::DicVar* group = settingsDocument.getVar("agentic_ai");
        if (group->has("commit_message_style"))
            style = trimmedUtf8(group->get("commit_message_style")->getValue());
    }
    return normalizeCommitMessageStyle(style);
}

QString commitMessageStyleInstruction() {
    const QString style = resolveCommitMessageStyle();
    if (style == QLatin1String("one_liner"))
        return QStringLiteral("Use a simple one-line commit message: a concise subject only, under 72 characters "
                              "when practical. Do not include a body or bullet list.");
    if (style == QLatin1String("medium"))
        return QStringLiteral("Use a GitHub-style commit message: one concise subject line, a blank line, and 2-4 "
                              "short bullets covering the key changes.");
    return QStringLiteral("Use an extended commit message: one concise subject line, a blank line, and a detailed "
                          "body with grouped bullets explaining changed areas, behavior, rationale, and follow-up "
                          "notes when relevant.");
}

} // namespace brantel::ai
