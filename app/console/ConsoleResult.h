#pragma once

#include "UrlText.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace brantel::console {

// What a handler needs to print its one result: the output format ("human" or "json") and
// the command timer the executor started before dispatching.
struct ConsoleOutputContext {
    QString format = QStringLiteral("human");
    QElapsedTimer timer;
    // Set when the command printed a result whose ok is false (the headless exit code).
    mutable bool failed = false;
};

// JSON null for a blank text, else the text as given (not trimmed).
QJsonValue jsonStringOrNull(const QString& text);

// The eight-member result envelope {"ok", "command", "scope", "repo", "data", "warnings",
// "errors", "duration_ms"}.
QJsonObject consoleEnvelopeJson(const QString& command, const QString& scope, const QString& repoPath,
                                const QJsonObject& data, const QStringList& warnings,
                                const QStringList& errors, qint64 elapsedMs, bool ok);

// Writes the text as one info-channel message, with a final line feed added when missing.
// The user-info of URLs is removed first: console output is also the log file.
void printConsoleText(const QString& text);
// Indented JSON (four spaces), trimmed, as printConsoleText writes it; the info log file gets
// it with every "stdout" array and "stdout_text" text in it replaced by their sizes.
void printConsoleJson(const QJsonObject& object);

// The human form of a result: the trimmed text, then "Warnings:" and "Errors:" blocks of
// "- " lines, each after a blank line when something precedes it; no final line feed.
QString consoleResultText(const QString& text, const QStringList& warnings, const QStringList& errors);

// Prints one command result in the context's format: the envelope for exactly "json",
// otherwise consoleResultText.
void emitConsoleResult(const ConsoleOutputContext& context, const QString& command, const QString& scope,
                       const QString& repoPath, const QJsonObject& data, const QString& humanText,
                       const QStringList& warnings, const QStringList& errors, bool ok);


} // namespace brantel::console
