/*
 * Builds the prompts for the program's AI actions and runs them, one at a time, on the shared
 * local model. An action assembles its text, often from a file, wraps it in a ModelRequest and
 * passes it to ask, which uses an installed reply function or else askLocalModel. That function
 * gets hold of the model, takes the model lock, opens a session, generates and tidies up, then
 * reports a ModelAnswer whose status says how it went. Most callers receive plain text, so
 * failures are mapped to error strings at the edge. The reply function and the warm-up hook are
 * state shared by all callers.
 */
#include "AIProcessor.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QMetaObject>
#include <QPointer>
#include <QTextCursor>
#include <QTextEdit>
#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

#include "AIPrompts.h"
#include "CommitMessageStyle.h"
#include "LlamaClient.h"
#include "LlamaModel.h"
#include "Log.h"
#include "QueuedCall.h"
#include "SharedLlamaModel.h"

namespace brantel::ai {

namespace {

// The session a fresh-session action runs in. One id serves: the model lock keeps two actions
// from running at once.
constexpr int freshSessionId = 2;
// Used by the Commit and Audit kinds of session, whose separation from fresh ones is the different
// id.
constexpr int oneCallSessionId = 1;

// Guards the function returned by replaceableReply, which one thread may set while another is
// asking.
std::mutex replyFunctionMutex;

// A static inside a function is created on first use, so it is ready even if another static
// object's constructor needs it. Empty means that the local model answers.
ReplyFunction& replaceableReply() {
    static ReplyFunction function;
    return function;
}

std::function<void()>& warmupHook() {
    static std::function<void()> hook;
    return hook;
}

// Without an application object the calling thread counts as the GUI thread, so askLocalModel may
// load the model there itself.
bool onGuiThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    return !application || QThread::currentThread() == application->thread();
}

void infoText(const QString& text) {
    Vantorel::Log::info(Vantorel::Str(text.toUtf8().constData()));
}

QString busyText() {
    return QStringLiteral("Error: The local model is already answering a request on this thread.\n");
}

QString emptyReplyText() {
    return QStringLiteral("Error: The local model gave an empty reply.\n");
}

// What an action returns for an answer that is not a reply.
QString failureText(const ModelAnswer& answer) {
    // Failed passes on the model's own status text and falls back to a general one when that is
    // empty. Answered is not a failure; it is listed so that the switch names each status, and its
    // text is returned unchanged.
    switch (answer.status) {
    case ModelAnswer::NotLoaded:
        infoText(AIProcessor::notLoadedText());
        return AIProcessor::notLoadedText();
    case ModelAnswer::Busy:
        return busyText();
    case ModelAnswer::Cancelled:
        return QStringLiteral("Error: The request was cancelled while it waited for the local model.\n");
    case ModelAnswer::Failed:
        return answer.text.isEmpty() ? LlamaModel::turnFailedText() : answer.text;
    case ModelAnswer::Answered:
        break;
    }
    return answer.text;
}

// The common path of the file and diff actions: the caller gets either the reply or the error text
// in the same string, and isErrorReply is the way to tell them apart. Only the length of the reply
// is printed, not its content.
QString run(const char* action, ModelRequest request) {
    const ModelAnswer answer = AIProcessor::ask(request);
    if (answer.status != ModelAnswer::Answered)
        return failureText(answer);
    qDebug().noquote() << action << "- generated response:" << answer.text.size() << "characters";
    return answer.text;
}

QString fileLine(const QString& filePath) {
    return QStringLiteral("The name of the file is: ") + filePath + QLatin1Char('\n');
}

// The template actions read the file themselves and append it to the template.
QString runTemplate(const char* action, const std::string& templateText, const QString& filePath,
                    std::function<void(const QString&)> onToken = {}) {
    // The file is opened before the prompt is built, so an unreadable path ends here without a
    // model call.
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QStringLiteral("Error: unable to open file ") + filePath;
    QString prompt = QString::fromUtf8(templateText.c_str());
    // The placeholder is replaced before the file is appended; in the other order a "{FILENAME}"
    // in the analyzed source would be rewritten too.
    prompt.replace(QLatin1String("{FILENAME}"), filePath);
    prompt += QString::fromUtf8(file.readAll());
    return run(action, {prompt, ModelSession::Fresh, std::move(onToken)});
}

// The actions on readFileContent: its error text goes back without a model call.
QString runOnContent(const char* action, const QString& lead, const QString& filePath, const QString& tail,
                     std::function<void(const QString&)> onToken = {}) {
    const QString content = AIProcessor::readFileContent(filePath);
    if (content.startsWith(QLatin1String("Error:")))
        return content;
    // The order of the prompt is the task, the file's name, the request that introduces the
    // content, and the content last, so that nothing follows text of unknown length.
    return run(action, {lead + fileLine(filePath) + tail + content, ModelSession::Fresh, std::move(onToken)});
}

// Stops in mid-sentence on purpose of its use: executiveSummary and summarizeFile each append the
// words that finish it.
const QString summaryLead = QStringLiteral(
    "You are an assistant specializing in understanding source code and a technical writer. I will give you the "
    "content of a source code file, and I need you to analyze it extracts a high-level ");
const QString analyzeContent = QStringLiteral("Now, analyze the following file content:\n\n");

} // namespace

