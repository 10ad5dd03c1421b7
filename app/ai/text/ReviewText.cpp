/*
 * Supplies the prompt and JSON schema for a code review, and turns a provider's reply into
 * something to show, log or parse. readAnalysisReply sorts transport errors, unreadable bodies and
 * context overflows out first, then takes the path of the provider. The chat providers end in
 * finishText, cleaned by stripAnalysisFences, while any other provider's review is laid out as
 * text by analysisValueText. parseAnalysisPayload turns such text into a review object through
 * extractAnalysisJson, which first peels off wrapping with normalizeAnalysisReply. The functions
 * hold no shared mutable state, and results travel in return values and out parameters.
 */
#include "ReviewText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QVariant>

#include <algorithm>

#include "AiErrorText.h"
#include "AiReplyText.h"
#include "AiProviders.h"

namespace brantel::ai {

namespace {

// The range helpers and removeFences use a literal 3 as its length, so they must change along with
// it.
const QLatin1String reviewFence("```");

bool isBlank(QChar c) {
    return c.isSpace();
}

// [begin, end) of text with the white space at both ends left out.
void trimRange(const QString& text, qsizetype& begin, qsizetype& end) {
    // Both loops test begin < end before reading a character, so an empty or all-blank range ends
    // as begin == end and never reads outside the text.
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
}

bool rangeStartsWithFence(const QString& text, qsizetype begin, qsizetype end) {
    // The length test keeps the view within the range: text after end may already have been cut
    // off by the caller and must not count.
    return end - begin >= 3 && QStringView(text).mid(begin, 3) == reviewFence;
}

bool rangeEndsWithFence(const QString& text, qsizetype begin, qsizetype end) {
    return end - begin >= 3 && QStringView(text).mid(end - 3, 3) == reviewFence;
}

// Every reviewFence followed by one of the tags (any case), then every other reviewFence, removed.
QString removeFences(const QString& text, std::initializer_list<const char*> tags) {
    QString out;
    out.reserve(text.size());
    const QStringView view(text);
    qsizetype i = 0;
    while (i < view.size()) {
        if (view.mid(i, 3) == reviewFence) {
            qsizetype skip = 3;
            for (const char* tag : tags) {
                const QLatin1String name(tag);
                // A tag counts only directly after the fence, and the first match in the list
                // wins. With "json" in the list, "```JSON" skips 3 + 4 = 7 characters, while
                // "```cpp" skips 3 and leaves "cpp" in the text.
                if (view.mid(i + 3, name.size()).compare(name, Qt::CaseInsensitive) == 0) {
                    skip += name.size();
                    break;
                }
            }
            i += skip;
            continue;
        }
        out.append(view.at(i));
        ++i;
    }
    return out;
}

// A review object parsed from the text, or an empty object.
bool parsesToAnalysis(QStringView text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Valid JSON is not enough: the three review members must be there, so a stray object quoted
    // in a reply is not mistaken for the review.
    return error.error == QJsonParseError::NoError && document.isObject() && isAnalysisObject(document.object());
}

QString trimmedStringMember(const QJsonObject& object, const char* key) {
    return replies::jsonTrimmedString(object, QLatin1String(key));
}

QString tokenLimitSentence(const QString& label) {
    return QStringLiteral("%1 stopped because the response output token limit was reached. This is not a model "
                          "context-size error; the request fit, but the model did not produce final content before "
                          "max_tokens was exhausted.")
        .arg(label);
}

QString contextOverflowText(const QString& label) {
    return QStringLiteral("%1 reported that the AI request exceeded the model context length.").arg(label);
}

QString sizeLine(const char* prefix, qsizetype size) {
    return QString::fromLatin1(prefix) + QStringLiteral("(%1 characters)\n").arg(size);
}

QString failedToAnalyze(const QString& message) {
    return QStringLiteral("Failed to analyze commit diff.\n\n") + message;
}

} // namespace

// The member names and status values asked for here are repeated in securityAnalysisJsonSchema,
// and isAnalysisObject tests for the same three members. Renaming one in a single place makes
// replies fail to be recognised.
QString securityReviewInstruction() {
    return QStringLiteral(
        "You are an assistant specializing in code security review and optimization review.\n"
        "Analyze the provided source code diff.\n"
        "Return only valid JSON with this exact shape:\n"
        "{\n"
        "  \"security\": [\n"
        "    { \"issue\": \"...\", \"description\": \"...\", \"severity\": \"...\" }\n"
        "  ],\n"
        "  \"optimization\": [\n"
        "    { \"issue\": \"...\", \"suggestion\": \"...\" }\n"
        "  ],\n"
        "  \"security_status\": \"No issues detected|Warning|Critical\"\n"
        "}\n"
        "Use empty arrays when there is nothing to report.\n"
        "Do not wrap the JSON in markdown fences or any prose.\n"
        "Do not think step-by-step. Do not use hidden reasoning. If you are a reasoning model, disable thinking and "
        "emit the final JSON directly.\n"
        "Do not include reasoning, thinking steps, or explanatory text outside the JSON object.\n"
        "Focus security findings on concrete risks in the diff, such as secrets, unsafe deserialization, injection, "
        "auth bugs, path traversal, insecure crypto, or missing validation.\n"
        "Use optimization for code-quality, maintainability, and performance suggestions.");
}

// Every object lists all its properties as required and forbids others, which is the form strict
// structured outputs ask for. The text object is shared by all plain string properties. An empty
// array still satisfies the schema, so a diff without findings can be answered.
QJsonObject securityAnalysisJsonSchema() {
    const QJsonObject text{{QStringLiteral("type"), QStringLiteral("string")}};
    const QJsonObject finding{
        {QStringLiteral("type"), QStringLiteral("object")},
        {QStringLiteral("properties"),
         QJsonObject{{QStringLiteral("issue"), text}, {QStringLiteral("description"), text}, {QStringLiteral("severity"), text}}},
        {QStringLiteral("required"),
         QJsonArray{QStringLiteral("issue"), QStringLiteral("description"), QStringLiteral("severity")}},
        {QStringLiteral("additionalProperties"), false}};
    const QJsonObject suggestion{
        {QStringLiteral("type"), QStringLiteral("object")},
        {QStringLiteral("properties"), QJsonObject{{QStringLiteral("issue"), text}, {QStringLiteral("suggestion"), text}}},
        {QStringLiteral("required"), QJsonArray{QStringLiteral("issue"), QStringLiteral("suggestion")}},
        {QStringLiteral("additionalProperties"), false}};
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("object")},
        {QStringLiteral("properties"),
         QJsonObject{
             {QStringLiteral("security"), QJsonObject{{QStringLiteral("type"), QStringLiteral("array")}, {QStringLiteral("items"), finding}}},
             {QStringLiteral("optimization"),
              QJsonObject{{QStringLiteral("type"), QStringLiteral("array")}, {QStringLiteral("items"), suggestion}}},
             {QStringLiteral("security_status"),
              QJsonObject{{QStringLiteral("type"), QStringLiteral("string")},
                          {QStringLiteral("enum"), QJsonArray{QStringLiteral("No issues detected"), QStringLiteral("Warning"),
                                                              QStringLiteral("Critical")}}}}}},
        {QStringLiteral("required"),
         QJsonArray{QStringLiteral("security"), QStringLiteral("optimization"), QStringLiteral("security_status")}},
        {QStringLiteral("additionalProperties"), false}};
}

