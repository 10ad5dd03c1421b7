/*
 * Reads one file out of a historical commit through git and decides whether a plain-text editor
 * can carry it there and back without an unintended change. loadHistoricalFileText checks path,
 * object type and mode, size and then content, and stops at the first failure with the reason in
 * error. The bytes go through editableText, which tests the full round trip with
 * replacementContent, the function that restores the line ends. Callers must look at ok before
 * they use the text or the bytes.
 */
#include "HistoricalFile.h"

#include "HistoryLog.h"
#include "HistoryRewriteEngine.h"
#include "PublishingGit.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringDecoder>
#include <QTextDocument>

namespace brantel::publish {

namespace {

QString fileText(const char* text) {
    return QCoreApplication::translate("HistoryPublishingReviewDialog", text);
}

QString cannotEdit(const QString& cause) {
    return fileText("This file cannot be edited here without changing bytes you did not edit (%1).").arg(cause);
}

} // namespace

QString normalizedSecurityPath(const QString& path) {
    // A typed backslash is taken as a separator, as on the system the paths are often copied from.
    QString typed = path.trimmed();
    typed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Works on the text alone, without the disk: "src\a\..\b.txt" becomes "src/b.txt". A leading
    // ".." survives, so the result still has to be checked before use.
    return QDir::cleanPath(typed);
}

QString editableText(const QByteArray& bytes, bool* crlf, QString* refusal) {
    *crlf = false;
    refusal->clear();
    // A byte-order mark stays a character, so that it is written back.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    // decode() is lazy: the conversion to QString does the work, so hasError() has a meaning only
    // after this line.
    const QString decoded = decoder.decode(bytes);
    if (decoder.hasError()) {
        *refusal = cannotEdit(fileText("it is not valid UTF-8 text"));
        return QString();
    }
    const qsizetype carriageReturns = decoded.count(QLatin1Char('\r'));
    QString text = decoded;
    if (carriageReturns > 0) {
        // A single flag can restore only one kind of line end, so each CR and each LF must belong
        // to a pair. "a\r\nb\r\n" counts 2, 2 and 2 and passes; "a\r\nb\n" has 2 line feeds for 1
        // pair and is refused.
        const qsizetype crlfPairs = decoded.count(QLatin1String("\r\n"));
        const qsizetype lineFeeds = decoded.count(QLatin1Char('\n'));
        if (crlfPairs != carriageReturns || crlfPairs != lineFeeds) {
            *refusal = cannotEdit(fileText("it mixes line endings or holds a lone carriage return"));
            return QString();
        }
        *crlf = true;
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    }
    if (text.contains(QChar(0x00A0))) {
        *refusal = cannotEdit(fileText("it contains no-break spaces, which the editor turns into blanks"));
        return QString();
    }
    // Whatever else the editor would change (line and paragraph separators, for one).
    QTextDocument document;
    document.setPlainText(text);
    // The last guard compares real bytes: whatever the checks above let through must still encode
    // to exactly the input.
    if (document.toPlainText() != text || replacementContent(text, *crlf).toUtf8() != bytes) {
        *refusal = cannotEdit(fileText("it contains characters the text editor changes"));
        return QString();
    }
    return text;
}

QString replacementContent(const QString& editorText, bool crlf) {
    if (!crlf)
        return editorText;
    QString content = editorText;
    // Expects bare LF line ends; a CRLF already in the text would come out as CR CR LF.
    content.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return content;
}

HistoricalFileText loadHistoricalFileText(const QString& gitExecutable, const QString& repositoryPath,
                                          const QString& commit, const QString& path) {
    HistoricalFileText file;
    const QString cleaned = normalizedSecurityPath(path);
    file.path = cleaned;
    // Returns a copy in which ok is still false and the cleaned path is kept, so a caller can name
    // the file in its message.
    const auto fail = [&file](const QString& error) {
        file.error = error;
        return file;
    };
    if (!isSafeSecurityEditPath(cleaned))
        return fail(fileText("Enter a valid repository-relative file path."));
    const QString object = commit + QLatin1Char(':') + cleaned;
    const PublishingGitResult type = runPublishingGit(gitExecutable, repositoryPath,
                                                      {QStringLiteral("cat-file"), QStringLiteral("-t"), object}, 30);
    // A symbolic link is a blob too; its mode tells it apart.
    const PublishingGitResult entry =
        runPublishingGit(gitExecutable, repositoryPath,
                         {QStringLiteral("--literal-pathspecs"), QStringLiteral("ls-tree"), QStringLiteral("--full-tree"), commit, QStringLiteral("--"), cleaned}, 30);
    // The type rules out directories, the mode rules out links: a symbolic link is listed as
    // 120000 and fails both prefixes, while 100644 and 100755 are plain and executable files.
    if (!type.ok || type.standardOutput.trimmed() != QLatin1String("blob") || !entry.ok ||
        !(entry.standardOutput.startsWith(QLatin1String("100644 ")) || entry.standardOutput.startsWith(QLatin1String("100755 "))))
        return fail(fileText("%1 is not a regular file in commit %2.").arg(cleaned, shortCommitId(commit)));
    // The size is asked for first so that an oversized blob is never read into memory.
    const PublishingGitResult size = runPublishingGit(gitExecutable, repositoryPath,
                                                      {QStringLiteral("cat-file"), QStringLiteral("-s"), object}, 30);
    bool number = false;
    const qint64 bytes = size.standardOutput.trimmed().toLongLong(&number);
    if (!size.ok || !number)
        return fail(fileText("Brantel could not determine the historical file size."));
    if (bytes > kLargestSecurityEditBytes)
        return fail(fileText("The historical file is %1 bytes. Security editing is limited to text files no larger "
                               "than %2 bytes.")
                        .arg(bytes)
                        .arg(kLargestSecurityEditBytes));
    // No text conversion filter: the editor shows the stored bytes.
    const PublishingGitResult shown = runPublishingGit(
        gitExecutable, repositoryPath, {QStringLiteral("show"), QStringLiteral("--no-textconv"), object}, 60);
    if (!shown.ok)
        return fail(gitRunFailureText(shown));
    // Tested on the raw bytes because a NUL is valid UTF-8 and would pass the decoder.
    if (shown.standardOutputBytes.contains('\0'))
        return fail(fileText("Binary files cannot be edited in the text-based security editor."));
    QString refusal;
    file.editorText = editableText(shown.standardOutputBytes, &file.crlf, &refusal);
    if (!refusal.isEmpty())
        return fail(refusal);
    file.bytes = shown.standardOutputBytes;
    file.ok = true;
    return file;
}

} // namespace brantel::publish
