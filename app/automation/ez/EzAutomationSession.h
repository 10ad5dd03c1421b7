#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "AutomationHostBindings.h"
#include "AutomationRunRecord.h"

namespace Vantorel {
struct CompileError;
class EzSession;
struct EzLabel;
class Str;
} // namespace Vantorel

namespace brantel::automation {

// Runs an Ez source (".ez" or ".d") as a started automation run: copies it into the run's
// bundle, compiles it there, binds the six host actions and steps the machine until the program
// ends, a cancel is requested or the run's time-out passes; records the compile and execute
// steps. False (with error set, no step recorded) only when the run cannot be set up.
bool runEzAutomationSession(const QString& sourcePath, const QString& entry, AutomationRunRecord& record,
                            const AutomationHostBindings& bindings, QString& error);

// "<source path>:<line>: <message>" of a failed compile, its lines joined; empty when none failed.
QString compileDiagnosticText(const Vantorel::CompileError& diagnostic, const QString& sourcePath);
// The label names to try: the requested entry, "MAIN" (for a blank or MAIN request), the base name.
QStringList ezEntryCandidates(const QString& requestedEntry, const QString& sourceBaseName);
// The first label matching a candidate, ignoring case; its own spelling in chosen.
const Vantorel::EzLabel* chooseEzEntryLabel(Vantorel::EzSession& session, const QStringList& candidates,
                                            QString& chosen, QStringList& available);
// Writes the machine's state file and, when object is given, reads it back into it.
bool saveEzVmState(Vantorel::EzSession& session, const QString& path, QJsonObject* object, QString& message);
// The session's output callback: the text goes to the context's lines, the run's stdout and the log.
void ezRunOutputCallback(const Vantorel::Str& text, void* context);

} // namespace brantel::automation