int analysisMaxTokensFrom(const QString& text) {
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok);
    // Empty text, words, zero, negative numbers and values too large for 64 bits all take the
    // default of 4096. Other values are held to the range: "100" gives 512, " 2048 " gives 2048
    // and "50000" gives 16000. The clamp runs on the wide type, so the cast to int cannot
    // overflow.
    if (!ok || value <= 0)
        return 4096;
    return static_cast<int>(std::clamp<qlonglong>(value, 512, 16000));
}

// Only presence is tested, not type: an object whose security member is null or a string passes,
// and readers must cope with that.
bool isAnalysisObject(const QJsonObject& object) {
    return object.contains(QStringLiteral("security")) && object.contains(QStringLiteral("optimization")) &&
           object.contains(QStringLiteral("security_status"));
}

QString normalizeAnalysisReply(const QString& input) {
    QString text = input;
    // Line ends become "\n" before anything else, because the loop finds the end of a fence line
    // by that character. "\r\n" goes first, since replacing "\r" alone first would turn each pair
    // into two line feeds.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Positions instead of copies: a reply of many stacked fences stays linear.
    qsizetype begin = 0;
    qsizetype end = text.size();
    trimRange(text, begin, end);
    // Each pass peels one layer from either end, and repeats while something was removed. Every
    // repeated pass shortens the range, so the loop ends. For a reply of "```json", an object and
    // "```" on three lines, the first pass drops the first line and the last fence, and the second
    // changes nothing and leaves the loop.
    while (begin < end) {
        bool changed = false;
        if (rangeStartsWithFence(text, begin, end)) {
            const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), begin);
            // The whole opening line goes with the fence, so a language tag of any name is dropped
            // here, not just the ones listed for removeFences.
            begin = (lineEnd < 0 || lineEnd >= end) ? end : lineEnd + 1;
            trimRange(text, begin, end);
            changed = true;
        }
        if (rangeEndsWithFence(text, begin, end)) {
            end -= 3;
            trimRange(text, begin, end);
            changed = true;
        }
        // At least two characters are needed, or a lone quote would count as both the opening and
        // the closing one. After a pair is removed the loop restarts, as the quotes may have
        // enclosed a fence.
        if (end - begin >= 2) {
            const QChar first = text.at(begin);
            if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && text.at(end - 1) == first) {
                ++begin;
                --end;
                trimRange(text, begin, end);
                continue;
            }
        }
        if (!changed)
            break;
    }
    // Fences that are left stand inside the text, for example between two blocks, and are removed
    // there.
    return removeFences(text.mid(begin, end - begin), {"json", "markdown", "plaintext"}).trimmed();
}

