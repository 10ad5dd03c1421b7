#pragma once

#include <QString>
#include <QStringList>

// What a model answers, turned into the commit message alone. Pure text work on any thread: the
// style id ("one_liner", "medium", "extended", or any raw style text) is passed in;
// CommitMessageStyle.h has the forms that read it from the settings.
namespace brantel::ai {

// The whole pipeline: a labelled block, a JSON object, draft sections, a salvage from reasoning
// prose, else the plain text; shaped to the style. Empty when nothing usable was found.
QString cleanGeneratedCommitMessage(const QString& text, const QString& style);

// The extractors; each gives an empty text when its form is not present.
QString extractLabelledMessage(const QString& text);
QString extractJsonMessage(const QString& text);
QString extractDraftMessage(const QString& text);

// True when the text holds one of the phrases models use while they think aloud.
bool looksLikeReasoning(const QString& text);
// A subject and up to four bullets built from reasoning prose (the subject alone for one-liners).
QString salvageMessageFromReasoning(const QString& text, const QString& style);
// One subject line of at most 72 characters derived from prose; empty when none is found.
QString reasoningSubject(const QString& text);
// At most four "- " items taken from the list lines of reasoning prose.
QStringList reasoningBullets(const QString& text);

// The shaping steps.
QString unquoteLines(const QString& text);
// Wrappers and fences dropped, the labels "Commit Message", "Title:", "Details:", "Changes:"
// dropped where they open a line, lines trimmed, runs of empty lines folded into one.
QString normalizeMessageText(const QString& text);
// Normalised and trimmed; a one-liner keeps its first non-empty line.
QString finalizeCommitMessage(const QString& text, const QString& style);
QString stripWrappers(const QString& text);
QString cleanInlineText(const QString& text);

} // namespace brantel::ai
