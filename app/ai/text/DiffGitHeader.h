#pragma once

#include <QString>

// The one reader of "diff --git" header lines, for every view that names a diff's files.
namespace brantel::ai {

// Repository-relative form: '/' separators, trimmed, cleaned, "." empty, no leading "./" or '/'.
QString normalizeArtifactPath(const QString& path);

// The two raw path tokens of a header line (each a double-quoted C string or a run of non-blanks).
// An unquoted "a/P b/P" whose P holds blanks, as git writes it, gives "a/P" and "b/P". False,
// with both cleared, for any other line.
bool splitDiffGitHeader(const QString& line, QString& firstToken, QString& secondToken);

// One token trimmed and unquoted, its "a/" or "b/" side dropped, escapes decoded: in a quoted
// token every C escape git writes (octal bytes read as UTF-8), in a bare one only \" and \\.
QString unquoteDiffGitPath(const QString& token);
// The above, normalised.
QString parseDiffGitPath(const QString& token);

// Both paths of a header line, parsed; true when at least one is not empty.
bool parseDiffGitHeader(const QString& line, QString& firstPath, QString& secondPath);

} // namespace brantel::ai