// Returns the review object as text, or an empty string when there is none. The whole cleaned
// reply is tried first; only if that fails is it scanned for balanced top-level "{...}" blocks,
// and the first one that parses as a review wins. A review nested inside another object is not
// found, because only the outermost block is tried.
QString extractAnalysisJson(const QString& text) {
    const QString s = normalizeAnalysisReply(text);
    if (s.isEmpty())
        return QString();
    if (parsesToAnalysis(s))
        return s;
    bool inString = false;
    bool escaped = false;
    int depth = 0;
    qsizetype start = -1;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        // Braces inside a string must not change the depth, so nothing but the closing quote is
        // looked for here. The escaped flag covers exactly one character: in \" the quote does not
        // end the string, while in \\" the second backslash uses up the flag and the quote does.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == QLatin1Char('\\'))
                escaped = true;
            else if (c == QLatin1Char('"'))
                inString = false;
            continue;
        }
        if (c == QLatin1Char('"')) {
            inString = true;
        } else if (c == QLatin1Char('{')) {
            if (depth == 0)
                start = i;
            ++depth;
        } else if (c == QLatin1Char('}') && depth > 0) {
            --depth;
            if (depth == 0 && start >= 0) {
                const QString block = s.mid(start, i - start + 1).trimmed();
                if (parsesToAnalysis(block))
                    return block;
                // A balanced block that is no review is given up and the scan goes on behind it:
                // in "Shape {x}, result {...}" the first block fails to parse and the second is
                // still tried.
                start = -1;
            }
        }
    }
    return QString();
}

// Removes the fences, trims each line and keeps one line out of each run of blank ones, so "a",
// three blank lines and "b" become "a", one blank line and "b". Valid JSON strings hold no raw
// line feed, so for JSON this changes only the layout. A reply of nothing but white space comes
// out empty, which readAnalysisReply relies on with its isEmpty tests.
QString stripAnalysisFences(const QString& text) {
    const QStringList lines = removeFences(text, {"json"}).split(QLatin1Char('\n'));
    QStringList kept;
    bool previousEmpty = false;
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() && previousEmpty)
            continue;
        previousEmpty = trimmed.isEmpty();
        kept.append(trimmed);
    }
    return kept.join(QLatin1Char('\n'));
}