QString AIProcessor::notLoadedText() {
    return QStringLiteral("Local Llama not loaded, please load model at Settings->Credentials->AI\n");
}

// The not-loaded text does not begin with "Error:", so it needs a comparison of its own. New error
// texts have to start with that prefix, or callers will take them for replies.
bool AIProcessor::isErrorReply(const QString& text) {
    return text.startsWith(QLatin1String("Error:")) || text == notLoadedText() ||
           text == QLatin1String("Processing request... (AI response pending)\n");
}

void AIProcessor::setWarmupHook(std::function<void()> hook) {
    warmupHook() = std::move(hook);
}

bool AIProcessor::hasWarmupHook() {
    return static_cast<bool>(warmupHook());
}

void AIProcessor::setReplyFunction(ReplyFunction function) {
    const std::lock_guard<std::mutex> guard(replyFunctionMutex);
    replaceableReply() = std::move(function);
}

ModelAnswer AIProcessor::ask(const ModelRequest& request) {
    ReplyFunction function;
    {
        const std::lock_guard<std::mutex> guard(replyFunctionMutex);
        // The function is copied under the lock and called after its release. A long answer
        // therefore does not block setReplyFunction, and a reply function may call it without
        // deadlocking on a mutex that is not recursive.
        function = replaceableReply();
    }
    return function ? function(request) : askLocalModel(request);
}

