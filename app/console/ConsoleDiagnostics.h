#pragma once

#include <QJsonObject>

#include <cstdio>

class QNetworkReply;

namespace brantel::console {

class ConsoleExecutor;

// `embed`: posts the fixed embedding request to 127.0.0.1:1235/v1/embeddings and returns at
// once; printEmbeddingsReply reports the answer on the info channel when it arrives.
void probeEmbeddingsServer();
// The reply handler of the probe; releases the reply in every case.
void printEmbeddingsReply(QNetworkReply* reply, const QJsonObject& requestBody);

// `lm`: the file-backed executable mappings of this process (its modules), once each in
// address order, under "Loaded DLLs in current process:"; "Failed to open process." on err
// when the process's map cannot be read. False in that case.
bool printLoadedModules(std::FILE* out, std::FILE* err);

// `glinfo`: the OpenGL driver's texts of the current context, or of a temporary one on an
// offscreen surface when none is current. False when no context could be made.
bool printOpenGLInfo();

// `lminfo`: the local model's context information (the model object is created, not loaded,
// when there is none yet).
void printLocalModelInfo();

// Plugs the diagnostic commands that need no main window into the executor: `embed`, `glinfo`,
// `lminfo`, `lm` and `download`. The main window adds `git3d`, `aisecurity` and `test`.
void installConsoleDiagnosticCommands(ConsoleExecutor& executor);

} // namespace brantel::console