// Takes the ordinary content of a chat reply if it has any, and otherwise looks for a complete
// review in the reasoning members of each choice. Ordinary content is returned as it is, without
// checking that it is a review. Both out parameters may be null; fromReasoning becomes true only
// when a review was recovered, and the finish reason is reported even when the result is empty.
QString analysisReplyContent(const QJsonObject& reply, bool* fromReasoning, QString* finishReason) {
    if (fromReasoning)
        *fromReasoning = false;
    QString reason = replies::firstChoiceFinishReason(reply);
    const QString content = replies::extractChatCompletionText(reply);
    if (!content.trimmed().isEmpty()) {
        if (finishReason)
            *finishReason = reason;
        return content;
    }
    const QJsonValue choices = reply.value(QStringLiteral("choices"));
    QString found;
    if (choices.isArray()) {
        for (const QJsonValue& element : choices.toArray()) {
            if (!element.isObject())
                continue;
            const QJsonObject choice = element.toObject();
            // The first finish reason that is not empty is kept, so later choices do not overwrite
            // it.
            if (reason.isEmpty())
                reason = trimmedStringMember(choice, "finish_reason");
            const QJsonObject message = choice.value(QStringLiteral("message")).toObject();
            for (const char* key : {"reasoning_content", "reasoning", "thinking"}) {
                const QJsonValue value = message.value(QLatin1String(key));
                if (!value.isString() || value.toString().trimmed().isEmpty())
                    continue;
                // Only a complete review object is accepted from reasoning, so free-running
                // thoughts are never returned as the answer. The first member with text decides
                // for its choice: if "reasoning_content" has text but no review, "reasoning" and
                // "thinking" are not tried and the search moves to the next choice.
                found = extractAnalysisJson(value.toString());
                break;
            }
            if (!found.isEmpty()) {
                if (fromReasoning)
                    *fromReasoning = true;
                break;
            }
        }
    }
    if (finishReason)
        *finishReason = reason;
    return found;
}

// Works in two ways: a string, number or boolean is returned as text ending in a line feed, for
// the caller to put its label in front; an object or array appends its own lines to the
// accumulator and returns an empty string. At depth 1, {"issue":"X","severity":"High"} appends "
// issue: X" and "  severity: High", indented by two spaces per level.
QString analysisValueText(const QJsonValue& value, QString& accumulator, int depth, const QString& key) {
    const QString indent(depth * 2, QLatin1Char(' '));
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        QStringList keys = object.keys();
        keys.sort();
        for (const QString& member : keys) {
            const QString text = analysisValueText(object.value(member), accumulator, depth + 1, member);
            // Empty means either a nested container that has already written its lines, or a null,
            // which is left out. An empty string still gives a line, as it comes back as a line
            // feed.
            if (!text.isEmpty())
                accumulator += indent + member + QStringLiteral(": ") + text;
        }
        return QString();
    }
    if (value.isArray()) {
        if (!key.isEmpty())
            accumulator += key;
        for (const QJsonValue& element : value.toArray()) {
            const QString text = analysisValueText(element, accumulator, depth + 1, QString());
            if (!text.isEmpty())
                accumulator += indent + QStringLiteral("- ") + text;
        }
        return QString();
    }
    if (value.isString())
        return value.toString() + QLatin1Char('\n');
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true\n") : QStringLiteral("false\n");
    if (value.isDouble())
        return value.toVariant().toString() + QLatin1Char('\n');
    return QString();
}