ModelAnswer AIProcessor::askLocalModel(const ModelRequest& request) {
    // Only the GUI thread loads the model (loading reads the settings documents). A worker
    // takes the model as it is, under the lock, which a model's destructor waits for.
    const bool gui = onGuiThread();
    // On a worker the pointer stays null until the lock is held. Reading it earlier could leave
    // the worker with a model that is destroyed while it waits.
    LlamaModel* model = gui ? loadSharedLlamaModel() : nullptr;
    if (gui && !model)
        return {ModelAnswer::NotLoaded, {}};
    // Waiting may take as long as another request's whole answer, so the cancel flag is handed to
    // the lock and can end the wait.
    ModelLock lock(request.cancel);
    if (!lock.owns()) {
        // The lock is missing for one of two reasons. A set cancel flag means the caller gave up;
        // otherwise this thread already holds the model, as when events processed during
        // explainCode lead to another request.
        if (request.cancel && *request.cancel)
            return {ModelAnswer::Cancelled, {}};
        Vantorel::Log::infof("AIProcessor: refused a nested request while the local model is answering\n");
        return {ModelAnswer::Busy, {}};
    }
    if (!gui)
        model = sharedLlamaModel();
    if (!model)
        return {ModelAnswer::NotLoaded, {}};
    if (!model->ensureModelLoaded())
        return {ModelAnswer::NotLoaded, {}};

    // Fresh requests use id 2, Commit and Audit requests id 1. If the id cannot be created, it is
    // deleted and created again; should either step fail, the request runs in session 0, the
    // model's default.
    int session = request.session == ModelSession::Fresh ? freshSessionId : oneCallSessionId;
    if (!model->createSession(session)) {
        // A session left behind by an interrupted action is replaced; a library without
        // sessions answers in its default session.
        if (!model->deleteSession(session) || !model->createSession(session))
            session = 0;
    }
    QString reply;
    bool done = false;
    // The reply and the status come back separately: the text through the last callback, an error
    // as the return value. The callback writes to locals of this function, so it has to run before
    // the call returns.
    const QString status = model->generateResponseInSession(session, request.prompt, request.onToken,
                                                            [&](const QString& text) {
                                                                reply = text;
                                                                done = true;
                                                            });
    // Session 0 was not created here and is left alone. An audit session is emptied but kept,
    // while the others are removed; this also happens after a failed turn, since the status is
    // examined later.
    if (session != 0) {
        if (request.session == ModelSession::Audit)
            model->clearSession(session);
        else
            model->deleteSession(session);
    }
    // Compared with the model's exact wording. If the two texts drift apart, this case is reported
    // as Failed and the user no longer gets the hint to load a model.
    if (status == QLatin1String("Error: Model not loaded."))
        return {ModelAnswer::NotLoaded, {}};
    // done separates an empty reply from none at all: when the callback ran with empty text the
    // request counts as answered, and when it did not run the request fails even with an empty
    // status.
    if (!status.isEmpty() || !done)
        return {ModelAnswer::Failed, status};
    return {ModelAnswer::Answered, reply};
}

// Errors are returned in place of the content and begin with "Error:", the prefix runOnContent
// looks for, so the wording of that start must not change.
QString AIProcessor::readFileContent(const QString& filePath) {
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QStringLiteral("Error: Unable to open file ") + filePath + QStringLiteral(" - ") + file.errorString() +
               QLatin1Char('\n');
    const QString content = QString::fromUtf8(file.readAll());
    // A file of nothing but blanks and line breaks counts as empty. trimmed() serves the test
    // alone; the content goes back with its original spacing.
    if (content.trimmed().isEmpty())
        return QStringLiteral("Error: The file ") + filePath + QStringLiteral(" is empty.\n");
    return content;
}

QString AIProcessor::analyzeComplexity(const QString& filePath) {
    return runTemplate("analyzeComplexity", prompts::complexity, filePath);
}

