#pragma once

#include <QByteArray>
#include <QString>

struct git_repository;
class QTextEdit;

namespace brantel::explorer {

// Extensions compared in lower case: media files are never shown as a diff; the previewable
// ones have an engine view (image, model, video).
bool isMediaName(const QString& name);
bool isPreviewableName(const QString& name);

// The patch of one file: of the commit against its first parent (everything added for a root
// commit), or of the working folder against the index for an empty id or one beginning "0000".
// The path is taken literally, never as a pattern. An empty patch gives "No diff available for
// <path>". False when a lookup or the diff fails.
bool diffFileForPreview(git_repository* repo, const QString& commitId, const QString& path, QString& text);

// The bytes as UTF-8 text: Markdown for .md, .markdown and .mdown, else plain.
void showTextPreview(QTextEdit* view, const QString& path, const QByteArray& bytes);

} // namespace brantel::explorer