QString describeTokenUsage(const QJsonObject& reply) {
    const QJsonObject usage = reply.value(QStringLiteral("usage")).toObject();
    if (usage.isEmpty())
        return QString();
    QStringList parts;
    const auto add = [&parts](const QJsonObject& from, const char* key, const char* name) {
        const QJsonValue value = from.value(QLatin1String(key));
        // A missing member is undefined and so no number, which means counts the server did not
        // send are left out rather than shown as 0. A result may read "prompt_tokens=120,
        // completion_tokens=4096".
        if (value.isDouble() && value.toDouble() >= 0)
            parts.append(QStringLiteral("%1=%2").arg(QLatin1String(name)).arg(static_cast<qint64>(value.toDouble())));
    };
    add(usage, "prompt_tokens", "prompt_tokens");
    add(usage, "completion_tokens", "completion_tokens");
    add(usage, "total_tokens", "total_tokens");
    // Reasoning tokens sit one level deeper in the usage object; without that level toObject gives
    // an empty object and nothing is added.
    add(usage.value(QStringLiteral("completion_tokens_details")).toObject(), "reasoning_tokens", "reasoning_tokens");
    return parts.join(QStringLiteral(", "));
}

QString describeStructuredOutputError(int status, const QJsonObject& error, const QString& fallback) {
    const QString message = trimmedStringMember(error, "message");
    const QString type = trimmedStringMember(error, "type").toLower();
    const QString code = trimmedStringMember(error, "code").toLower();
    // The three members are joined in lower case, so that one set of case-sensitive searches finds
    // the hint in whichever of them the server put it. Only status 400 counts; any other error
    // goes to describeOpenAiError.
    const QString all = (message + QLatin1Char(' ') + type + QLatin1Char(' ') + code).toLower();
    if (status == 400 &&
        (all.contains(QLatin1String("response_format")) || all.contains(QLatin1String("json_schema")) ||
         all.contains(QLatin1String("structured output")))) {
        QString text = QStringLiteral(
            "The selected OpenAI model does not support structured JSON output for AI Analysis. Choose a model with "
            "Structured outputs support, such as gpt-5.4-mini.");
        if (!message.isEmpty())
            text += QStringLiteral("\nOpenAI: ") + message;
        return text;
    }
    return describeOpenAiError(status, error, fallback);
}

