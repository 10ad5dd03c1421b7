/*
 * Sorts a prompt into one of four git actions or a plain question by searching it for fixed
 * English phrases, and reads the paths out of a git add typed in it. agentWorkflowForPrompt runs
 * the tests in turn and takes the first that holds, so an earlier test hides the later ones. The
 * phrases are lower-case, so a text has to pass through lowerForm or simplifiedLowerForm before it
 * is compared. The git add parser works on the original text instead, since the case of a path
 * matters.
 */
#include "AgentIntent.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <initializer_list>

#include "AgentPathRules.h"

namespace Agentic {

namespace {

using Phrases = std::initializer_list<const char*>;

// The lower-case form the phrase tests read.
QString lowerForm(const QString& prompt) {
    QString text = prompt.toLower();
    text.replace(QChar(0x2019), QLatin1Char('\''));
    text.replace(QChar(0x2018), QLatin1Char('\''));
    return text;
}

// Also trims the text and turns each run of white space into one space, so "Push  current\nbranch"
// equals "push current branch".
QString simplifiedLowerForm(const QString& prompt) {
    return lowerForm(prompt).simplified();
}

// A substring test without word boundaries: a phrase that must not match inside a longer word has
// to carry its own space, as "stage " does.
bool containsAny(const QString& text, Phrases phrases) {
    for (const char* phrase : phrases)
        if (text.contains(QLatin1String(phrase)))
            return true;
    return false;
}

bool equalsAny(const QString& text, Phrases phrases) {
    for (const char* phrase : phrases)
        if (text == QLatin1String(phrase))
            return true;
    return false;
}

} // namespace

bool isUnstageAddedFilesRequest(const QString& prompt) {
    const QString text = simplifiedLowerForm(prompt);
    const bool verb = containsAny(text, {"unstage", "remove from staging", "remove from the staging", "remove from index",
                                         "remove from the index", "stop tracking"});
    const bool object = containsAny(text, {"newly added", "added files", "new files", "staged additions", "staged added",
                                           "added staged", "all added"});
    // The word "delete" turns the request down unless a disclaimer is present: "unstage new files,
    // do not delete them" passes, "unstage new files and delete them" does not.
    const bool deletes = text.contains(QLatin1String("delete")) &&
                         !containsAny(text, {"do not delete", "don't delete", "without deleting"});
    return verb && object && !deletes;
}

// Spacing counts in this test: a blank before "commit " defeats the match at the start, and a
// phrase broken over two lines is not found.
bool isCommitRequest(const QString& prompt) {
    const QString text = lowerForm(prompt); // deliberately not simplified
    return containsAny(text, {"commit the current", "commit current", "create a commit", "make a commit", "please commit",
                              "commit this repo", "commit this repository", "commit my changes"}) ||
           text.startsWith(QLatin1String("commit ")) || text.contains(QLatin1String(" git commit"));
}

bool isPushRequest(const QString& prompt) {
    const QString text = simplifiedLowerForm(prompt);
    // Simplifying strips the trailing space, so "push " cannot match a prompt that is just "push";
    // the whole-text list covers such short forms. "Why did the push fail" matches none of the
    // tests.
    return equalsAny(text, {"push", "git push", "please push", "push current", "push current branch", "push this repo",
                            "push this repository", "publish branch", "publish current branch"}) ||
           text.startsWith(QLatin1String("push ")) || text.startsWith(QLatin1String("please push ")) ||
           containsAny(text, {" git push", "push the current branch", "push my changes", "publish my commits"});
}

bool isStageMissingFilesRequest(const QString& prompt) {
    // A git add with at least one usable path is enough, even when the prompt also mentions a
    // commit, which the wording test refuses.
    return !parseExplicitGitAddRequest(prompt).isEmpty() || asksToStageMissingFiles(prompt);
}

bool asksToStageMissingFiles(const QString& prompt) {
    const QString text = simplifiedLowerForm(prompt);
    // This function can be called on its own, so it cannot rely on the commit, push and unstage
    // tests having run before: "stage new files and commit" gives false here.
    if (containsAny(text, {"commit", "push", "unstage", "remove from staging", "remove from index"}))
        return false;
    const bool verb = text.contains(QLatin1String("git add")) || text.contains(QLatin1String("stage ")) ||
                      text.startsWith(QLatin1String("stage")) ||
                      containsAny(text, {"add missing", "add any missing", "add untracked", "add new files"});
    return verb && containsAny(text, {"missing files", "untracked", "new files", "needed for build", "needed for run",
                                      "application run", "runtime"});
}

bool requestIncludesUntrackedFiles(const QString& prompt) {
    const QString text = simplifiedLowerForm(prompt);
    // The refusals must be tested first, because "do not include untracked" itself contains
    // "include untracked" and would otherwise count as consent.
    if (containsAny(text, {"do not include untracked", "don't include untracked", "do not include new files",
                           "don't include new files", "without untracked", "without new files", "tracked only"}))
        return false;
    return containsAny(text, {"include untracked", "include new files", "include added files", "add untracked",
                              "add new files", "stage untracked", "stage new files", "stage all files", "add all files",
                              "commit all files", "commit everything"});
}

QStringList parseExplicitGitAddRequest(const QString& prompt) {
    return parseExplicitGitAddRequest(prompt, normalizeRequestedPath);
}

QStringList parseExplicitGitAddRequest(const QString& prompt, QString (*normalizePath)(const QString&)) {
    static const QRegularExpression continuation(QStringLiteral("\\\\\\s*\\r?\\n\\s*"));
    static const QRegularExpression command(QStringLiteral("(?:^|\\s)(git\\s+add\\b.*)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    QString text = prompt;
    // Continuations are removed before the lines are joined; afterwards their backslash could not
    // be told from one inside an argument.
    text.replace(continuation, QStringLiteral(" "));
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines.append(trimmed);
    }
    // The joined text is one line, so the pattern takes everything from the first git add to the
    // end of the prompt: paths on following lines are included, and so are any words there.
    text = lines.join(QLatin1Char(' ')).trimmed();
    if (text.startsWith(QLatin1String("$ ")))
        text.remove(0, 2);
    const QRegularExpressionMatch match = command.match(text);
    if (!match.hasMatch())
        return {};
    // Double quotes keep a path with spaces in one token. The first two tokens are compared again
    // because the pattern's word boundary also accepts "git add-x", and fewer than three tokens
    // means no path was given.
    const QStringList arguments = QProcess::splitCommand(match.captured(1).trimmed());
    if (arguments.size() < 3 || arguments[0].compare(QLatin1String("git"), Qt::CaseInsensitive) != 0 ||
        arguments[1].compare(QLatin1String("add"), Qt::CaseInsensitive) != 0)
        return {};
    QStringList paths;
    QSet<QString> seen;
    // Dash arguments are skipped as options only until "--": "git add -A -- -x ./src/a.cpp
    // src/a.cpp" gives "-x" and "src/a.cpp".
    bool options = true;
    for (qsizetype i = 2; i < arguments.size(); ++i) {
        const QString argument = arguments[i].trimmed();
        if (argument.isEmpty())
            continue;
        if (argument == QLatin1String("--")) {
            options = false;
            continue;
        }
        if (options && argument.startsWith(QLatin1Char('-')))
            continue;
        const QString path = normalizePath(argument);
        // The default normaliser returns empty text for ".", so "git add ." yields no paths and
        // does not count as an explicit request.
        if (!path.isEmpty() && !seen.contains(path)) {
            seen.insert(path);
            paths.append(path);
        }
    }
    return paths;
}

// When several tests hold, the order decides: "commit my changes and push the current branch"
// gives the commit workflow, although isPushRequest holds too.
QString agentWorkflowForPrompt(const QString& prompt) {
    if (isUnstageAddedFilesRequest(prompt))
        return QStringLiteral("unstage_added_files");
    if (isCommitRequest(prompt))
        return QStringLiteral("commit_current_changes");
    if (isPushRequest(prompt))
        return QStringLiteral("push_current_branch");
    if (isStageMissingFilesRequest(prompt))
        return QStringLiteral("stage_missing_files");
    return QStringLiteral("ask_repository");
}

} // namespace Agentic
