/*
 * Turns a model's raw reply into a commit message, or into an empty string when nothing usable is
 * found. cleanGeneratedCommitMessage drives it: it drops think blocks, then tries a labelled
 * block, a JSON object and a draft, in that order. Failing these, it salvages a subject and
 * bullets from text that reads like reasoning, and finally takes the text as it stands. Each step
 * signals "not found" by an empty string, which lets the next one run, and finalizeCommitMessage
 * shapes what is found to the style. The only shared state is the compiled patterns, which are
 * constant.
 */
#include "CommitMessageCleanup.h"

#include "CommitMessageText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QStringTokenizer>

namespace brantel::ai {

namespace {

constexpr auto caseBlind = QRegularExpression::CaseInsensitiveOption;

QString cleanupLineBreaks(QString text) {
    // The pair must go first; replacing '\r' first would turn each "\r\n" into two line breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

bool isOneLiner(const QString& style) {
    return normalizeCommitMessageStyle(style) == QLatin1String(oneLinerStyle);
}

// The patterns used on every call, compiled once (function-local statics are thread-safe).
const QRegularExpression& reasoningPhrasePattern() {
    static const QRegularExpression pattern(
        QStringLiteral("\\b(The user wants me|The format must be|Analyzing the diff|Key areas of change|provided "
                       "diff|I need to|I should|Let's craft|We need to)\\b"),
        caseBlind);
    return pattern;
}

const QRegularExpression& labelledBlockPattern() {
    // Needs a line break after the label and then captures everything to the end of the text.
    // "Commit Message: Fix x" on one line does not match and is left to openingLabelPattern.
    static const QRegularExpression pattern(
        QStringLiteral("(?:^|\\n)\\s*(?:Final\\s+Commit\\s+Message|Final\\s+Message|Commit\\s+Message|Output)\\s*[:\\-]?"
                       "\\s*\\n+([\\s\\S]+)$"),
        caseBlind);
    return pattern;
}

const QRegularExpression& focusSubjectPattern() {
    // Captures what follows "on" up to the first period or line end, for reasoningSubject.
    static const QRegularExpression pattern(
        QStringLiteral("(?:changes|diff)\\s+(?:primarily\\s+)?(?:focus(?:es)?|center(?:s)?)\\s+on\\s+([^\\.\\n]+)"),
        caseBlind);
    return pattern;
}

const QRegularExpression& verbSubjectPattern() {
    // The fallback for reasoningSubject: takes the text from the first such verb to the period or
    // line end, the verb included.
    static const QRegularExpression pattern(
        QStringLiteral("\\b(?:add|adds|added|update|updates|updated|fix|fixes|fixed|improve|improves|improving|handle|"
                       "handles|handling|refactor|refactors|refactored)\\b[^\\.\\n]+"),
        caseBlind);
    return pattern;
}

const QRegularExpression& listItemPattern() {
    // No blank is needed after the marker, so a line such as "**Parser**: x" counts as an item
    // too; reasoningBullets removes the remaining stars.
    static const QRegularExpression pattern(QStringLiteral("^(?:[-*]|\\d+[\\.)])\\s*(.+)$"), caseBlind);
    return pattern;
}

// Labels that open a line (after blanks or "#"), bold marks around them included ("**Commit
// Message:**"); inside a sentence the words are the message's own ("Fix commit message parsing").
const QRegularExpression& openingLabelPattern() {
    static const QRegularExpression pattern(
        QStringLiteral("^([ \\t]*(?:#+[ \\t]*)?)(?:\\*\\*[ \\t]*)?(?:(?:Commit Message:|Commit Message|Title:|Details:|"
                       "Changes:)[ \\t]*)+(?:\\*\\*[ \\t]*:?[ \\t]*)?"),
        caseBlind | QRegularExpression::MultilineOption);
    return pattern;
}

// A line that is one code span as a whole ("`fix: x`") is the text inside it.
QStringView withoutCodeSpan(QStringView line) {
    // A backtick inside means several spans, as in "`a` and `b`", where cutting the outer two
    // would leave the inner ones unpaired.
    if (line.size() > 2 && line.startsWith(u'`') && line.endsWith(u'`') &&
        !line.sliced(1, line.size() - 2).contains(u'`'))
        return line.sliced(1, line.size() - 2).trimmed();
    return line;
}

// Thinking left in the text: the two phrases anywhere, "reasoning" only as a label opening a line.
const QRegularExpression& leftoverReasoningPattern() {
    static const QRegularExpression pattern(
        QStringLiteral("thinking process|analyze the user input|^[ \\t]*(?:#+[ \\t]*|\\*\\*[ \\t]*)?reasoning[ \\t]*"
                       "(?:\\*\\*)?[ \\t]*:"),
        caseBlind | QRegularExpression::MultilineOption);
    return pattern;
}

QString firstNonEmptyString(const QJsonObject& object, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isString() && !value.toString().trimmed().isEmpty())
            return value.toString().trimmed();
    }
    return QString();
}

// The limit includes the dots: at 72, a longer text becomes at most 69 characters plus "...". The
// limit must be at least 3.
QString cutWithEllipsis(const QString& text, qsizetype limit) {
    if (text.size() <= limit)
        return text;
    return text.left(limit - 3).trimmed() + QStringLiteral("...");
}

QString upperFirst(QString text) {
    if (!text.isEmpty())
        text[0] = text.at(0).toUpper();
    return text;
}

} // namespace