// Decides what a reply leads to without showing or logging anything itself: the outcome carries
// the view text, message box, log lines, statuses and, on success with a chat provider, the text
// to finish with. The checks run from the transport inwards, and each failure returns at once, so
// later steps can assume that the body parsed as JSON.
AnalysisReplyOutcome readAnalysisReply(const AnalysisReplyInput& input) {
    AnalysisReplyOutcome out;
    const QString provider = normalizeAiProvider(input.provider);
    const QString label = aiProviderLabel(provider);
    const bool openAi = provider == QLatin1String(openAiProvider);
    const bool claude = provider == QLatin1String(claudeProvider);

    if (input.reply.networkError) {
        QString message = QStringLiteral("Network Error: ") + input.reply.errorString;
        // An error body may be empty or HTML. Parsing then gives a null document and an empty
        // object, so the lookups below find nothing and the transport's error string stands.
        const QJsonObject bodyObject = QJsonDocument::fromJson(input.reply.body).object();
        const QString e = errorTextFromJson(bodyObject);
        const QString httpLine = input.reply.status >= 1 ? QStringLiteral("\nHTTP: %1").arg(input.reply.status) : QString();
        // A timeout is handled before the body is searched for a cause, so whatever part of an
        // answer did arrive cannot change the message.
        if (input.reply.timedOut) {
            message = aiTimeoutMessage(provider, QStringLiteral("analysis"), input.timeoutMs) + httpLine;
            out.setView = true;
            out.viewText = failedToAnalyze(message);
            out.boxTitle = label;
            out.boxText = message;
            out.infoLines << message + QLatin1Char('\n');
            out.errorLines << message + QLatin1Char('\n');
            return out;
        }
        const QString bodyText = QString::fromUtf8(input.reply.body);
        // The hint may be in the transport's error, the raw body or the extracted error text, so
        // all three are searched. This precedes the provider's own wording and holds for every
        // provider.
        if (isContextLengthError(input.reply.errorString + QLatin1Char('\n') + bodyText + QLatin1Char('\n') + e)) {
            message = contextOverflowText(label);
            if (!e.isEmpty())
                message += QLatin1Char('\n') + e;
            message += httpLine;
            out.boxTitle = label;
            out.boxText = message;
        } else if (openAi || claude) {
            // With an error object the provider's description replaces the whole message; without
            // one the generic text stays and only gains the status, as in "Network Error: ...
            // (HTTP 502)". Other providers keep the generic text and get no message box.
            const QJsonValue error = bodyObject.value(QStringLiteral("error"));
            if (error.isObject())
                message = openAi ? describeStructuredOutputError(input.reply.status, error.toObject(), input.reply.errorString)
                                 : describeClaudeError(input.reply.status, error.toObject(), input.reply.errorString);
            else if (input.reply.status >= 1)
                message += QStringLiteral(" (HTTP %1)").arg(input.reply.status);
            out.boxTitle = openAi ? QStringLiteral("OpenAI Error") : QStringLiteral("Claude Error");
            out.boxText = message;
        }
        out.setView = true;
        out.viewText = failedToAnalyze(message);
        out.infoLines << message + QLatin1Char('\n');
        out.errorLines << message + QLatin1Char('\n');
        return out;
    }

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(input.reply.body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        out.setView = true;
        out.viewText = QStringLiteral("Failed to parse JSON response: ") + parseError.errorString();
        return out;
    }
    const QJsonObject object = document.object();
    const QString e = errorTextFromJson(object);
    // This catches an overflow reported in the body although the transport succeeded. An error
    // text is required first; otherwise a normal review that merely mentions context length could
    // be taken for a failure.
    if (!e.isEmpty() && isContextLengthError(e + QLatin1Char('\n') + QString::fromUtf8(input.reply.body))) {
        const QString message = contextOverflowText(label) + QLatin1Char('\n') + e;
        out.setView = true;
        out.viewText = message;
        out.errorLines << message + QLatin1Char('\n');
        out.boxTitle = label;
        out.boxText = message;
        return out;
    }
    // Only the size is logged here, because the body may quote code from the diff.
    out.infoLines << sizeLine("Pretty Printed JSON:\n", input.reply.body.size());

    if (provider == QLatin1String(llamaServerProvider)) {
        out.infoLines << sizeLine("LLaMA server response:\n", input.reply.body.size());
        if (!object.contains(QStringLiteral("choices"))) {
            out.infoLines << QStringLiteral("Error: 'content' key not found in the response\n");
            out.errorLines << QStringLiteral("Error in response: ") +
                                  object.value(QStringLiteral("error")).toString() + QLatin1Char('\n');
            // The user is told too, not only the log.
            out.setView = true;
            out.viewText = QStringLiteral("Llama Server response did not contain final analysis content.");
            if (!e.isEmpty())
                out.viewText += QLatin1Char('\n') + e;
            return out;
        }
    }
    if (provider == QLatin1String(llamaServerProvider) || openAi) {
        bool fromReasoning = false;
        QString finish;
        // Picks the text, then strips it, so content made up only of fences and blanks counts as
        // missing just like absent content.
        const QString text = stripAnalysisFences(analysisReplyContent(object, &fromReasoning, &finish));
        if (text.isEmpty()) {
            QString message = openAi ? describeStructuredOutputError(
                                           input.reply.status, object.value(QStringLiteral("error")).toObject(),
                                           QStringLiteral("OpenAI response did not contain analysis content."))
                                     : QStringLiteral("Llama Server response did not contain final analysis content.");
            // A "length" finish with no text means the output budget ran out, which the sentence
            // tells apart from an overflow of the context. The extra advice is for the local
            // server only.
            if (finish.compare(QLatin1String("length"), Qt::CaseInsensitive) == 0) {
                message += QLatin1Char('\n') + tokenLimitSentence(label);
                if (!openAi)
                    message += QStringLiteral("\nTry disabling reasoning/thinking in LM Studio, use an "
                                              "instruct/non-reasoning model, or configure a higher AI "
                                              "analysis_max_tokens value.");
            }
            const QString usage = describeTokenUsage(object);
            if (!usage.isEmpty())
                message += QStringLiteral("\nUsage: ") + usage;
            // Within this branch "not OpenAI" means the llama server.
            if (!openAi) {
                message += QStringLiteral("\nNo complete analysis JSON object was found in final content or "
                                          "recoverable reasoning metadata.");
                out.errorLines << message + QLatin1Char('\n');
            }
            out.setView = true;
            out.viewText = message;
            out.boxTitle = openAi ? QStringLiteral("OpenAI Error") : QStringLiteral("Llama Server Error");
            out.boxText = message;
            return out;
        }
        if (fromReasoning)
            out.warningLines << QStringLiteral("Recovered %1 analysis JSON from reasoning metadata.\n").arg(provider);
        out.infoLines << sizeLine(openAi ? "OpenAI analysis payload:\n" : "Generated analysis payload:\n", text.size());
        // Success hands the text on with its provider and sets no view text. The text need not be
        // a valid review yet; parseAnalysisPayload is the function that tests that.
        out.finishText = text;
        out.finishProvider = provider;
        return out;
    }
    if (claude) {
        // Claude replies have their own content layout, hence the separate reader, but they share
        // the fence stripping and the empty test with the other chat providers.
        const QString text = stripAnalysisFences(replies::claudeContentText(object));
        if (text.isEmpty()) {
            const QString message =
                describeClaudeError(input.reply.status, object.value(QStringLiteral("error")).toObject(),
                                    QStringLiteral("Claude response did not contain analysis content."));
            out.setView = true;
            out.viewText = message;
            out.boxTitle = QStringLiteral("Claude Error");
            out.boxText = message;
            return out;
        }
        out.infoLines << sizeLine("Claude analysis payload:\n", text.size());
        out.finishText = text;
        out.finishProvider = provider;
        return out;
    }

    // The collaboration server answers with the review itself, shown as indented text.
    if (object.contains(QStringLiteral("security_status")))
        out.statuses << object.value(QStringLiteral("security_status")).toString();
    const QJsonValue security = object.value(QStringLiteral("security"));
    // The status may also sit inside the security object. Both are collected, the outer one first,
    // so two entries are possible.
    if (security.isObject()) {
        const QJsonObject inner = security.toObject();
        if (inner.contains(QStringLiteral("security_status")))
            out.statuses << inner.value(QStringLiteral("security_status")).toString();
    }
    QString view;
    if (object.contains(QStringLiteral("security"))) {
        QString accumulator;
        analysisValueText(security, accumulator, 1, QString());
        // An empty security array leaves the accumulator empty and gives "Nothing to report",
        // while an absent member gives no section. Optimization differs: when it adds no lines its
        // heading is left out too.
        view += accumulator.isEmpty() ? QStringLiteral("Security: Nothing to report\n")
                                      : QStringLiteral("Security:\n") + accumulator;
    }
    if (object.contains(QStringLiteral("optimization"))) {
        QString accumulator;
        analysisValueText(object.value(QStringLiteral("optimization")), accumulator, 1, QString());
        if (!accumulator.isEmpty())
            view += QStringLiteral("\nOptimization:\n") + accumulator;
    }
    out.setView = true;
    out.viewText = view;
    return out;
}

AnalysisPayload parseAnalysisPayload(const QString& text, const QString& providerName) {
    AnalysisPayload payload;
    QString json = extractAnalysisJson(text);
    // Without a recognised review the cleaned reply is used instead, so that the parse below
    // yields an error and the failure text can show what was received.
    if (json.isEmpty())
        json = normalizeAnalysisReply(text);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    // The same test runs on both paths, so ok is set only together with an object that has all
    // three review members.
    if (error.error == QJsonParseError::NoError && document.isObject() && isAnalysisObject(document.object())) {
        payload.ok = true;
        payload.review = document.object();
        return payload;
    }
    // One pass, so that a "%1" inside the answer stays as it is.
    payload.failure = QStringLiteral("Failed to parse %1 analysis JSON: %2\n\nResponse:\n%3")
                          .arg(providerName, error.errorString(), json);
    return payload;
}

} // namespace brantel::ai
