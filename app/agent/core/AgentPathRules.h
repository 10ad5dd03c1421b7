#pragma once

#include <QString>

// The one form of the paths and commit messages the agent takes from prompts, tool results,
// model answers and the agent server. Pure text work: nothing touches the file system, any
// thread. On Linux '/' is the only separator; a backslash is part of a name.
namespace Agentic {

// Trimmed and cleaned (repeated separators, "." and ".." resolved, no trailing '/'); a blank text
// gives the empty text.
QString cleanPathText(const QString& path);

// A path as git quotes it: without its enclosing double quotes, with the escapes resolved:
// \" \\ \n \r \t \a \b \f \v, and a backslash with three octal digits as one byte of UTF-8
// ("\303\251" is "é"). A backslash before any other character gives that character; one at the
// very end stays. A text that is not quoted comes back trimmed.
QString unquotePathText(const QString& text);

// The repository-relative path of one requested token: unquoted, cleaned, without leading "./"
// and '/'; empty when nothing usable remains (".").
QString normalizeRequestedPath(const QString& token);
// The analyst's reading of a requested token: the same without unquoting, so double quotes that
// survived command splitting stay part of the path.
QString normalizeAnalystRequestedPath(const QString& token);

// False for the empty path, an absolute one, and any with a ".." component before or after
// cleaning.
bool isSafeRelativePath(const QString& path);

// Generated or build output (node_modules, build/, *.pyc, My.app, …), case-insensitively; the
// empty path counts as generated.
bool isGeneratedPath(const QString& path);
// The test itself, case-sensitive on the text as given: a generated name (node_modules, build,
// .cache, …) as the whole path or a component, a ".app" component, or a generated ending (.pyc,
// .log, .tmp, .ds_store, …). The empty text counts as generated.
bool namesGeneratedOutput(const QString& text);

// The commit message without code fences and list markers, trimmed, at most 4000 characters;
// never empty: nothing left gives placeholderCommitMessage.
QString cleanCommitMessage(const QString& message);

inline constexpr const char* placeholderCommitMessage = "chore: update repository changes";

} // namespace Agentic