QString AIProcessor::explainCode(const QString& filePath) {
    // The window stays painted while the reply streams in.
    return runTemplate("explainCode", prompts::explanation, filePath, [](const QString&) {
        // The callback runs on the thread that asked, and on a worker there are no window events
        // to process. Mouse and keyboard input stays queued until later, but timers and queued
        // calls do run here; a model request made from one of them is refused as busy.
        if (onGuiThread())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
}

QString AIProcessor::fixCodeStyle(const QString& filePath) {
    return runTemplate("fixCodeStyle", prompts::codeStyle, filePath);
}

QString AIProcessor::generateDocumentation(const QString& filePath) {
    return runTemplate("generateDocumentation", prompts::documentation, filePath);
}

QString AIProcessor::gitBlameAI(const QString& filePath) {
    return runTemplate("gitBlameAI", prompts::blame, filePath);
}

QString AIProcessor::securityAudit(const QString& filePath) {
    return runTemplate("securityAudit", prompts::security, filePath);
}

QString AIProcessor::refactorFile(const QString& filePath) {
    QString lead = QString::fromUtf8(prompts::refactor.c_str());
    // Done on the lead alone, before runOnContent adds the file's text, so the source itself is
    // not altered.
    lead.replace(QLatin1String("{FILENAME}"), filePath);
    return runOnContent("refactorFile", lead, filePath, analyzeContent);
}

QString AIProcessor::generateCommentsFromFile(const QString& filePath) {
    const QString reply = runOnContent(
        "generateCommentsFromFile", QString::fromUtf8(prompts::comments), filePath,
        QStringLiteral("Ensure that each added comment line in the diff starts with a '+'.\n"
                       "Now, comment the following file content:\n\n"));
    // An empty reply is turned into an error text, so that a caller does not mistake it for a file
    // that needs no comments.
    return reply.isEmpty() ? emptyReplyText() : reply;
}

QString AIProcessor::executiveSummary(const QString& filePath) {
    return runOnContent("executiveSummary",
                        summaryLead + QStringLiteral("executive summary of the file in one paragraph.\n\n"), filePath,
                        analyzeContent);
}

QString AIProcessor::summarizeFile(const QString& filePath) {
    return runOnContent("summarizeFile", summaryLead + QStringLiteral("summary of the file.\n\n"), filePath,
                        analyzeContent);
}

QString AIProcessor::translateHaskellToCpp(const QString& filePath) {
    return runOnContent(
        "translateHaskellToCpp",
        QStringLiteral(
            "You are an expert in both Haskell and C++ programming languages. I will provide you with a Haskell "
            "source code file, and I need you to translate it into equivalent C++ code. Ensure that the translated "
            "C++ code preserves the original functionality, logic, and structure as closely as possible, while "
            "following modern C++ practices, such as using smart pointers, STL containers, and consistent naming "
            "conventions.\n\n"),
        filePath, QStringLiteral("Now, translate the following Haskell source code into C++:\n\n"));
}

QString AIProcessor::translateHaskellToPython(const QString& filePath) {
    // The last argument runs for each piece of the reply. The exchange leaves the stored hook
    // empty, so the first piece starts it and the later ones find nothing to call until a new hook
    // is set.
    return runOnContent(
        "translateHaskellToPython",
        QStringLiteral(
            "You are an expert in both Haskell and Python programming languages. I will provide you with a Haskell "
            "source code file, and I need you to translate it into equivalent Python code. Ensure that the "
            "translated Python code preserves the original functionality, logic, and structure as closely as "
            "possible, while following Pythonic conventions and idioms.\n\n"),
        filePath, QStringLiteral("Now, translate the following Haskell source code into Python:\n\n"),
        [](const QString&) {
            // Emptied before it runs: the hook may start event processing that sets a new one.
            if (std::function<void()> hook = std::exchange(warmupHook(), {}))
                hook();
        });
}

QString AIProcessor::commentDiff(const QString& diff) {
    const QString prompt =
        QStringLiteral("Analyze the following code diff and:\n"
                       "        1. Identify functions missing JSDoc, then generate appropriate JSDoc comments.\n"
                       "        2. Detect important variables and logic, then suggest inline comments.\n"
                       "}\n\n"
                       "Now, analyze the following diff:\n\n") +
        diff;
    // The diff is the caller's text and is sent as given; an empty one still leads to a model
    // call.
    return run("commentDiff", {prompt, ModelSession::Commit, {}});
}

QString AIProcessor::commitMessageStyleInstruction() {
    return ai::commitMessageStyleInstruction();
}

QString AIProcessor::buildCommitMessagePrompt(const QString& diff) {
    return buildCommitMessagePrompt(diff, resolveCommitMessageStyle());
}

QString AIProcessor::buildCommitMessagePrompt(const QString& diff, const QString& style) {
    // Both values go into a single arg() call, which replaces them in one pass. With two chained
    // calls, a "%2" in the style text or a "%1" in the diff could be taken for a place marker.
    return QStringLiteral("You are a professional assistant for generating Git commit messages. %1 Return only the "
                          "final commit message. Do not include reasoning, analysis prose, labels, JSON, Markdown "
                          "fences, or thinking text.\n\n/no_think\nGenerate a Git commit message for this diff "
                          "using the requested format:\n\n%2")
        .arg(commitMessageStyleInstructionFor(style), diff);
}

QString AIProcessor::generateCommitMessage(const QString& diff) {
    return generateCommitMessage(diff, resolveCommitMessageStyle());
}

// Returns either the message or an error text. The style is a parameter so that a caller can fix
// it beforehand; the shorter overload resolves it from the settings at the time of the call.
QString AIProcessor::generateCommitMessage(const QString& diff, const QString& style) {
    const ModelAnswer answer = ask({buildCommitMessagePrompt(diff, style), ModelSession::Commit, {}});
    if (answer.status == ModelAnswer::Answered) {
        qDebug().noquote() << "Commit message reply:" << answer.text.size() << "characters";
        return answer.text;
    }
    // The turn ran on this thread and has ended: there is nothing left to wait for.
    if (answer.status == ModelAnswer::Failed)
        Vantorel::Log::errorf("The local model did not answer the commit message request.\n");
    return failureText(answer);
}

// Despite its name this blocks until the model has answered; what happens later is the writing
// into the text box, which is queued to the receiver. It returns true for an answered request, and
// on false puts the reason into failure if that is not null.
bool AIProcessor::generateCommitMessageAsync(const QString& diff, QTextEdit* receiver, QString* failure) {
    // Becomes null when the text box is deleted, which can happen between queueing a piece and
    // running it; the queued functions test it for that reason.
    const QPointer<QTextEdit> target(receiver);
    // The pieces arrive after this call has returned; those of a failed turn are dropped then.
    const auto failed = std::make_shared<std::atomic<bool>>(false);
    ModelRequest request{buildCommitMessagePrompt(diff), ModelSession::Fresh, [target, failed](const QString& piece) {
                             brantel::invokeQueued(
                                 target.data(),
                                 [target, failed, piece] {
                                     if (!target || *failed)
                                         return;
                                     // textCursor() returns a copy, so the piece lands at the end
                                     // of the text without moving the user's own cursor or
                                     // selection.
                                     QTextCursor cursor = target->textCursor();
                                     cursor.movePosition(QTextCursor::End);
                                     cursor.insertText(piece);
                                 });
                         }};
    const ModelAnswer answer = ask(request);
    if (answer.status != ModelAnswer::Answered) {
        *failed = true;
        const QString text = failureText(answer);
        // The text is produced even when nobody takes it, because failureText also logs the
        // not-loaded case.
        if (failure)
            *failure = text;
        return false;
    }
    qDebug().noquote() << "Commit message reply:" << answer.text.size() << "characters";
    // Each block is a pair whose second part is the code. If the model used fences after all, the
    // streamed text is replaced by the contents of the blocks.
    const auto blocks = LlamaModel::extractCodeBlocks(answer.text);
    if (blocks.isEmpty())
        return true; // the prompt forbids fences: the streamed text is the message
    QStringList codes;
    for (const auto& block : blocks)
        codes.append(block.second);
    // Queued after the pieces for the same receiver, so clear() also removes the last of them.
    // Each block is then appended as a new paragraph.
    brantel::invokeQueued(
        target.data(),
        [target, codes] {
            if (!target)
                return;
            target->clear();
            for (const QString& code : codes)
                target->append(code);
        });
    return true;
}

// Assembles the audit prompt in a fixed order: the task, the optional keywords, the required JSON
// format, then the commit. The keyword list changes two places, the instruction here and the
// closing of the format below, and both must follow the same condition.
QString AIProcessor::buildSecurityAuditPrompt(const QString& commitText, const QStringList& keywords) {
    QString prompt = QStringLiteral(
        "You are a cybersecurity expert reviewing a Git commit for security vulnerabilities before making the "
        "repository public.\n\nInstructions:Analyze the commit changes below and identify any security risks, "
        "including but not limited to:\n"
        "- Hardcoded credentials (API keys, passwords, tokens, SSH keys, database credentials).\n"
        "- Sensitive files (.env, config files, private certificates, authentication secrets).\n"
        "- Personally Identifiable Information (PII) such as emails, usernames, phone numbers, or addresses.\n"
        "- Internal or proprietary company data (internal URLs, internal API endpoints, company emails, company "
        "names).\n"
        "- Insecure code practices (use of eval, system calls, plaintext passwords, open database connections).\n"
        "- Malicious code (backdoors, obfuscated scripts, encoded payloads).\n"
        "- Compliance risks (violations of GDPR, HIPAA, or industry regulations).\n\n");
    if (!keywords.isEmpty()) {
        prompt += QStringLiteral("Additionally, flag any occurrences of the following user-specified sensitive "
                                 "keywords:\n");
        for (const QString& keyword : keywords)
            prompt += QStringLiteral("- ") + keyword + QLatin1Char('\n');
    }
    prompt += QStringLiteral("Format the output as **valid JSON** that can be parsed without errors.\n"
                             "- Use double quotes (`\"`) around all JSON keys and string values.\n"
                             "- Escape any double quotes inside string values by using a backslash (`\\\"`).\n"
                             "- Do not use single quotes (`'`) in the JSON output.\n"
                             "- Ensure there are no trailing commas.\n"
                             "The output must strictly follow this JSON format:\n"
                             "{\n"
                             "  \"security\": [\n"
                             "    { \"issue\": \"...\", \"description\": \"...\", \"severity\": \"...\" },\n"
                             "    ...\n"
                             "  ],\n"
                             "  \"optimization\": [\n"
                             "    { \"issue\": \"...\", \"suggestion\": \"...\" },\n"
                             "    ...\n"
                             "  ],\n"
                             "  \"security_status\": \"...\",\n"
                             "  \"score\": (A numerical value from 0 (no risk) to 10 (critical security risk)),\n"
                             "  \"risk_level\": \"(One of 'None', 'Low', 'Medium', or 'High')\",\n"
                             "  \"recommended_action\": \"(A suggested fix)\"");
    // The format above ends without a comma after "recommended_action". With keywords the comma is
    // added together with the extra "flagged_keywords" entry; without them a line break suffices,
    // so the sample object stays well formed in this respect.
    prompt += keywords.isEmpty() ? QStringLiteral("\n") : QStringLiteral(",\n  \"flagged_keywords\": [...]");
    prompt += QStringLiteral("\n}\n\n");
    // Appended, not substituted: a patch may hold "%1" and must reach the model unchanged.
    prompt += QStringLiteral("Now, analyse the following git commit :\n\n");
    prompt += commitText;
    return prompt;
}

// askLocalModel looks at cancel while the request waits for the model; a turn that has begun runs
// to its end. The pointer is not owned and must stay valid until this call returns.
QString AIProcessor::auditCommitSecurity(const QString& commitText, const QStringList& keywords,
                                         const std::atomic<bool>* cancel) {
    const ModelAnswer answer =
        ask({buildSecurityAuditPrompt(commitText, keywords), ModelSession::Audit, {}, cancel});
    // A model that is not loaded gives its hint text, so the caller can show it. Busy, cancelled
    // and failed requests give an empty string.
    if (answer.status != ModelAnswer::Answered) {
        // The audit stores a failed turn as such, never an error text as a reply.
        const QString text = failureText(answer);
        return answer.status == ModelAnswer::NotLoaded ? text : QString();
    }
    qDebug().noquote() << "Security review reply:" << answer.text.size() << "characters";
    return answer.text;
}

} // namespace brantel::ai
