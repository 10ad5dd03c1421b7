/*
 * Writes a commit message for a diff too long for one request. The diff is split, each chunk is
 * summarized by a request of its own, and a last request turns the joined summaries into the
 * message, which is cleaned and handed to the host. Each request blocks its caller in a nested
 * event loop, so the panel can close or change repository meanwhile; the owner pointer is
 * therefore tested after each wait. The log and reply helpers also serve the panel's ordinary
 * requests.
 */
#include "ChunkedCommitMessage.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include "AiNetworkErrors.h"
#include "AiProviders.h"
#include "AiRequestSettings.h"
#include "CommitMessageRequest.h"
#include "CommitMessageStyle.h"
#include "DiffChunks.h"
#include "GuiEvents.h"
#include "Log.h"
#include "StrText.h"

namespace brantel::ai {

namespace {

const QString chunkSystemText = QStringLiteral(
    "You summarize Git diff chunks for a later commit-message synthesis step. Return only concise bullets with "
    "changed files and important behavior changes. Do not write the final commit message. Do not include "
    "reasoning, JSON, or Markdown fences.");

} // namespace

void writeAiLog(const QList<AiLogLine>& lines) {
    for (const AiLogLine& line : lines) {
        const Vantorel::Str text = toStr(line.text);
        switch (line.level) {
        case AiLogLine::Info:
            Vantorel::Log::info(text);
            break;
        case AiLogLine::Warning:
            Vantorel::Log::warning(text);
            break;
        case AiLogLine::Error:
            Vantorel::Log::error(text);
            break;
        }
    }
}

// Copies what the reply readers need, so they work without a live reply. readAll() drains the
// body: a second call on the same reply would record an empty one.
FinishedAiReply recordFinishedReply(QNetworkReply* reply, bool timedOut) {
    FinishedAiReply finished;
    finished.networkError = reply->error() != QNetworkReply::NoError;
    finished.timedOut = timedOut || isTimeoutReply(reply);
    finished.errorString = reply->errorString();
    finished.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    finished.body = reply->readAll();
    return finished;
}

int commitMessageChunkLimit() {
    return chunkLimitFromContextSize(readAiSetting("context_size"));
}

QString requestChunkCompletion(const QString& providerText, const QString& systemText, const QString& userText,
                               int tokenLimit, int timeoutMs, QString* error, bool* contextLength,
                               const QObject* guard) {
    const QString provider = normalizeAiProvider(providerText);
    QString ignoredError;
    bool ignoredFlag = false;
    QString& errorText = error ? *error : ignoredError;
    bool& overflowed = contextLength ? *contextLength : ignoredFlag;
    // Both outputs are reset before anything can return, so a caller's variables hold no result of
    // an earlier request.
    errorText.clear();
    overflowed = false;

    const AiHttpRequest built = buildChunkCompletionRequest(provider, systemText, userText, tokenLimit, timeoutMs);
    if (built.refused()) {
        errorText = built.refusalText;
        return QString();
    }
    const QPointer<const QObject> watched(guard);
    // The manager is local and owns its reply, so the reply is destroyed with it on each way out
    // of this function.
    QNetworkAccessManager network;
    QNetworkReply* reply = network.post(built.request, built.body);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // This timer limits the whole wait, whereas Qt's transfer time-out starts again whenever bytes
    // move. The flag makes the abort count as a time-out below.
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
        loop.quit();
    });
    if (guard)
        QObject::connect(guard, &QObject::destroyed, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    // A quit() sent before exec() has no effect, so a reply that is already finished must not
    // enter the loop; it would sit there until the timer fired.
    if (!reply->isFinished())
        loop.exec();
    timer.stop();
    // The raw guard pointer may dangle here and is compared with null only; the QPointer taken
    // before the wait tells whether the object still lives.
    if (guard && !watched) {
        abortAiReply(reply);
        return QString();
    }
    const ChunkCompletion result = readChunkCompletionReply(provider, recordFinishedReply(reply, timedOut), timeoutMs);
    reply->deleteLater();
    writeAiLog(result.log);
    errorText = result.error;
    overflowed = result.contextLength;
    return result.text;
}

