#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class QTextEdit;

namespace brantel::ai {

// Which sessions of the library one prompt action uses.
enum class ModelSession {
    Fresh,  // a session of its own, deleted afterwards: no earlier file or reply leaks in
    Commit, // session 1: create, turn, delete
    Audit,  // session 1: create, turn, clear
};

// One turn that an action asks of the model.
struct ModelRequest {
    QString prompt;
    ModelSession session = ModelSession::Fresh;
    std::function<void(const QString&)> onToken; // each streamed piece; may be empty
    // When set, the wait for the model while another thread uses it ends once this is true.
    const std::atomic<bool>* cancel = nullptr;
};

struct ModelAnswer {
    enum Status {
        Answered,  // text is the reply
        NotLoaded, // no local model
        Busy,      // this thread is already inside the model (an action started from a token handler)
        Failed,    // the library gave up on the turn (context full, unknown session)
        Cancelled, // the request's cancel flag was set while it waited for the model
    };
    Status status = Failed;
    QString text;
};

// Answers one request: the shared local model unless replaced (tests). Runs on the calling
// thread and returns when the turn has ended.
using ReplyFunction = std::function<ModelAnswer(const ModelRequest&)>;

// Prompt actions on the program's local model (SharedLlamaModel.h). Each turns one input into
// a prompt, runs it on the calling thread and returns the reply, or an error text: the
// not-loaded text, or a text beginning "Error:" (isErrorReply tells them apart from answers).
// The model is held for each action's whole create, turn and end of its session, so actions
// from several threads take turns. Workers get the model only once the GUI thread has loaded
// it (loadSharedLlamaModel). Prompts and replies are never logged, only their lengths.
class AIProcessor {
public:
    static QString analyzeComplexity(const QString& filePath);
    // Empty when the turn failed or `cancel` was set while it waited for the model.
    static QString auditCommitSecurity(const QString& commitText, const QStringList& keywords,
                                       const std::atomic<bool>* cancel = nullptr);
    static QString commentDiff(const QString& diff);
    static QString executiveSummary(const QString& filePath);
    static QString explainCode(const QString& filePath);
    static QString fixCodeStyle(const QString& filePath);
    static QString generateCommentsFromFile(const QString& filePath);
    // The reply, or an error text at once when the turn fails. The first form reads the style
    // from the settings (GUI thread); a worker passes the style its GUI thread resolved.
    static QString generateCommitMessage(const QString& diff);
    static QString generateCommitMessage(const QString& diff, const QString& style);
    // The model's commit message for the diff reaches `receiver` piece by piece through queued
    // calls, only while it exists; a reply with fenced code blocks then replaces the text with
    // their contents, one without keeps the streamed text. False without a model or when the
    // turn failed: then no piece reaches the receiver, not even one queued already, and
    // `failure` (when given) receives the error text.
    static bool generateCommitMessageAsync(const QString& diff, QTextEdit* receiver, QString* failure = nullptr);
    static QString generateDocumentation(const QString& filePath);
    static QString gitBlameAI(const QString& filePath);
    // The file's text, or "Error: Unable to open file …" / "Error: The file … is empty.".
    static QString readFileContent(const QString& filePath);
    static QString refactorFile(const QString& filePath);
    static QString securityAudit(const QString& filePath);
    static QString summarizeFile(const QString& filePath);
    static QString translateHaskellToCpp(const QString& filePath);
    // Its first streamed piece runs the warm-up hook when one is set.
    static QString translateHaskellToPython(const QString& filePath);

    static QString buildCommitMessagePrompt(const QString& diff);
    static QString buildCommitMessagePrompt(const QString& diff, const QString& style);
    static QString buildSecurityAuditPrompt(const QString& commitText, const QStringList& keywords);
    static QString commitMessageStyleInstruction();

    static QString notLoadedText();
    // True for every error text an action returns (never for a model's answer).
    static bool isErrorReply(const QString& text);

    // The process-wide warm-up hook: runs once at the next streamed piece of a Haskell-to-Python
    // translation, then empties itself; setting it replaces an earlier one. GUI thread.
    static void setWarmupHook(std::function<void()> hook);
    static bool hasWarmupHook();

    // Replaces how requests are answered; an empty function restores the local model.
    static void setReplyFunction(ReplyFunction function);
    // Answers through the current reply function.
    static ModelAnswer ask(const ModelRequest& request);
    // The local model's answer (the default reply function).
    static ModelAnswer askLocalModel(const ModelRequest& request);
};

} // namespace brantel::ai
