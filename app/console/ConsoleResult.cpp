/*
 * Turns a command's outcome into one info-channel message, as a JSON envelope or as plain text.
 * emitConsoleResult records a failure in the context, picks the format and hands the result to one
 * of the two print functions. Both pass their text through consoleLine, so either format loses the
 * user-info of URLs and ends with a line feed. The JSON route builds a second rendering for the
 * log, in which program output is replaced by its sizes.
 */
#include "ConsoleResult.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "Log.h"
#include "Str.h"

namespace brantel::console {

// Trimming only decides whether the text counts as blank: "  " gives null, while " a " comes back
// with its spaces.
QJsonValue jsonStringOrNull(const QString& text) {
    if (text.trimmed().isEmpty())
        return QJsonValue(QJsonValue::Null);
    return QJsonValue(text);
}

QJsonObject consoleEnvelopeJson(const QString& command, const QString& scope, const QString& repoPath,
                                const QJsonObject& data, const QStringList& warnings,
                                const QStringList& errors, qint64 elapsedMs, bool ok) {
    // The order of the inserts does not show in the output, because QJsonObject keeps its members
    // sorted by key.
    QJsonObject envelope;
    envelope.insert(QStringLiteral("ok"), ok);
    envelope.insert(QStringLiteral("command"), command);
    envelope.insert(QStringLiteral("scope"), scope);
    envelope.insert(QStringLiteral("repo"), jsonStringOrNull(repoPath));
    envelope.insert(QStringLiteral("data"), data);
    envelope.insert(QStringLiteral("warnings"), QJsonArray::fromStringList(warnings));
    envelope.insert(QStringLiteral("errors"), QJsonArray::fromStringList(errors));
    envelope.insert(QStringLiteral("duration_ms"), elapsedMs);
    return envelope;
}

namespace {

QByteArray consoleLine(const QString& text) {
    QString message = withoutUrlUserInfo(text);
    if (!message.endsWith(QLatin1Char('\n')))
        message.append(QLatin1Char('\n'));
    return message.toUtf8();
}

// QJsonDocument's indented form uses four spaces and one member per line.
QString indentedJson(const QJsonObject& object) {
    // The indented form ends with a line feed; trimming it here leaves consoleLine to add exactly
    // one.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented)).trimmed();
}

// Declared ahead because the two overloads call each other: objects and arrays may be nested in
// any order.
QJsonValue withoutOutputTexts(const QJsonValue& value);

QJsonObject withoutOutputTexts(const QJsonObject& object) {
    QJsonObject copy;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString& key = it.key();
        // Key and type must both match. A "stdout" member that holds a plain string takes the last
        // branch and is kept whole.
        if (key == QLatin1String("stdout") && it.value().isArray()) {
            const QJsonArray texts = it.value().toArray();
            qint64 bytes = 0;
            for (const QJsonValue& text : texts)
                bytes += text.toString().toUtf8().size();
            // Sizes are counted in UTF-8 bytes, not characters: ["ab", "é"] becomes {"texts": 2,
            // "bytes": 4}. An item that is not a string adds 0 bytes.
            copy.insert(key, QJsonObject{{QStringLiteral("texts"), texts.size()}, {QStringLiteral("bytes"), bytes}});
        } else if (key == QLatin1String("stdout_text") && it.value().isString()) {
            copy.insert(key, QJsonObject{{QStringLiteral("bytes"), it.value().toString().toUtf8().size()}});
        } else {
            copy.insert(key, withoutOutputTexts(it.value()));
        }
    }
    return copy;
}

QJsonValue withoutOutputTexts(const QJsonValue& value) {
    if (value.isObject())
        return withoutOutputTexts(value.toObject());
    if (value.isArray()) {
        QJsonArray copy;
        for (const QJsonValue& item : value.toArray())
            copy.append(withoutOutputTexts(item));
        return copy;
    }
    // Scalars end the recursion unchanged.
    return value;
}

} // namespace

void printConsoleText(const QString& text) {
    const QByteArray bytes = consoleLine(text);
    // The pointer belongs to bytes, which has to stay alive until the call returns.
    Vantorel::Log::info(Vantorel::Str(bytes.constData()));
}

void printConsoleJson(const QJsonObject& object) {
    // Shown whole; the info log gets a program's output only as its size, which a run's
    // output, kept in its bundle already, would otherwise multiply.
    const QByteArray shown = consoleLine(indentedJson(object));
    const QByteArray logged = consoleLine(indentedJson(withoutOutputTexts(object)));
    // The first argument is the full text to show, the second the reduced one for the log file;
    // swapping them would put whole program outputs into the log.
    Vantorel::Log::info(Vantorel::Str(shown.constData()), Vantorel::Str(logged.constData()));
}

QString consoleResultText(const QString& text, const QStringList& warnings, const QStringList& errors) {
    QStringList lines;
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty())
        lines.append(trimmed);
    // The empty entry becomes a blank line when the list is joined. Text "Done" with the warning
    // "a" gives "Done\n\nWarnings:\n- a"; without text the result starts at "Warnings:".
    const auto block = [&lines](const QString& title, const QStringList& items) {
        if (items.isEmpty())
            return;
        if (!lines.isEmpty())
            lines.append(QString());
        lines.append(title);
        for (const QString& item : items)
            lines.append(QStringLiteral("- %1").arg(item));
    };
    block(QStringLiteral("Warnings:"), warnings);
    block(QStringLiteral("Errors:"), errors);
    return lines.join(QLatin1Char('\n'));
}

void emitConsoleResult(const ConsoleOutputContext& context, const QString& command, const QString& scope,
                       const QString& repoPath, const QJsonObject& data, const QString& humanText,
                       const QStringList& warnings, const QStringList& errors, bool ok) {
    // Sticky: a later successful result does not clear an earlier failure. The member is mutable,
    // so this works through the const context.
    context.failed = context.failed || !ok;
    if (context.format == QLatin1String("json")) {
        // elapsed() is undefined for a timer that was never started, so such a context reports 0.
        const qint64 elapsed = context.timer.isValid() ? context.timer.elapsed() : 0;
        printConsoleJson(consoleEnvelopeJson(command, scope, repoPath, data, warnings, errors, elapsed, ok));
        return;
    }
    printConsoleText(consoleResultText(humanText, warnings, errors));
}


} // namespace brantel::console