void generateChunkedCommitMessage(const ChunkedFallbackHost& host, const QString& providerText, const QString& diff,
                                  const QString& errorText) {
    const QString provider = normalizeAiProvider(providerText);
    const QString label = aiProviderLabel(provider);
    const QStringList chunks = splitDiffIntoChunks(diff, commitMessageChunkLimit());
    const QString count = QString::number(chunks.size());
    // This return comes before animationStart, so there is no animation to stop.
    if (chunks.isEmpty()) {
        const QString text = errorText + QStringLiteral("\n\nNo diff content was available for chunked fallback.");
        host.setEditorText(text);
        host.warn(label, text);
        return;
    }
    Vantorel::Log::info(toStr(QStringLiteral("Starting chunked commit-message fallback with ") + count +
                              QStringLiteral(" chunk(s) for ") + label + QLatin1Char('\n')));
    host.animationStart();
    host.setEditorText(errorText + QStringLiteral("\n\nSplitting diff into ") + count +
                       QStringLiteral(" chunk(s) for commit-message synthesis..."));
    // A failure is shown in the editor and in a box.
    const auto show = [&](QString message, const QString& requestError) {
        if (!requestError.isEmpty())
            message += QStringLiteral("\n\n") + requestError;
        host.setEditorText(message);
        host.warn(label, message);
    };

    QStringList summaries;
    // Chunks are numbered from 1 for the texts, hence at(k - 1): with three chunks, "chunk 3 of 3"
    // is at(2).
    for (int k = 1; k <= chunks.size(); ++k) {
        const QString number = QString::number(k);
        host.setEditorText(errorText + QStringLiteral("\n\nAnalyzing chunk ") + number + QStringLiteral(" of ") + count +
                           QStringLiteral("..."));
        // Lets the progress text paint. The owner may be destroyed in here, and from then on the
        // host's callbacks must not be called.
        processGuiEvents();
        if (!host.owner)
            return;
        QString requestError;
        bool overflowed = false;
        const QString reply = requestChunkCompletion(
            provider, chunkSystemText,
            QStringLiteral("Summarize commit-message-relevant changes from diff chunk ") + number + QStringLiteral(" of ") +
                count + QStringLiteral(":\n\n") + chunks.at(k - 1),
            700, host.timeoutMs, &requestError, &overflowed, host.owner.data());
        if (!host.owner)
            return;
        const QString summary = cleanChunkSummary(reply);
        // One chunk without a usable summary ends the run. A message made from the remaining
        // summaries would silently leave out part of the diff.
        if (summary.isEmpty()) {
            host.animationStop();
            show(overflowed ? QStringLiteral("Chunk ") + number +
                                  QStringLiteral(" still exceeded the model context length. Reduce the diff or increase "
                                                 "the model context window.")
                            : QStringLiteral("Chunked commit-message fallback failed on chunk ") + number + QLatin1Char('.'),
                 requestError);
            return;
        }
        summaries.append(QStringLiteral("Chunk ") + number + QStringLiteral(":\n") + summary);
    }

    host.setEditorText(QStringLiteral("Synthesizing final commit message from chunk summaries..."));
    processGuiEvents();
    if (!host.owner)
        return;
    // Resolved once, so the instruction, the token limit and the cleanup of the synthesis step
    // agree even if the setting changes during the request.
    const QString style = resolveCommitMessageStyle();
    QString requestError;
    bool overflowed = false;
    const QString reply = requestChunkCompletion(
        provider,
        QStringLiteral("You synthesize one Git commit message from multiple diff-chunk summaries. ") + styleInstruction(style) +
            QStringLiteral(" Return only the final commit message. Do not include reasoning, labels, JSON, or Markdown "
                           "fences."),
        QStringLiteral("Create one Git commit message from these chunk summaries:\n\n") +
            summaries.join(QStringLiteral("\n\n")),
        styleTokenLimit(style), host.timeoutMs, &requestError, &overflowed, host.owner.data());
    if (!host.owner)
        return;
    const QString message = cleanGeneratedCommitMessage(reply, style).trimmed();
    // Stopped before the result is looked at, so success and failure both end the animation. The
    // returns for a vanished owner leave that to the caller.
    host.animationStop();
    if (message.isEmpty()) {
        show(overflowed ? QStringLiteral("The synthesis step exceeded the model context length after chunk analysis.")
                        : QStringLiteral("The synthesis step did not return a usable commit message."),
             requestError);
        return;
    }
    host.typeMessage(message);
    Vantorel::Log::info(toStr(QStringLiteral("Generated chunked fallback commit message:\n(") +
                              QString::number(message.size()) + QStringLiteral(" characters)\n")));
}

} // namespace brantel::ai