QString stripWrappers(const QString& input) {
    static const QString fence = QStringLiteral("```");
    QString text = cleanupLineBreaks(input).trimmed();
    // Wrappers can be nested, so passes repeat until one changes nothing: a quoted fence loses its
    // quotes in the first pass and its fences in the second. Every change shortens the text, so
    // the loop ends.
    for (;;) {
        if (text.isEmpty())
            break;
        const QString before = text;
        if (text.startsWith(fence)) {
            // The rest of the opening line goes with the fence, since it may hold a language tag.
            // Without a line break nothing remains.
            const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'));
            text = lineEnd < 0 ? QString() : text.mid(lineEnd + 1).trimmed();
        }
        if (text.endsWith(fence)) {
            text.chop(3);
            text = text.trimmed();
        }
        // A lone quote mark both starts and ends the text, hence the size check.
        if (text.size() >= 2 && ((text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"'))) ||
                                 (text.startsWith(QLatin1Char('\'')) && text.endsWith(QLatin1Char('\''))))) {
            text = text.mid(1, text.size() - 2).trimmed();
        }
        if (text == before)
            break;
    }
    return text;
}

// For one-line pieces, the subject and the draft's bullets: "**Fix** `parse()`" becomes "Fix
// parse()".
QString cleanInlineText(const QString& input) {
    QString text = stripWrappers(input);
    text.remove(QLatin1String("**"));
    text.remove(QLatin1String("__"));
    if (text.size() >= 2 && text.startsWith(QLatin1Char('`')) && text.endsWith(QLatin1Char('`')))
        text = text.mid(1, text.size() - 2);
    text.remove(QLatin1Char('`'));
    return text.trimmed();
}

// Lines are walked as views into one reserved result: replies can be megabytes of short lines.
QString unquoteLines(const QString& text) {
    QString out;
    out.reserve(text.size());
    bool first = true;
    for (QStringView line : QStringTokenizer(text, u'\n')) {
        if (!first)
            out += QLatin1Char('\n');
        first = false;
        // A line of a single quote mark passes both tests; it becomes empty, because slicing it
        // would ask for a length of -1.
        if (line.startsWith(u'"') && line.endsWith(u'"'))
            line = line.size() < 2 ? QStringView() : line.sliced(1, line.size() - 2);
        out += line;
    }
    return out;
}

QString normalizeMessageText(const QString& input) {
    QString text = stripWrappers(input);
    // Puts the captured indent and "#" marks back: "## Title: Fix x" becomes "## Fix x". Labels in
    // a row go together, so "Commit Message: Title: Fix x" becomes "Fix x".
    text.replace(openingLabelPattern(), QStringLiteral("\\1"));
    // The tagged fences go before the bare one; otherwise the tag word would stay behind in the
    // message.
    text.remove(QStringLiteral("```markdown"), Qt::CaseInsensitive);
    text.remove(QStringLiteral("```plaintext"), Qt::CaseInsensitive);
    text.remove(QStringLiteral("```"));
    QString out;
    out.reserve(text.size());
    bool first = true;
    bool previousEmpty = false;
    for (QStringView line : QStringTokenizer(text, u'\n')) {
        line = withoutCodeSpan(line.trimmed());
        // Runs of empty lines shrink to one. The line is trimmed first, so a line of blanks counts
        // as empty.
        if (line.isEmpty() && previousEmpty)
            continue;
        previousEmpty = line.isEmpty();
        if (!first)
            out += QLatin1Char('\n');
        first = false;
        out += line;
    }
    return out;
}

QString finalizeCommitMessage(const QString& input, const QString& style) {
    // The trim is needed after normalising: removing the label from "Title:\nFix x" leaves an
    // empty first line.
    const QString text = normalizeMessageText(input).trimmed();
    if (!isOneLiner(style))
        return text;
    for (QStringView line : QStringTokenizer(text, u'\n')) {
        if (!line.trimmed().isEmpty())
            return line.trimmed().toString();
    }
    return QString();
}

QString extractLabelledMessage(const QString& input) {
    // Cuts off commentary after the message: "Output:\nFix x\n\nNotes: y" gives "Fix x". The word
    // must open a line and be followed by ':' or '-', so a sentence using it does not end the
    // block.
    static const QRegularExpression blockEnd(QStringLiteral("\\n\\s*(?:Reasoning|Analysis|Explanation|Notes)\\s*[:\\-]"),
                                             caseBlind);
    const QRegularExpressionMatch match = labelledBlockPattern().match(cleanupLineBreaks(input));
    if (!match.hasMatch())
        return QString();
    QString block = match.captured(1).trimmed();
    const QRegularExpressionMatch end = blockEnd.match(block);
    if (end.hasMatch() && end.capturedStart(0) > 0)
        block = block.left(end.capturedStart(0)).trimmed();
    return normalizeMessageText(unquoteLines(block));
}

QString extractJsonMessage(const QString& input) {
    static const QRegularExpression taggedFence(QStringLiteral("```(?:json|markdown|plaintext)"), caseBlind);
    QString text = stripWrappers(input);
    text.remove(taggedFence);
    text.remove(QStringLiteral("```"));
    text = text.trimmed();
    QJsonParseError error;
    // What is left must parse as one JSON object. Prose around it makes the parse fail, and the
    // empty result sends the caller on to the next form.
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return QString();
    const QJsonObject object = document.object();
    // A complete message wins over separate parts. Otherwise {"title":"Fix x","body":"- a"}
    // becomes "Fix x", an empty line and "- a"; a body without a subject is not used.
    const QString message = firstNonEmptyString(object, {"commit_message", "message", "commitMessage"});
    if (!message.isEmpty())
        return normalizeMessageText(unquoteLines(message));
    const QString subject = cleanInlineText(firstNonEmptyString(object, {"title", "subject", "summary"}));
    const QString body =
        normalizeMessageText(unquoteLines(firstNonEmptyString(object, {"body", "details", "description"})));
    if (subject.isEmpty())
        return QString();
    if (body.isEmpty())
        return normalizeMessageText(subject);
    return normalizeMessageText(subject + QStringLiteral("\n\n") + body);
}

QString extractDraftMessage(const QString& input) {
    // The mark class takes colons and bold stars alike, so "**Draft Header:** `Fix x`" captures
    // "Fix x".
    static const QRegularExpression headerPattern(QStringLiteral("Draft\\s+Header\\s*[:*]*\\s*`?([^`\\n]+)`?"),
                                                  caseBlind);
    static const QRegularExpression bodyPattern(QStringLiteral("Draft\\s+Body\\s*[:*]*"), caseBlind);
    static const QRegularExpression endPattern(QStringLiteral("Draft\\s+(Footer|Final|Output)|Final\\s+Commit|Footer\\s*:"),
                                               caseBlind);
    static const QRegularExpression noisePattern(QStringLiteral("thinking process|analyze the user input|step\\s*\\d+"),
                                                 caseBlind);
    const QString text = cleanupLineBreaks(input);
    const QRegularExpressionMatch header = headerPattern.match(text);
    if (!header.hasMatch())
        return QString();
    const QString subject = cleanInlineText(header.captured(1));
    if (subject.isEmpty())
        return QString();
    QStringList bullets;
    // The search starts after the header, so a body heading that comes before it is not paired
    // with it.
    const QRegularExpressionMatch body = bodyPattern.match(text, header.capturedEnd(0));
    if (body.hasMatch()) {
        for (const QString& rawLine : text.mid(body.capturedEnd(0)).split(QLatin1Char('\n'))) {
            QString line = rawLine.trimmed();
            if (line.isEmpty()) {
                // Empty lines between the heading and the first bullet are skipped; once there is
                // a bullet, an empty line ends the list.
                if (!bullets.isEmpty())
                    break;
                continue;
            }
            if (endPattern.match(line).hasMatch())
                break;
            if (bodyPattern.match(line).hasMatch())
                continue;
            // Removes list markers and leading bold stars alike: "* **Add cache**" becomes "Add
            // cache**", cleanInlineText drops the closing stars, and one uniform "- " is put in
            // front.
            while (line.startsWith(QLatin1Char('-')) || line.startsWith(QLatin1Char('*')))
                line = line.mid(1).trimmed();
            line = cleanInlineText(line);
            if (line.isEmpty() || noisePattern.match(line).hasMatch())
                continue;
            bullets.append(QStringLiteral("- ") + line);
        }
    }
    if (bullets.isEmpty())
        return normalizeMessageText(subject);
    return normalizeMessageText(subject + QStringLiteral("\n\n") + bullets.join(QLatin1Char('\n')));
}

bool looksLikeReasoning(const QString& text) {
    return reasoningPhrasePattern().match(text).hasMatch();
}

// "The diff focuses on adding retry logic in the client." captures "adding retry logic in the
// client", loses the place clause, turns "adding" into "add" and ends as "Add retry logic".
QString reasoningSubject(const QString& input) {
    static const QRegularExpression placeClause(QStringLiteral("\\s+in\\s+[^\\n]+$"), caseBlind);
    static const QRegularExpression improving(QStringLiteral("\\bimproving\\b"), caseBlind);
    static const QRegularExpression handling(QStringLiteral("\\bhandling\\b"), caseBlind);
    static const QRegularExpression updating(QStringLiteral("\\bupdating\\b"), caseBlind);
    static const QRegularExpression adding(QStringLiteral("\\badding\\b"), caseBlind);
    const QString text = cleanupLineBreaks(input);
    QString subject = focusSubjectPattern().match(text).captured(1).trimmed();
    // A failed match captures an empty string, so this also covers text without the focus phrase.
    if (subject.isEmpty())
        subject = verbSubjectPattern().match(text).captured(0).trimmed();
    subject.remove(QLatin1Char('`'));
    subject.remove(QLatin1Char('*'));
    subject.remove(placeClause);
    subject.replace(improving, QStringLiteral("improve"));
    subject.replace(handling, QStringLiteral("handle"));
    subject.replace(updating, QStringLiteral("update"));
    subject.replace(adding, QStringLiteral("add"));
    subject = subject.simplified();
    if (subject.isEmpty())
        return QString();
    return cutWithEllipsis(upperFirst(subject), 72);
}

QStringList reasoningBullets(const QString& input) {
    static const QRegularExpression listStart(QStringLiteral("Key\\s+areas\\s+of\\s+change|Analyz(?:e|ing)\\s+the\\s+diff"),
                                              caseBlind);
    static const QRegularExpression lineCountNote(QStringLiteral("\\([^\\)]*lines?[^\\)]*\\)"), caseBlind);
    static const QRegularExpression headingMarks(QStringLiteral("^#+\\s*"));
    static const QRegularExpression instructionEcho(
        QStringLiteral("format must be|return only|concise subject line|blank line|short bullet"), caseBlind);
    QString text = cleanupLineBreaks(input);
    const QRegularExpressionMatch start = listStart.match(text);
    // List items before the heading are ignored; without a heading the whole text is searched.
    if (start.hasMatch())
        text = text.mid(start.capturedStart(0));
    QStringList bullets;
    for (const QString& rawLine : text.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty())
            continue;
        const QRegularExpressionMatch item = listItemPattern().match(line);
        if (!item.hasMatch())
            continue;
        QString bullet = item.captured(1).trimmed();
        bullet.remove(QLatin1Char('`'));
        bullet.remove(QLatin1Char('*'));
        bullet.remove(lineCountNote);
        bullet.remove(headingMarks);
        const qsizetype colon = bullet.indexOf(QLatin1Char(':'));
        if (colon >= 0 && colon + 1 < bullet.size()) {
            const QString afterColon = bullet.mid(colon + 1).trimmed();
            // A long enough explanation replaces its heading: "Parser: handle empty input" becomes
            // "handle empty input". "Parser: faster" stays whole, as 6 characters say too little
            // alone.
            if (afterColon.size() > 11)
                bullet = afterColon;
        }
        bullet = bullet.simplified();
        // Drops items that are themselves reasoning or repeat the formatting instructions given to
        // the model.
        if (bullet.isEmpty() || looksLikeReasoning(bullet) || instructionEcho.match(bullet).hasMatch())
            continue;
        // The limit of 110 applies to the text after "- ". Filtered items do not count towards the
        // four.
        bullets.append(QStringLiteral("- ") + cutWithEllipsis(upperFirst(bullet), 110));
        if (bullets.size() == 4)
            break;
    }
    return bullets;
}

