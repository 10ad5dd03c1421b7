/*
 * Turns a finished HTTP reply into something the caller can act on: a commit message, a failure
 * with title and text, or a context-length overflow. readCommitMessageReply first sends network
 * errors and timeouts to readErrorReply, then looks for an overflow reported inside the body, and
 * then picks the answer's text by provider. That text goes through deliverableCommitMessage, which
 * cleans it and decides between message and failure. readChunkCompletionReply does the same job
 * for a single chunk request, but hands back plain text without the commit-message cleanup. No
 * state outlives a call: log lines are gathered in a local list and travel back inside the result.
 */
#include "CommitMessageReply.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "AiErrorText.h"
#include "AiProviders.h"
#include "AiReplyText.h"
#include "CommitMessageCleanup.h"

namespace brantel::ai {

namespace {

const QString operationName = QStringLiteral("commit message generation");

QString sizeOf(const QByteArray& body) {
    return QStringLiteral("(%1 bytes)").arg(body.size());
}

// Counts UTF-16 units, so a character outside the basic plane, such as most emoji, adds two.
QString sizeOf(const QString& text) {
    return QStringLiteral("(%1 characters)").arg(text.size());
}

// Anything but a top-level JSON object, including an empty or malformed body, gives an empty
// object. Later lookups then yield undefined values instead of needing a check each time. Pass an
// error pointer when malformed input must be told apart from an object without the wanted key.
QJsonObject objectOf(const QByteArray& body, QJsonParseError* error = nullptr) {
    const QJsonDocument document = QJsonDocument::fromJson(body, error);
    return document.isObject() ? document.object() : QJsonObject();
}

QString overflowText(const QString& provider) {
    return aiProviderLabel(provider) + QStringLiteral(" reported that the AI request exceeded the model context length.");
}

CommitMessageReplyOutcome failure(const QString& title, const QString& text, QList<AiLogLine> log = {}) {
    CommitMessageReplyOutcome outcome;
    outcome.kind = CommitMessageReplyOutcome::Failure;
    outcome.title = title;
    outcome.text = text;
    outcome.log = std::move(log);
    return outcome;
}

// Leaves the title empty, as only failures carry one.
CommitMessageReplyOutcome overflow(const QString& text, QList<AiLogLine> log) {
    CommitMessageReplyOutcome outcome;
    outcome.kind = CommitMessageReplyOutcome::ContextLength;
    outcome.text = text;
    outcome.log = std::move(log);
    return outcome;
}

// Decides in a fixed order: timeout, then context overflow, then a failure worded for the
// provider. The log is taken by value and moved into whichever outcome is returned, so lines must
// be appended before the return that uses them.
CommitMessageReplyOutcome readErrorReply(const QString& provider, const FinishedAiReply& reply, int timeoutMs,
                                         QList<AiLogLine> log) {
    const QString label = aiProviderLabel(provider);
    log.append({AiLogLine::Info, QStringLiteral("Network Error:") + reply.errorString});
    log.append({AiLogLine::Error, QStringLiteral("Network Error from ") + label + QStringLiteral(": ") +
                                      reply.errorString + QStringLiteral(" | HTTP ") + QString::number(reply.status) +
                                      QLatin1Char('\n')});
    if (!reply.body.isEmpty())
        log.append({AiLogLine::Error, QStringLiteral("AI error response body: ") + sizeOf(reply.body)});
    // The parse result is kept because it decides further down whether a structured error object
    // may be used.
    QJsonParseError parseError;
    const QJsonObject object = objectOf(reply.body, &parseError);
    const QString jsonError = errorTextFromJson(object);
    // The overflow wording may sit in the transport error, in the raw body or in the extracted
    // JSON error, so all three are searched as one text. The raw body also covers replies that are
    // not JSON.
    const QString details = reply.errorString + QLatin1Char('\n') + QString::fromUtf8(reply.body) +
                            QLatin1Char('\n') + jsonError;

    // Tested before the overflow check, so a timed-out request is reported as a timeout even if
    // its partial body mentions the context length.
    if (reply.timedOut) {
        const QString message = aiTimeoutMessage(provider, operationName, timeoutMs);
        log.append({AiLogLine::Error, message});
        return failure(label, QStringLiteral("Commit message generation failed.\n\n") + message, std::move(log));
    }
    if (isContextLengthError(details)) {
        // One detail line is enough: the server's own JSON error is preferred and the transport
        // error stands in when there is none. With status 400 and a JSON error the text ends in
        // that error followed by "HTTP: 400".
        QString text = overflowText(provider);
        if (!jsonError.isEmpty())
            text += QLatin1Char('\n') + jsonError;
        else if (!reply.errorString.isEmpty())
            text += QLatin1Char('\n') + reply.errorString;
        if (reply.status > 0)
            text += QStringLiteral("\nHTTP: ") + QString::number(reply.status);
        return overflow(text, std::move(log));
    }
    // Some servers send "error" as a plain string; only an object can be handed to the describe
    // functions below.
    const bool errorObject = parseError.error == QJsonParseError::NoError && object.value(QLatin1String("error")).isObject();
    // Empty for status 0, which means no HTTP status was recorded, so the user is not shown "HTTP:
    // 0".
    const QString status = reply.status > 0 ? QStringLiteral("\n\nHTTP: ") + QString::number(reply.status) : QString();
    if (provider == QLatin1String(openAiProvider) || provider == QLatin1String(claudeProvider)) {
        const bool openAi = provider == QLatin1String(openAiProvider);
        QString text = (openAi ? QStringLiteral("OpenAI") : QStringLiteral("Claude")) +
                       QStringLiteral(" request failed.\n\n");
        if (errorObject) {
            const QJsonObject error = object.value(QLatin1String("error")).toObject();
            text += openAi ? describeOpenAiError(reply.status, error, reply.errorString)
                           : describeClaudeError(reply.status, error, reply.errorString);
        } else {
            // The status is added by hand only here; with an error object it is passed to the
            // describe function instead.
            text += reply.errorString + status;
        }
        return failure(openAi ? QStringLiteral("OpenAI Error") : QStringLiteral("Claude Error"), text, std::move(log));
    }
    // The Llama server and the collaboration server: the failure is shown too, not only logged.
    QString text = label + QStringLiteral(" request failed.\n\n") + reply.errorString;
    if (!jsonError.isEmpty())
        text += QLatin1Char('\n') + jsonError;
    return failure(label, text + status, std::move(log));
}

// Puts the lines gathered while reading the reply ahead of those added while cleaning the message,
// which keeps the log in the order things happened.
void append(CommitMessageReplyOutcome& outcome, const QList<AiLogLine>& earlier) {
    outcome.log = earlier + outcome.log;
}

} // namespace

// The one place where a raw answer becomes a message or a failure. The emptiness test runs on the
// cleaned text, so an answer made up only of material the cleanup drops counts as no answer. The
// reasoning and token-limit flags do not change the kind of outcome; they add explanations to a
// failure and warnings to a success.
CommitMessageReplyOutcome deliverableCommitMessage(const QString& provider, const QString& rawText,
                                                   const QString& emptyMessage, bool fromReasoning,
                                                   const QString& finishReason, const QString& style) {
    const QString label = aiProviderLabel(provider);
    // Compared without regard to case. Callers that have no finish reason pass an empty string,
    // which does not match and so adds no token-limit note.
    const bool stoppedAtLimit = finishReason.compare(QLatin1String("length"), Qt::CaseInsensitive) == 0;
    const QString cleaned = cleanGeneratedCommitMessage(rawText, style).trimmed();
    if (cleaned.isEmpty()) {
        // The notes add up: an answer cut off while still reasoning shows emptyMessage, then the
        // reasoning line, then the token-limit line. The same full text is both shown and logged.
        QString message = emptyMessage;
        if (fromReasoning)
            message += QStringLiteral("\nThe model returned reasoning metadata but no usable final commit message.");
        if (stoppedAtLimit)
            message += QStringLiteral("\nThe model also stopped at the token limit before returning final content.");
        return failure(label, message, {{AiLogLine::Error, message}});
    }
    CommitMessageReplyOutcome outcome;
    outcome.kind = CommitMessageReplyOutcome::Message;
    outcome.message = cleaned;
    // A message recovered from reasoning is still delivered; the warning in the log is the only
    // sign of where it came from.
    if (fromReasoning)
        outcome.log.append({AiLogLine::Warning, label + QStringLiteral(" returned empty final content; extracted a "
                                                                       "best-effort commit message from reasoning metadata.\n")});
    if (stoppedAtLimit)
        outcome.log.append({AiLogLine::Warning, label + QStringLiteral(" stopped because max_tokens was reached; "
                                                                       "generated commit message may be incomplete.\n")});
    outcome.log.append({AiLogLine::Info, QStringLiteral("Generated commit message:\n") + sizeOf(cleaned) + QLatin1Char('\n')});
    return outcome;
}

namespace {

// Carries the reasoning flag and finish reason from the chat reply over to
// deliverableCommitMessage, for the providers that answer with "choices".
CommitMessageReplyOutcome deliverableChatCompletion(const QString& provider, const QJsonObject& object,
                                                    const QString& emptyMessage, const QString& style) {
    bool fromReasoning = false;
    QString finishReason;
    const QString text = replies::chatCompletionText(object, &fromReasoning, &finishReason);
    return deliverableCommitMessage(provider, text, emptyMessage, fromReasoning, finishReason, style);
}

} // namespace

// Branches that find no answer return at once with the log moved into the failure. Branches that
// find one assign the outcome and fall through to the end, where the log is joined on. A new
// provider branch must do one or the other, or its log lines are lost.
CommitMessageReplyOutcome readCommitMessageReply(const QString& provider, const FinishedAiReply& reply,
                                                 const QString& style, int timeoutMs) {
    QList<AiLogLine> log{{AiLogLine::Info, QStringLiteral("Network reply from AI message genenator\n")}};
    if (reply.networkError || reply.timedOut)
        return readErrorReply(provider, reply, timeoutMs, std::move(log));

    const QJsonObject object = objectOf(reply.body);
    const QString jsonError = errorTextFromJson(object);
    // A non-empty JSON error is required before the body is searched. Without that condition, a
    // normal answer whose commit message talks about context length could be taken for an
    // overflow.
    if (!jsonError.isEmpty() && isContextLengthError(jsonError + QLatin1Char('\n') + QString::fromUtf8(reply.body)))
        return overflow(overflowText(provider) + QLatin1Char('\n') + jsonError, std::move(log));

    const QString label = aiProviderLabel(provider);
    // Built once for the two branches that log it, the Llama server without a known key and the
    // final branch.
    const QString errorLine = QStringLiteral("Error in response: ") + jsonError;
    CommitMessageReplyOutcome outcome;
    if (provider == QLatin1String(llamaServerProvider)) {
        log.append({AiLogLine::Info, QStringLiteral("LLaMA server response:\n") + sizeOf(reply.body) + QLatin1Char('\n')});
        // The plain "content" key is tried first, so a reply holding both forms is read from
        // "content" and its "choices" are ignored.
        if (object.contains(QLatin1String("content"))) {
            outcome = deliverableCommitMessage(provider, replies::jsonTrimmedString(object, QStringLiteral("content")),
                                               QStringLiteral("Llama Server response did not contain a usable commit message."),
                                               false, QString(), style);
        } else if (object.contains(QLatin1String("choices"))) {
            log.append({AiLogLine::Info, QStringLiteral("found ai choices\n")});
            outcome = deliverableChatCompletion(
                provider, object, QStringLiteral("Llama Server response did not contain final commit-message content."), style);
        } else {
            log.append({AiLogLine::Info, QStringLiteral("Error: 'content' key not found in the response")});
            log.append({AiLogLine::Error, errorLine});
            QString text = QStringLiteral("Llama Server response did not contain a commit message.");
            if (!jsonError.isEmpty())
                text += QLatin1Char('\n') + jsonError;
            return failure(label, text, std::move(log));
        }
    } else if (provider == QLatin1String(openAiProvider)) {
        log.append({AiLogLine::Info, QStringLiteral("OpenAI message recieved\n")});
        const QJsonValue choices = object.value(QLatin1String("choices"));
        // An empty "choices" array is treated like a missing one, so the error description is used
        // instead of the vaguer message about an unusable answer.
        if (choices.isArray() && !choices.toArray().isEmpty()) {
            outcome = deliverableChatCompletion(
                provider, object, QStringLiteral("OpenAI response did not contain a usable commit message."), style);
        } else {
            // Without an "error" member toObject gives an empty object, and the last argument
            // supplies the wording for that case.
            const QString message =
                describeOpenAiError(reply.status, object.value(QLatin1String("error")).toObject(),
                                    QStringLiteral("OpenAI response did not contain a commit message."));
            log.append({AiLogLine::Error, QStringLiteral("Error in OpenAI response: ") + message});
            log.append({AiLogLine::Error, QStringLiteral("OpenAI response body: ") + sizeOf(reply.body)});
            return failure(QStringLiteral("OpenAI Error"), QStringLiteral("Commit message generation failed.\n\n") + message,
                           std::move(log));
        }
    } else if (provider == QLatin1String(claudeProvider)) {
        log.append({AiLogLine::Info, QStringLiteral("Claude message recieved\n")});
        const QString text = replies::claudeContentText(object);
        // Empty here means the reply held no text at all, which is reported as an error reply.
        // Text that is present but cleans away to nothing is reported by deliverableCommitMessage
        // below, under the provider label.
        if (text.isEmpty()) {
            const QString message =
                describeClaudeError(reply.status, object.value(QLatin1String("error")).toObject(),
                                    QStringLiteral("Claude response did not contain a commit message."));
            log.append({AiLogLine::Error, QStringLiteral("Error in Claude response: ") + message});
            log.append({AiLogLine::Error, QStringLiteral("Claude response body: ") + sizeOf(reply.body)});
            return failure(QStringLiteral("Claude Error"), QStringLiteral("Commit message generation failed.\n\n") + message,
                           std::move(log));
        }
        outcome = deliverableCommitMessage(provider, text,
                                           QStringLiteral("Claude response did not contain a usable commit message."),
                                           false, QString(), style);
    } else if (object.contains(QLatin1String("commit_message"))) {
        // Reached by providers other than the three named above, whose answer is a flat object
        // with a "commit_message" key.
        outcome = deliverableCommitMessage(provider, replies::jsonTrimmedString(object, QStringLiteral("commit_message")),
                                           QStringLiteral("AI response did not contain a usable commit message."), false,
                                           QString(), style);
    } else {
        log.append({AiLogLine::Error, errorLine});
        QString text = QStringLiteral("AI response did not contain a commit message.");
        if (!jsonError.isEmpty())
            text += QLatin1Char('\n') + jsonError;
        return failure(label, text, std::move(log));
    }
    // The outcome's log so far holds only what deliverableCommitMessage wrote, so the earlier
    // lines go in front of it.
    append(outcome, log);
    return outcome;
}

// On success text is set and error is empty; on failure it is the other way round, so callers can
// test either one. The checks run from the outside in: timeout, reported error, malformed JSON,
// then missing text.
ChunkCompletion readChunkCompletionReply(const QString& provider, const FinishedAiReply& reply, int timeoutMs) {
    ChunkCompletion result;
    const QString label = aiProviderLabel(provider);
    // Returns with contextLength still false, so a timeout is not mistaken for a chunk that was
    // too large.
    if (reply.timedOut) {
        result.error = aiTimeoutMessage(provider, operationName, timeoutMs);
        return result;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(reply.body, &parseError);
    const QJsonObject object = document.isObject() ? document.object() : QJsonObject();
    // A body with an "error" key is a failure even when the transfer itself succeeded. This comes
    // before the JSON check, so a failed request with an HTML body reports its network error
    // rather than invalid JSON.
    if (reply.networkError || object.contains(QLatin1String("error"))) {
        const QString detail = errorTextFromJson(object);
        // Set before the wording is chosen, so the flag is right for OpenAI and Claude as well,
        // although their error text does not get the overflow sentence.
        result.contextLength = isContextLengthError(reply.errorString + QLatin1Char('\n') + QString::fromUtf8(reply.body) +
                                                    QLatin1Char('\n') + detail);
        const QJsonValue error = object.value(QLatin1String("error"));
        if (provider == QLatin1String(openAiProvider) && error.isObject()) {
            result.error = describeOpenAiError(reply.status, error.toObject(), reply.errorString);
        } else if (provider == QLatin1String(claudeProvider) && error.isObject()) {
            result.error = describeClaudeError(reply.status, error.toObject(), reply.errorString);
        } else {
            // Takes the most specific text there is: the server's error, then the transport error,
            // then a generic sentence, so the error is not left empty.
            QString text = !detail.isEmpty() ? detail
                           : !reply.errorString.isEmpty() ? reply.errorString
                                                          : label + QStringLiteral(" request failed.");
            if (result.contextLength)
                text = overflowText(provider) + QLatin1Char('\n') + text;
            if (reply.status > 0)
                text += QStringLiteral("\nHTTP: ") + QString::number(reply.status);
            result.error = text;
        }
        return result;
    }
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        result.error = label + QStringLiteral(" returned invalid JSON: ") + parseError.errorString();
        return result;
    }
    QString text;
    if (provider == QLatin1String(claudeProvider)) {
        text = replies::claudeContentText(object);
    } else {
        // The final content is asked for first. Only when that is empty does the second reader
        // run, which can also report that the text came from reasoning; such text is still used,
        // with a warning in the log.
        text = replies::extractChatCompletionText(object);
        if (text.isEmpty()) {
            bool fromReasoning = false;
            text = replies::chatCompletionText(object, &fromReasoning);
            if (fromReasoning)
                result.log.append({AiLogLine::Warning, label + QStringLiteral(" returned reasoning metadata during chunked fallback.\n")});
        }
    }
    // Trimmed before the test, so an answer of blanks alone is reported as having no text.
    text = text.trimmed();
    if (text.isEmpty())
        result.error = label + QStringLiteral(" response did not contain text content.");
    result.text = text;
    return result;
}

} // namespace brantel::ai
