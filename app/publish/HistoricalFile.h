#pragma once

#include <QByteArray>
#include <QString>

// A text file as it stood in one historical commit, read for the security editor, and the bytes
// its replacement is written as. The replacement differs from the historical bytes only where
// the user edited: a file the plain-text editor cannot show without changing other bytes is
// refused with the reason.
namespace brantel::publish {

inline constexpr qint64 kLargestSecurityEditBytes = 2097152;

struct HistoricalFileText {
    bool ok = false;
    QString error;        // why it cannot be edited; empty when ok
    QString path;         // normalised
    QByteArray bytes;     // the blob as git stores it
    QString editorText;   // what the editor shows: CRLF shown as LF
    bool crlf = false;    // every line ends in CRLF: the replacement gets CRLF back
};

// Trimmed, "/" separators, cleaned.
QString normalizedSecurityPath(const QString& path);

// Reads the path at the full commit id with git (type, size, then the bytes).
HistoricalFileText loadHistoricalFileText(const QString& gitExecutable, const QString& repositoryPath,
                                          const QString& commit, const QString& path);

// The file's text for the editor, or the reason its round trip through the editor would change
// bytes the user did not edit (then empty text). `crlf` tells whether lines end in CRLF.
QString editableText(const QByteArray& bytes, bool* crlf, QString* refusal);

// The replacement content for the editor's text: LF line ends become CRLF again for a CRLF file.
QString replacementContent(const QString& editorText, bool crlf);

} // namespace brantel::publish