QString salvageMessageFromReasoning(const QString& text, const QString& style) {
    // Bullets without a subject are no message, so the subject decides whether anything is
    // salvaged.
    const QString subject = reasoningSubject(text);
    if (subject.isEmpty())
        return QString();
    const QStringList bullets = reasoningBullets(text);
    if (isOneLiner(style) || bullets.isEmpty())
        return normalizeMessageText(subject);
    return normalizeMessageText(subject + QStringLiteral("\n\n") + bullets.join(QLatin1Char('\n')));
}

QString cleanGeneratedCommitMessage(const QString& input, const QString& style) {
    // The lazy match ends at the first closing tag, which keeps text between two blocks, and the
    // dot option lets a block span lines. A block that is never closed stays in the text.
    static const QRegularExpression thinkBlock(QStringLiteral("<think>.*?</think>"),
                                               caseBlind | QRegularExpression::DotMatchesEverythingOption);
    QString text = cleanupLineBreaks(input);
    text.remove(thinkBlock);
    text = text.trimmed();
    if (text.isEmpty())
        return QString();
    // The first form found wins; the later ones are not tried.
    for (QString (*extract)(const QString&) : {extractLabelledMessage, extractJsonMessage, extractDraftMessage}) {
        const QString found = extract(text);
        if (!found.isEmpty())
            return finalizeCommitMessage(found, style);
    }
    // Comes after the extractors, so a labelled, JSON or draft message surrounded by reasoning is
    // taken as written instead of being rebuilt from phrases.
    if (looksLikeReasoning(text)) {
        const QString salvaged = salvageMessageFromReasoning(text, style);
        if (!salvaged.isEmpty())
            return finalizeCommitMessage(salvaged, style);
    }
    const QString plain = normalizeMessageText(unquoteLines(text));
    // Reasoning that yielded no subject ends here with an empty result, so the model's thinking is
    // not passed on as a commit message.
    if (leftoverReasoningPattern().match(plain).hasMatch() || looksLikeReasoning(plain))
        return QString();
    return finalizeCommitMessage(plain, style);
}

} // namespace brantel::ai
