/*
 * Cuts a large diff into request-sized chunks, preferring to break between files, and tidies the
 * summaries a model writes of them. splitDiffIntoChunks gathers whole lines, and closeChunk passes
 * a chunk that grew past the limit to splitOversizeChunk.
 */
#include "DiffChunks.h"

#include <QRegularExpression>

#include <algorithm>

namespace brantel::ai {

namespace {

bool isChunkBoundary(const QString& line) {
    return line.startsWith(QLatin1String("diff --git ")) || line.startsWith(QLatin1String("# New files:")) ||
           line.startsWith(QLatin1String("# - "));
}

// Empties current for the next chunk. Pieces of an oversize chunk stay untrimmed, so a cut does
// not eat the indentation of diff lines.
void closeChunk(QString& current, int limit, QStringList& chunks) {
    if (current.size() > limit)
        chunks.append(splitOversizeChunk(current, limit));
    else
        chunks.append(current.trimmed());
    current.clear();
}

} // namespace

int chunkLimitFromContextSize(const QString& contextSize) {
    bool ok = false;
    const qint64 size = contextSize.trimmed().toLongLong(&ok, 10);
    if (!ok || size < 1)
        return 12000;
    // "4096" gives 8192, "1000" is raised to 4000 and "32768" is held at 16000.
    return int(std::clamp<qint64>(size * 2, 4000, 16000));
}

QStringList splitDiffIntoChunks(const QString& diff, int limit) {
    limit = qMax(1, limit);
    QStringList chunks;
    QString current;
    // The extra 1 counts the newline put back after each line. With a limit of 100, a chunk of 90
    // and an ordinary line of 20, the line is still added, making 111; the next line closes the
    // chunk, which is cut into 100 and 11.
    for (const QString& line : diff.split(QLatin1Char('\n'))) {
        // A section is cut in the middle only once the chunk has already reached the limit.
        if (!current.isEmpty() && current.size() + line.size() + 1 > limit &&
            (isChunkBoundary(line) || current.size() >= limit))
            closeChunk(current, limit, chunks);
        current += line;
        current += QLatin1Char('\n');
    }
    if (!current.trimmed().isEmpty())
        closeChunk(current, limit, chunks);
    // A chunk of blank lines trims to an empty text and is dropped here.
    chunks.removeAll(QString());
    return chunks;
}

QStringList splitOversizeChunk(const QString& text, int limit) {
    limit = qMax(1, limit);
    QStringList pieces;
    qsizetype start = 0;
    // Each piece is at least one unit long, so the loop ends, and the pieces joined together give
    // the text back.
    while (start < text.size()) {
        qsizetype length = qMin<qsizetype>(limit, text.size() - start);
        const qsizetype end = start + length;
        if (end < text.size() && text.at(end - 1).isHighSurrogate() && text.at(end).isLowSurrogate())
            length = length > 1 ? length - 1 : 2; // a limit of one unit still keeps the pair whole
        pieces.append(text.mid(start, length));
        start += length;
    }
    return pieces;
}

QString cleanChunkSummary(const QString& input) {
    static const QRegularExpression thinkBlock(
        QStringLiteral("<think>.*?</think>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression taggedFence(QStringLiteral("```(?:markdown|plaintext|text)"),
                                                QRegularExpression::CaseInsensitiveOption);
    QString text = input;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // The match is lazy, so text between two think blocks survives. A block that is never closed
    // stays in.
    text.remove(thinkBlock);
    text = text.trimmed();
    // Tagged fences go before bare ones; the other way round, the word "markdown" would be left
    // behind.
    text.remove(taggedFence);
    text.remove(QStringLiteral("```"));
    return text.trimmed();
}

} // namespace brantel::ai
