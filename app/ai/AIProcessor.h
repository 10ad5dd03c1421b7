#pragma once

#include <QString>

class QTextEdit;

namespace brantel::ai {

// Prompt actions on the program's local model (SharedLlamaModel.h). They generate on the
// calling thread and return when generation has ended.
class AIProcessor {
public:
    // The model's commit message for the diff reaches `receiver` afterwards, piece by piece
    // through queued calls and only while it exists; a reply with fenced code blocks then
    // replaces the text with their contents. Without a loaded model nothing is delivered
    // (logged). Returns false when nothing was generated.
    static bool generateCommitMessageAsync(const QString& diff, QTextEdit* receiver);
};

} // namespace brantel::ai
