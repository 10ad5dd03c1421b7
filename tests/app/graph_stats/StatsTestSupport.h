#pragma once

#include <QByteArray>
#include <QString>

namespace brantel::stats::test {

// Builds a history with `git fast-import` from a stream, so that authors and dates can be any.
class FastImportStream {
public:
    // A commit on a branch; the file commands ("M 100644 inline path", "D path", "R a b") follow
    // with file() and friends. secondsAgo counts back from now.
    FastImportStream& commit(const QByteArray& branch, int mark, const QByteArray& author, qint64 secondsAgo,
                             int from = 0, int merge = 0);
    // The same at a time in seconds since the epoch.
    FastImportStream& commitAt(const QByteArray& branch, int mark, const QByteArray& author, qint64 when,
                               int from = 0, int merge = 0);
    FastImportStream& file(const QByteArray& path, const QByteArray& content);
    FastImportStream& remove(const QByteArray& path);
    FastImportStream& rename(const QByteArray& from, const QByteArray& to);
    const QByteArray& text() const { return stream; }

private:
    QByteArray stream;
};

// `git init` in folder, then the stream through fast-import and a checkout of main; false with
// git's output in error.
bool importHistory(const QString& folder, const QByteArray& stream, QString& error);

} // namespace brantel::stats::test
